#include "rvglobals.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvview.h"
#include "styleconfig.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

// The remote-control server on real loopback sockets, driving the real main window: fetch
// requests, update messages, framing over many reads, the refused inputs and the limits.
class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fetch_data();
    void fetch();
    void update_data();
    void update();
    void styleApplied_data();
    void styleApplied();
    void readingPlace_data();
    void readingPlace();

    void largeUpdateInManyPieces();
    void httpRequestRefused_data();
    void httpRequestRefused();
    void typedSettingsRefused_data();
    void typedSettingsRefused();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void connectCyclesLeaveNoSockets();
    void connectionCap();
    void oversizedMessage();
    void acceptResumesAfterDescriptorsRunOut();

    void currentClientRule();
    void previousClientFinishesItsMessage();
    void port2404();

private:
    QTcpSocket *connectPeer();
    bool closePeer(QTcpSocket *peer);
    static bool flush(QTcpSocket *peer);
    bool deliverAndClose(const QByteArray &message);
    QByteArray fetchOn(QTcpSocket *peer, qsizetype expectedSize);
    QByteArray fetchNow(qsizetype expectedSize);
    QByteArray currentConfig() const;
    QByteArray expectedReply() const;
    void writeConfig(const QByteArray &bytes);

    QTemporaryDir m_dir;
    std::unique_ptr<RVMainWindow> m_window;
    RVServer *m_server = nullptr;
    std::unique_ptr<QObject> m_peers;
};

namespace {

const QByteArray startConfig = QByteArrayLiteral("[style]\n"
                                                 "alignment=1\n"
                                                 "backgroundColor=\"rgb(0, 0, 0)\"\n"
                                                 "fontFamily=DejaVu Sans\n"
                                                 "fontSize=72\n"
                                                 "lineHeight=100\n");
const QString startScript = QStringLiteral(u"[roler_A]Good evening.\n[roler_B]Grüße, 宋体.");
const QByteArray newConfig = QByteArrayLiteral("[style]\r\n"
                                               "alignment=2\r\n"
                                               "backgroundColor=\"rgb(1, 2, 3)\"\r\n"
                                               "fontFamily=DejaVu Serif\r\n"
                                               "fontSize=50\r\n"
                                               "lineHeight=120\r\n");

QByteArray bytes(const QString &text)
{
    return RVMessage::encode(text);
}

QByteArray updateMessage(const QByteArray &settings, const QByteArray &script)
{
    return RVMessage::settingsMarker + settings + RVMessage::contentMarker + script;
}

QByteArray reply(const QByteArray &settings, const QByteArray &script)
{
    return RVMessage::settingsMarker + settings + RVMessage::contentMarker + script;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A script of about `size` bytes with role markers, line ends and characters of two and
// three bytes in UTF-8.
QString longScript(qsizetype size)
{
    QString line = QStringLiteral(u"[roler_B]Schöne Grüße — 宋体 line %1 of a long script.\n");
    QString script;
    script.reserve(size + 100);
    for (int i = 0; bytes(script).size() < size; ++i) {
        QString block;
        for (int j = 0; j < 200; ++j)
            block += line.arg(i * 200 + j);
        script += block;
    }
    return script;
}

} // namespace

void TestRemote::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    writeConfig(startConfig);
    m_window = std::make_unique<RVMainWindow>();
    g_mainWindow = m_window.get();
    m_window->resize(1200, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestRemote::cleanupTestCase()
{
    g_mainWindow = nullptr;
    m_window.reset();
}

void TestRemote::init()
{
    StyleConfig *style = StyleConfig::instance();
    style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    writeConfig(startConfig);
    style->reloadStyle(style->configPath);
    m_window->setScriptText(startScript);
    m_peers = std::make_unique<QObject>();
    m_server = new RVServer(m_window.get(), nullptr, 0);
    QVERIFY(m_server->isListening());
}

void TestRemote::cleanup()
{
    m_peers.reset();
    delete m_server;
    m_server = nullptr;
}

void TestRemote::writeConfig(const QByteArray &bytes)
{
    QFile file(StyleConfig::instance()->configPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestRemote::currentConfig() const
{
    QFile file(StyleConfig::instance()->configPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestRemote::expectedReply() const
{
    return reply(currentConfig(), bytes(m_window->scriptText()));
}

QTcpSocket *TestRemote::connectPeer()
{
    auto *peer = new QTcpSocket(m_peers.get());
    const int before = m_server->connectionCount();
    peer->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    if (!peer->waitForConnected(5000))
        return nullptr;
    // Accepted, so that the order of connections is the order of the calls.
    if (!QTest::qWaitFor([&] { return m_server->connectionCount() > before; }, 5000))
        return nullptr;
    return peer;
}

// Waits, with the event loop running, until the peer's bytes have left it.
bool TestRemote::flush(QTcpSocket *peer)
{
    return QTest::qWaitFor([&] { return peer->bytesToWrite() == 0; }, 30000);
}

bool TestRemote::closePeer(QTcpSocket *peer)
{
    const int before = m_server->connectionCount();
    peer->disconnectFromHost();
    const bool closed = QTest::qWaitFor([&] { return m_server->connectionCount() < before; }, 60000);
    peer->deleteLater();
    return closed;
}

// Sends one message and closes the connection, which ends the message; returns once the
// server has handled the close.
bool TestRemote::deliverAndClose(const QByteArray &message)
{
    QTcpSocket *peer = connectPeer();
    if (!peer)
        return false;
    peer->write(message);
    return closePeer(peer);
}

QByteArray TestRemote::fetchOn(QTcpSocket *peer, qsizetype expectedSize)
{
    peer->write(RVMessage::fetchKeyword);
    // A short answer shows up as a mismatch in the caller.
    (void)QTest::qWaitFor([&] { return peer->bytesAvailable() >= expectedSize; }, 60000);
    return peer->readAll();
}

QByteArray TestRemote::fetchNow(qsizetype expectedSize)
{
    QTcpSocket *peer = connectPeer();
    if (!peer)
        return QByteArray();
    const QByteArray answer = fetchOn(peer, expectedSize);
    closePeer(peer);
    return answer;
}

void TestRemote::fetch_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("answered");

    const QByteArray keyword = RVMessage::fetchKeyword;
    QTest::addRow("exact keyword") << QList<QByteArray> { keyword } << true << startScript << true;
    QTest::addRow("keyword with CR LF")
        << QList<QByteArray> { keyword + "\r\n" } << true << startScript << false;
    QTest::addRow("other letter case")
        << QList<QByteArray> { "GET_CONTENT_AND_SETTING" } << true << startScript << false;
    QTest::addRow("twice in one write")
        << QList<QByteArray> { keyword + keyword } << true << startScript << false;
    QTest::addRow("keyword split over two reads")
        << QList<QByteArray> { keyword.left(7), keyword.mid(7) } << true << startScript << true;
    QTest::addRow("NUL ends the keyword")
        << QList<QByteArray> { keyword + '\0' + "junk" } << true << startScript << true;
    QTest::addRow("without config.ini") << QList<QByteArray> { keyword } << false << startScript << true;
    QTest::addRow("empty script") << QList<QByteArray> { keyword } << true << QString() << true;
}

void TestRemote::fetch()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(bool, withConfig);
    QFETCH(QString, script);
    QFETCH(bool, answered);

    if (!withConfig)
        QVERIFY(QFile::remove(StyleConfig::instance()->configPath));
    m_window->setScriptText(script);
    const QByteArray expected = reply(withConfig ? startConfig : QByteArray(), bytes(script));

    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    for (const QByteArray &piece : writes) {
        peer->write(piece);
        QVERIFY(flush(peer));
        QTest::qWait(50); // separate reads on the server's side
    }
    if (answered) {
        QTRY_COMPARE(peer->bytesAvailable(), expected.size());
        QCOMPARE(peer->readAll(), expected);
    } else {
        // Silence can only be seen by waiting past the end of the message.
        QTest::qWait(RVServer::quietPeriodMs * 2);
        QCOMPARE(peer->bytesAvailable(), 0);
    }
    // The connection stays open and the next message is answered alone.
    QCOMPARE(fetchOn(peer, expected.size()), expected);
    QVERIFY(!withConfig || currentConfig() == startConfig);
}

void TestRemote::update_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("byClose"); // else the connection stays open and falls quiet
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("script");

    const QString script = QStringLiteral(u"[roler_A]New text, ünïcödé 宋体.\r\n[roler_C]Second line.");
    const QByteArray settings = RVMessage::settingsMarker;
    const QByteArray content = RVMessage::contentMarker;
    for (bool byClose : { true, false }) {
        const char *ending = byClose ? "closed" : "quiet";
        QTest::addRow("settings and script, %s", ending)
            << updateMessage(newConfig, bytes(script)) << byClose << newConfig << script;
        QTest::addRow("two content markers, %s", ending)
            << updateMessage(newConfig, "one" + content + "two") << byClose << startConfig << startScript;
    }
    QTest::addRow("settings marker in the script") << updateMessage(newConfig, "before" + settings + "after")
                                                   << true << newConfig << QStringLiteral("beforeafter");
    QTest::addRow("settings marker after the content marker")
        << (newConfig + content + "script " + settings + "text") << true << newConfig
        << QStringLiteral("script text");
    QTest::addRow("empty settings text") << updateMessage(QByteArray(), "only script") << true << QByteArray()
                                         << QStringLiteral("only script");
    QTest::addRow("NUL ends the message")
        << updateMessage(newConfig, QByteArray("kept\0dropped ", 13) + settings + content) << true
        << newConfig << QStringLiteral("kept");
    QTest::addRow("NUL before the content marker")
        << (settings + newConfig + QByteArray("\0", 1) + content + "script") << true << startConfig
        << startScript;
    QTest::addRow("no settings marker")
        << (newConfig + content + "script") << true << startConfig << startScript;
    QTest::addRow("no content marker")
        << (settings + newConfig + "script") << true << startConfig << startScript;
    QTest::addRow("empty script") << updateMessage(newConfig, QByteArray()) << true << newConfig << QString();
}

void TestRemote::update()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, byClose);
    QFETCH(QByteArray, config);
    QFETCH(QString, script);

    if (byClose) {
        QVERIFY(deliverAndClose(message));
    } else {
        QTcpSocket *peer = connectPeer();
        QVERIFY(peer);
        peer->write(message);
        QVERIFY(flush(peer));
        QTest::qWait(RVServer::quietPeriodMs * 2);
        QCOMPARE(peer->bytesAvailable(), 0); // an update is never answered
        // Ended by the pause alone; the connection stays open and serves the next message.
        QCOMPARE(currentConfig(), config);
        QCOMPARE(m_window->scriptText(), script);
        const QByteArray expected = reply(config, bytes(script));
        QCOMPARE(fetchOn(peer, expected.size()), expected);
        QVERIFY(closePeer(peer));
    }
    QCOMPARE(currentConfig(), config);
    QCOMPARE(m_window->scriptText(), script);
    const QByteArray expected = reply(config, bytes(script));
    QCOMPARE(fetchNow(expected.size()), expected);
}

void TestRemote::styleApplied_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("alignment");

    QTest::addRow("all five keys") << QByteArray("[style]\n"
                                                 "backgroundColor=\"rgb(10, 20, 30)\"\n"
                                                 "fontFamily=DejaVu Serif\n"
                                                 "fontSize=40\n"
                                                 "lineHeight=150\n"
                                                 "alignment=4\n")
                                   << QColor(10, 20, 30) << QStringLiteral("DejaVu Serif") << 40 << 150 << 4;
    QTest::addRow("right-aligned") << QByteArray("[style]\nalignment=2\nfontSize=30\nlineHeight=90\n"
                                                 "fontFamily=DejaVu Sans\nbackgroundColor=rgb(0 0 0)\n")
                                   << QColor(Qt::white) << QStringLiteral("DejaVu Sans") << 30 << 90 << 2;
    QTest::addRow("empty settings text: zeros and white")
        << QByteArray() << QColor(Qt::white) << QString() << 0 << 0 << 0;
}

void TestRemote::styleApplied()
{
    QFETCH(QByteArray, settings);
    QFETCH(QColor, background);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(int, lineHeight);
    QFETCH(int, alignment);

    QVERIFY(deliverAndClose(updateMessage(settings, "[roler_A]Styled.")));

    StyleConfig *style = StyleConfig::instance();
    QCOMPARE(style->backgroundColor, background);
    QCOMPARE(style->fontFamily, family);
    QCOMPARE(style->fontSize, size);
    QCOMPARE(style->lineHeight, lineHeight);
    QCOMPARE(style->alignment, alignment);
    QCOMPARE(g_mainView->backgroundBrush().color(), background);
    QCOMPARE(g_subScreenView->backgroundBrush().color(), background);

    // The text shown was built with the new style.
    const QTextDocument *document = g_mainView->prompterScene()->textItem()->document();
    const qsizetype at = document->toPlainText().indexOf(QStringLiteral("Styled."));
    QVERIFY(at >= 0);
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(int(at) + 1);
    const Qt::Alignment expectedAlignment = alignment == 1 ? Qt::AlignLeft
        : alignment == 2                                   ? Qt::AlignRight
                                                           : Qt::AlignHCenter;
    QCOMPARE(cursor.blockFormat().alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter),
             expectedAlignment);
    QCOMPARE(cursor.blockFormat().lineHeight(), qreal(lineHeight));
    if (size > 0)
        QCOMPARE(cursor.charFormat().fontPointSize(), qreal(size));
    if (!family.isEmpty())
        QVERIFY(cursor.charFormat().fontFamilies().toStringList().contains(family));
}

void TestRemote::readingPlace_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("keepsPlace");
    QString longText;
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("[roler_A]Line %1 of the new script.\n").arg(i);
    QTest::addRow("new text as long: old place") << longText << true;
    QTest::addRow("new text ends before the old place: from the top") << QStringLiteral("Short.") << false;
}

void TestRemote::readingPlace()
{
    QFETCH(QString, script);
    QFETCH(bool, keepsPlace);

    QString start;
    for (int i = 0; i < 200; ++i)
        start += QStringLiteral("[roler_B]Line %1 of the old script.\n").arg(i);
    m_window->setScriptText(start);
    QVERIFY(g_mainView->maximum() > 3000);
    g_mainView->setPosition(2500);
    QCOMPARE(g_mainView->position(), 2500.0);

    QVERIFY(deliverAndClose(updateMessage(newConfig, bytes(script))));
    QCOMPARE(m_window->scriptText(), script);
    QCOMPARE(g_mainView->position(), keepsPlace ? 2500.0 : 0.0);
}

// A 10 MB update that reaches the server in many reads, with pauses shorter than the quiet
// period, cut inside both markers and inside multi-byte characters.
void TestRemote::largeUpdateInManyPieces()
{
    // 12 pt: at 72 pt a script this long is taller than Qt's text layout handles in minutes.
    const QByteArray settings = QByteArrayLiteral("[style]\nfontSize=12\nfontFamily=DejaVu Sans\n");
    const QString script = longScript(10 * 1024 * 1024);
    const QByteArray message = updateMessage(settings, bytes(script));
    QVERIFY(message.size() > 10 * 1024 * 1024);

    QList<qsizetype> cuts { 5, qsizetype(sizeof(RVMessage::settingsMarker) - 1 + settings.size() + 6) };
    // Inside "ö" (two bytes) and inside "宋" (three bytes), early and late in the script.
    const qsizetype scriptStart = message.indexOf(RVMessage::contentMarker) + 13;
    for (qsizetype from : { scriptStart, message.size() / 2, message.size() - 4000 }) {
        cuts << message.indexOf("\xc3\xb6", from) + 1;
        cuts << message.indexOf("\xe5\xae\x8b", from) + 2;
    }
    for (qsizetype at = 64 * 1024; at < message.size(); at += 128 * 1024 + 13)
        cuts << at;
    std::sort(cuts.begin(), cuts.end());

    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    qsizetype sent = 0;
    for (int i = 0; i <= cuts.size(); ++i) {
        const qsizetype end = i < cuts.size() ? cuts.at(i) : message.size();
        peer->write(message.mid(sent, end - sent));
        sent = end;
        QVERIFY(flush(peer));
        // Mostly short pauses, now and then one close to the quiet period.
        QTest::qWait(i % 10 == 9 ? RVServer::quietPeriodMs * 3 / 5 : 20);
    }
    QCOMPARE(sent, message.size());

    QTRY_COMPARE_WITH_TIMEOUT(currentConfig(), settings, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->scriptText().size(), script.size(), 60000);
    QVERIFY(m_window->scriptText() == script);
    // The connection goes on serving; the reply gives back what was sent, byte for byte.
    const QByteArray expected = reply(settings, bytes(script));
    QVERIFY(fetchOn(peer, expected.size()) == expected);
}

void TestRemote::httpRequestRefused_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("applied");

    const QByteArray body = updateMessage(newConfig, "[roler_A]From a web page.");
    QTest::addRow("POST with a valid update as its body")
        << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1:2404\r\nContent-Type: text/plain\r\n"
                      "Content-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body)
        << false;
    QTest::addRow("GET with the markers in the address")
        << QByteArray("GET /?a=settings_2404_x&b=content_2404_y HTTP/1.1\r\nHost: example\r\n\r\n") << false;
    QTest::addRow("request line after an empty line")
        << QByteArray("\r\nPUT /upload HTTP/1.0\r\n\r\n" + body) << false;
    QTest::addRow("a request line inside the script is only text")
        << updateMessage(newConfig, "POST / HTTP/1.1\r\nis what the page said.") << true;
}

void TestRemote::httpRequestRefused()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, applied);

    QVERIFY(deliverAndClose(message));
    QCOMPARE(currentConfig(), applied ? newConfig : startConfig);
    if (!applied)
        QCOMPARE(m_window->scriptText(), startScript);
    else
        QVERIFY(m_window->scriptText().startsWith(QStringLiteral("POST / HTTP/1.1")));
}

void TestRemote::typedSettingsRefused_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("refused");

    // What QSettings itself writes for typed values: a colour as @Variant, a byte array.
    QByteArray variantLine;
    QByteArray byteArrayLine;
    {
        const QString path = m_dir.filePath(QStringLiteral("typed.ini"));
        {
            QSettings typed(path, QSettings::IniFormat);
            typed.setValue(QStringLiteral("style/fontFamily"), QColor(1, 2, 3));
            typed.setValue(QStringLiteral("other/data"), QByteArray("\x01\x02", 2));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("fontFamily="))
                variantLine = line;
            if (line.startsWith("data="))
                byteArrayLine = line;
        }
        QVERIFY(variantLine.contains("@Variant("));
        QVERIFY(byteArrayLine.contains("@ByteArray("));
        QFile::remove(path);
    }
    QTest::addRow("@Variant value") << ("[style]\nfontSize=40\n" + variantLine + "\n") << true;
    QTest::addRow("@ByteArray value in another section")
        << ("[style]\nfontSize=40\n[other]\n" + byteArrayLine + "\n") << true;
    QTest::addRow("@ written as a hex escape") << QByteArray("[style]\nfontFamily=\\x40Size(3 4)\n") << true;
    QTest::addRow("@ written as an octal escape")
        << QByteArray("[style]\nfontFamily=\\100Point(1 2)\n") << true;
    QTest::addRow("@ inside quotes") << QByteArray("[style]\nfontFamily=\"@Rect(1 2 3 4)\"\n") << true;
    QTest::addRow("@ in a list value") << QByteArray("[style]\nfontFamily=a, @Size(1 2)\n") << true;
    QTest::addRow("@@ is a plain at sign") << QByteArray("[style]\nfontFamily=@@Size(3 4)\n") << false;
}

void TestRemote::typedSettingsRefused()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, refused);

    // The row shows the fault: QSettings itself reads a typed value out of this text.
    {
        const QString path = m_dir.filePath(QStringLiteral("probe.ini"));
        QFile probe(path);
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write(settings);
        probe.close();
        QSettings read(path, QSettings::IniFormat);
        bool typed = false;
        for (const QString &key : read.allKeys()) {
            const int type = read.value(key).typeId();
            typed = typed || (type != QMetaType::QString && type != QMetaType::QStringList);
        }
        QCOMPARE(typed, refused);
        QFile::remove(path);
    }

    QVERIFY(deliverAndClose(updateMessage(settings, "[roler_A]Sent with typed settings.")));
    if (refused) {
        QCOMPARE(currentConfig(), startConfig);
        QCOMPARE(m_window->scriptText(), startScript);
        QCOMPARE(StyleConfig::instance()->fontSize, 72);
    } else {
        QCOMPARE(currentConfig(), settings);
        QCOMPARE(StyleConfig::instance()->fontFamily, QStringLiteral("@Size(3 4)"));
        QCOMPARE(m_window->scriptText(), QStringLiteral("[roler_A]Sent with typed settings."));
    }
}

void TestRemote::failedWriteChangesNothing_data()
{
    QTest::addColumn<bool>("fileSizeLimit"); // else the config folder is a file
    QTest::addRow("disk full mid-write: old config.ini stays whole") << true;
    QTest::addRow("config folder is a file") << false;
}

void TestRemote::failedWriteChangesNothing()
{
    QFETCH(bool, fileSizeLimit);
    StyleConfig *style = StyleConfig::instance();
    const QByteArray bigSettings = newConfig + QByteArray(8192, ';') + '\n';
    const QByteArray message = updateMessage(bigSettings, "[roler_A]Never shown.");

    if (fileSizeLimit) {
        // Any write past 1 KB fails, as on a full disk; tests may run as root, where
        // permissions would not stop the write.
        auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit low = old;
        low.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &low), 0);
        const bool delivered = deliverAndClose(message);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(delivered);
        QCOMPARE(currentConfig(), startConfig);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("config.ini") });
    } else {
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        style->configPath = m_dir.filePath(QStringLiteral("blocker/config.ini"));
        QVERIFY(deliverAndClose(message));
        QVERIFY(!QFile::exists(style->configPath));
        style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
        QFile::remove(m_dir.filePath(QStringLiteral("blocker")));
    }
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(style->fontSize, 72);
    QCOMPARE(style->fontFamily, QStringLiteral("DejaVu Sans"));
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::connectCyclesLeaveNoSockets()
{
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply()); // warms up lazily opened files
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int descriptors = openDescriptors();

    constexpr int batch = 20;
    for (int cycle = 0; cycle < 2000; cycle += batch) {
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < batch; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            peers.back()->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        }
        for (auto &peer : peers)
            QVERIFY(peer->waitForConnected(5000));
        QTRY_COMPARE(m_server->connectionCount(), batch);
        for (int i = 0; i < batch; ++i) {
            if (i % 2)
                peers.at(i)->abort(); // reset
            else
                peers.at(i)->disconnectFromHost(); // orderly close
        }
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }
    QTRY_COMPARE(m_server->findChildren<QTcpSocket *>().size(), 0);
    QTRY_COMPARE(openDescriptors(), descriptors);
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::connectionCap()
{
    constexpr int extra = 4;
    std::vector<QTcpSocket *> peers;
    for (int i = 0; i < RVServer::maxConnections + extra; ++i) {
        auto *peer = new QTcpSocket(m_peers.get());
        peer->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        QVERIFY(peer->waitForConnected(5000));
        peers.push_back(peer);
    }
    QTRY_COMPARE(m_server->connectionCount(), RVServer::maxConnections);
    // Those beyond the cap are closed at once; the others stay open.
    for (int i = 0; i < RVServer::maxConnections + extra; ++i) {
        if (i >= RVServer::maxConnections)
            QTRY_COMPARE(peers.at(i)->state(), QAbstractSocket::UnconnectedState);
        else
            QCOMPARE(peers.at(i)->state(), QAbstractSocket::ConnectedState);
    }
    // The newest one admitted is the current client.
    QTcpSocket *last = peers.at(RVServer::maxConnections - 1);
    QCOMPARE(fetchOn(last, expectedReply().size()), expectedReply());

    // A freed place is taken by the next connection, which is served.
    QVERIFY(closePeer(peers.front()));
    QTcpSocket *next = connectPeer();
    QVERIFY(next);
    QCOMPARE(m_server->connectionCount(), RVServer::maxConnections);
    QCOMPARE(fetchOn(next, expectedReply().size()), expectedReply());
}

void TestRemote::oversizedMessage()
{
    const QByteArray head = updateMessage(newConfig, "[roler_A]");
    QByteArray message = head + QByteArray(RVMessage::maxMessageBytes - head.size() + 1, 'x');
    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    peer->write(message);
    message.clear();
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 60000);
    QTRY_COMPARE(m_server->connectionCount(), 0);
    QCOMPARE(currentConfig(), startConfig);
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::acceptResumesAfterDescriptorsRunOut()
{
    auto *listener = m_server->findChild<QTcpServer *>();
    QVERIFY(listener);
    QSignalSpy acceptFailed(listener, &QTcpServer::acceptError);
    auto *peer = new QTcpSocket(m_peers.get());

    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = rlim_t(openDescriptors() + 32);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);
    ::close(fillers.back()); // one left for the peer's own socket
    fillers.pop_back();

    peer->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    const bool connected = peer->waitForConnected(5000);
    const bool failed = QTest::qWaitFor([&] { return acceptFailed.count() > 0; }, 5000);
    const int acceptedMeanwhile = m_server->connectionCount();

    for (int fd : fillers)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    QVERIFY(connected);
    QVERIFY2(failed, "the server never ran out of descriptors: the test shows nothing");
    QCOMPARE(acceptedMeanwhile, 0);

    // Once descriptors are free again the waiting connection is taken and served.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 1, 10000);
    QCOMPARE(fetchOn(peer, expectedReply().size()), expectedReply());
    QTcpSocket *later = connectPeer();
    QVERIFY(later);
    QCOMPARE(fetchOn(later, expectedReply().size()), expectedReply());
}

void TestRemote::currentClientRule()
{
    QTcpSocket *first = connectPeer();
    QVERIFY(first);
    QTcpSocket *second = connectPeer();
    QVERIFY(second);
    // Past the grace the first client had for a message already on its way.
    QTest::qWait(RVServer::quietPeriodMs * 2);

    first->write(RVMessage::fetchKeyword);
    first->write(updateMessage(newConfig, "[roler_A]From the first client."));
    QVERIFY(flush(first));
    QCOMPARE(fetchOn(second, expectedReply().size()), expectedReply());
    QTest::qWait(RVServer::quietPeriodMs * 2);
    QCOMPARE(first->bytesAvailable(), 0);
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(currentConfig(), startConfig);

    // The second client's update is applied.
    second->write(updateMessage(newConfig, "[roler_A]From the second client."));
    QTRY_COMPARE(m_window->scriptText(), QStringLiteral("[roler_A]From the second client."));
    QCOMPARE(currentConfig(), newConfig);
    QVERIFY(first->state() == QAbstractSocket::ConnectedState);
}

void TestRemote::previousClientFinishesItsMessage()
{
    const QByteArray message = updateMessage(newConfig, "[roler_A]Sent while another client came.");
    QTcpSocket *first = connectPeer();
    QVERIFY(first);
    first->write(message.left(20));
    QVERIFY(flush(first));
    QTest::qWait(50);
    QTcpSocket *second = connectPeer();
    QVERIFY(second);
    first->write(message.mid(20));
    QTRY_COMPARE(m_window->scriptText(), QStringLiteral("[roler_A]Sent while another client came."));
    QCOMPARE(currentConfig(), newConfig);
    QCOMPARE(fetchOn(second, expectedReply().size()), expectedReply());
}

void TestRemote::port2404()
{
    RVServer *windowServer = m_window->remoteServer();
    QVERIFY(windowServer);
    if (!windowServer->isListening())
        QSKIP("port 2404 was taken when the window started");
    QCOMPARE(windowServer->serverPort(), quint16(2404));

    // A second server finds the port taken and runs without remote control.
    RVServer second(m_window.get());
    QVERIFY(!second.isListening());

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, 2404);
    QVERIFY(peer.waitForConnected(5000));
    const QByteArray expected = expectedReply();
    peer.write(RVMessage::fetchKeyword);
    QTRY_COMPARE(peer.bytesAvailable(), expected.size());
    QCOMPARE(peer.readAll(), expected);
}

QTEST_MAIN(TestRemote)
#include "tst_remote.moc"
