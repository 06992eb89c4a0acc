/*
 * Runs a Node script as a child process against a live prompter window in this process and answers
 * it over pipes. initTestCase() prepares private settings, a script file and the window;
 * phonePage() picks a port, turns the remote on and starts the child. For a line that begins with
 * "ROLVANE ", the test checks or changes the window and writes "done" with the same word back, so
 * the child can wait for each step. Failed checks are gathered and reported after the child has
 * ended, with the order of its requests and its exit code.
 */
#include "rvmainwindow.h"
#include "rvshow.h"
#include "rvview.h"
#include "rvwebremote.h"
#include "rvwebremotesettings.h"
#include "styleconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The remote page in a real browser: headless chromium, driven by puppeteer-core, pairs with
// the real program's window, taps play (which counts down first) and faster, and the window
// scrolls.
class TestWebRemoteBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void phonePage();

private:
    QTemporaryDir m_dir;
    // Declared after m_dir, so at destruction the window goes first and its folder is still there.
    std::unique_ptr<RVMainWindow> m_window;
};

void TestWebRemoteBrowser::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Both paths are set before the window below is built, or it could start from other settings
    // than the ones written here.
    RVWebRemoteSettings::setFilePath(m_dir.filePath(QStringLiteral("webremote.ini")));
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    {
        // A short script in a known size, so that scrolling moves the page's place soon.
        QFile config(StyleConfig::instance()->configPath);
        // The file is closed, and so flushed, when config leaves this block, before the window is
        // made.
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[style]\nalignment=1\nbackgroundColor=\"rgb(0, 0, 0)\"\nfontFamily=DejaVu Sans\n"
                     "fontSize=40\nlineHeight=100\n");
    }

    m_window = std::make_unique<RVMainWindow>();
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("[roler_A]Browser line %1 of the script.\n").arg(i);
    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(text.toUtf8());
    script.close();
    QVERIFY(m_window->openScriptFile(path));
    // The page's first play counts down, and the page shows the count.
    m_window->showCore()->setCountdownEnabled(true);
}

void TestWebRemoteBrowser::cleanupTestCase()
{
    m_window.reset();
}

void TestWebRemoteBrowser::phonePage()
{
    const QString folder = QStringLiteral(ROLVANE_BROWSER_TESTS);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QVERIFY2(!node.isEmpty(), "node is missing: scripts/test.sh installs it");
    QVERIFY2(QFileInfo::exists(folder + QStringLiteral("/node_modules/puppeteer-core/package.json")),
             "puppeteer-core is missing: scripts/test.sh runs npm ci in tests/browser");
    const QString chromium = qEnvironmentVariable("CHROMIUM", QStringLiteral("/usr/bin/chromium"));
    QVERIFY2(QFileInfo(chromium).isExecutable(), "chromium is missing: scripts/setup.sh installs it");

    // A port of its own that stays the same when the page is turned off and on again.
    quint16 port = 0;
    {
        // Port 0 lets the system choose a free one. The probe gives it up at the end of the block,
        // so the remote can then listen on that number.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::AnyIPv4, 0));
        port = probe.serverPort();
    }
    RVWebRemote *remote = m_window->webRemote();
    remote->setPort(port);
    remote->setEnabled(true);
    QVERIFY(remote->isListening());
    QCOMPARE(remote->serverPort(), port);

    const double start = m_window->mainView()->position();
    QStringList failures;
    QStringList answered;
    QProcess browser;
    browser.setWorkingDirectory(folder);
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray pending;
    connect(&browser, &QProcess::readyReadStandardOutput, this, [&] {
        pending += browser.readAllStandardOutput();
        qsizetype end;
        // Output comes in chunks of any size, so just complete lines are taken. If "ROLVANE dr"
        // comes first, it stays in pending until "op" and the line end follow, and then what is
        // "drop".
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            qInfo().noquote() << "browser:" << line;
            if (!line.startsWith(QLatin1String("ROLVANE ")))
                continue;
            const QString what = line.mid(8);
            if (what == QLatin1String("check-playing")) {
                // The page's taps reached the real window: it scrolls, one level faster.
                if (!m_window->mainView()->isRolling())
                    failures << QStringLiteral("the window does not scroll after play");
                if (m_window->speedCounter() != 31)
                    failures << QStringLiteral("speed %1 after faster").arg(m_window->speedCounter());
                if (!(m_window->mainView()->position() > start))
                    failures << QStringLiteral("the text did not move");
            } else if (what == QLatin1String("drop")) {
                remote->setEnabled(false);
            } else if (what == QLatin1String("restore")) {
                remote->setEnabled(true);
                if (!remote->isListening())
                    failures << QStringLiteral("the page could not listen again on %1").arg(port);
            } else if (what == QLatin1String("check-paused")) {
                if (m_window->mainView()->isRolling())
                    failures << QStringLiteral("the window still scrolls after pause");
            }
            answered << what;
            // Sent after the work for the word is finished: once the child reads "done drop", the
            // remote is already off.
            browser.write(QByteArrayLiteral("done ") + what.toUtf8() + '\n');
        }
    });

    QStringList arguments { QStringLiteral("webremote.mjs"), QStringLiteral("http://127.0.0.1:%1/").arg(port),
                            remote->pairingCode() };
    const QString screenshot = qEnvironmentVariable("ROLVANE_REMOTE_SCREENSHOT");
    if (!screenshot.isEmpty())
        arguments << screenshot;
    browser.start(node, arguments);
    QVERIFY2(browser.waitForStarted(10000), qPrintable(browser.errorString()));
    // This wait runs the event loop, which the window, the remote and the lambda above need to
    // serve the browser.
    QTRY_VERIFY_WITH_TIMEOUT(browser.state() == QProcess::NotRunning, 180000);
    pending += browser.readAllStandardOutput();

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1String("; "))));
    // A missing, repeated or reordered request fails here, even if the child exits with 0.
    QCOMPARE(answered,
             QStringList({ QStringLiteral("check-playing"), QStringLiteral("drop"), QStringLiteral("restore"),
                           QStringLiteral("check-paused") }));
    QCOMPARE(browser.exitStatus(), QProcess::NormalExit);
    QCOMPARE(browser.exitCode(), 0);
}

QTEST_MAIN(TestWebRemoteBrowser)
#include "tst_webremote_browser.moc"
