#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvshow.h"
#include "rvview.h"
#include "rvwebremote.h"
#include "rvwebremotedialog.h"
#include "rvwebremotesettings.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"
#include "ui_rvwebremotedialog.h"

#include "modaldialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// One remote page, as the test sees it: a real QWebSocket on loopback and every message it got.
class Page : public QObject
{
public:
    Page(quint16 port, const QString &origin)
        : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(port)));
    }

    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    void send(const QJsonObject &object)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    void command(const QString &name)
    {
        send(QJsonObject { { QStringLiteral("type"), QStringLiteral("command") },
                           { QStringLiteral("command"), name } });
    }
    void pair(const QString &code)
    {
        send(QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                           { QStringLiteral("code"), code } });
    }
    /// Waits for a message of the type (and pairing state) after the first `from` messages.
    QJsonObject waitFor(const QString &type, const QString &state = QString(), qsizetype from = 0,
                        int ms = 5000)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < messages.size(); ++i) {
                    const QJsonObject &m = messages.at(i);
                    if (m.value(QStringLiteral("type")).toString() == type
                        && (state.isEmpty() || m.value(QStringLiteral("state")).toString() == state)) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    /// Waits for a state message in the mode after the first `from` messages.
    QJsonObject waitForMode(const QString &mode, qsizetype from = 0, int ms = 5000)
    {
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < messages.size(); ++i) {
                    const QJsonObject &m = messages.at(i);
                    if (m.value(QStringLiteral("type")).toString() == QLatin1String("state")
                        && m.value(QStringLiteral("mode")).toString() == mode) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    QJsonObject lastState() const
    {
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages.at(i).value(QStringLiteral("type")).toString() == QLatin1String("state"))
                return messages.at(i);
        }
        return QJsonObject();
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    bool closed = false;
};

// What the keys and the page's commands change in the window.
struct Snapshot
{
    bool rolling;
    int speed;
    int direction;
    int position; ///< -1 while rolling: it moves by itself
    bool mainLead;
    bool subLead;

    bool operator==(const Snapshot &o) const
    {
        return rolling == o.rolling && speed == o.speed && direction == o.direction && position == o.position
            && mainLead == o.mainLead && subLead == o.subLead;
    }
};

char *toString(const Snapshot &s)
{
    return qstrdup(QStringLiteral("rolling %1 speed %2 direction %3 position %4 lead %5/%6")
                       .arg(s.rolling)
                       .arg(s.speed)
                       .arg(s.direction)
                       .arg(s.position)
                       .arg(s.mainLead)
                       .arg(s.subLead)
                       .toLatin1()
                       .constData());
}

// The window's side of the page, counting how often the page looks at the state: a page
// that is pushed the show's changes does not look while nothing changes.
class CountingControls : public RVRemoteControls
{
public:
    explicit CountingControls(RVRemoteControls *window)
        : m_window(window)
    {
    }
    RVRemoteState remoteState() const override
    {
        ++looks;
        return m_window->remoteState();
    }
    void runRemoteCommand(RVCommand command) override { m_window->runRemoteCommand(command); }
    bool hasRemoteCommand(RVCommand command) const override { return m_window->hasRemoteCommand(command); }

    mutable int looks = 0;

private:
    RVRemoteControls *m_window;
};

QString scriptLines(int count, const QString &word)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("[roler_A]%1 line %2 of the script.\n").arg(word).arg(i);
    return text;
}

} // namespace

// The remote page's server and its state protocol, with real WebSocket clients on loopback
// driving the real main window.
class TestWebRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commandsActAsKeys_data();
    void commandsActAsKeys();
    void statePushed_data();
    void statePushed();
    void stateShowsTheReadingLine();
    void otherInputsArePushed_data();
    void otherInputsArePushed();
    void heldBackMoveFollows();
    void countdownReachesThePage_data();
    void countdownReachesThePage();
    void timeLeftWhileHeld_data();
    void timeLeftWhileHeld();
    void pairingRefused_data();
    void pairingRefused();
    void failedCodesAreLimited();
    void foreignOrigin_data();
    void foreignOrigin();
    void badMessagesIgnored_data();
    void badMessagesIgnored();
    void pageServed_data();
    void pageServed();
    void oversizedRequestCutOff();
    void connectionCap();
    void newCodeEndsPairedPages();
    void dialogFromControlMenu();
    void settingsKeptApart();
    void turningOffClosesEveryClient();

private:
    Snapshot snapshot() const;
    void resetWindow();
    std::unique_ptr<Page> openPage(const QString &origin = QString(), RVWebRemote *remote = nullptr);
    std::unique_ptr<Page> pairedPage(RVWebRemote *remote = nullptr);
    QString ownOrigin() const;
    void sendKey(int key);

    QTemporaryDir m_dir;
    int m_viewHeight = 0;
    std::unique_ptr<RVMainWindow> m_window;
    RVWebRemote *m_remote = nullptr;
};

void TestWebRemote::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    RVWebRemoteSettings::setFilePath(m_dir.filePath(QStringLiteral("webremote.ini")));
    StyleConfig *style = StyleConfig::instance();
    style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    {
        QFile config(style->configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[style]\nalignment=1\nbackgroundColor=\"rgb(0, 0, 0)\"\nfontFamily=DejaVu Sans\n"
                     "fontSize=40\nlineHeight=100\n");
    }
    m_window = std::make_unique<RVMainWindow>();
    // Maximized, as Escape leaves it after full screen: the scroll range stays the same.
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->isMaximized());
    QTest::qWait(200);
    m_viewHeight = m_window->mainView()->height();

    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(scriptLines(300, QStringLiteral("Opening")).toUtf8());
    script.close();
    QVERIFY(m_window->openScriptFile(path));

    m_remote = m_window->webRemote();
    QVERIFY(m_remote);
    // The saved choice starts off: nothing listens until the operator turns the page on.
    QVERIFY(!m_remote->isEnabled());
    QVERIFY(!m_remote->isListening());
    m_remote->setPort(0);
    m_remote->setEnabled(true);
    QVERIFY(m_remote->isListening());
    QCOMPARE(m_remote->pairingCode().size(), 8);
}

void TestWebRemote::cleanupTestCase()
{
    m_window.reset();
}

void TestWebRemote::init()
{
    if (!m_remote->isListening())
        m_remote->setEnabled(true);
    resetWindow();
}

QString TestWebRemote::ownOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_remote->serverPort());
}

void TestWebRemote::sendKey(int key)
{
    QTest::keyClick(m_window->mainView(), Qt::Key(key));
}

Snapshot TestWebRemote::snapshot() const
{
    const bool rolling = m_window->mainView()->isRolling();
    return Snapshot { rolling,
                      m_window->speedCounter(),
                      m_window->mainView()->direction(),
                      rolling ? -1 : int(m_window->mainView()->position()),
                      m_window->form()->actionMainLeadLine->isChecked(),
                      m_window->form()->actionSubLeader->isChecked() };
}

// Stopped well inside the script at speed 30, lead lines off, the window maximized.
void TestWebRemote::resetWindow()
{
    sendKey(Qt::Key_Escape);
    QTRY_VERIFY(!m_window->isFullScreen() && m_window->mainView()->height() == m_viewHeight);
    if (m_window->speedCounter() < 0)
        sendKey(Qt::Key_Return);
    for (int i = 0; i < 200 && m_window->speedCounter() != 30; ++i)
        sendKey(m_window->speedCounter() > 30 ? Qt::Key_Minus : Qt::Key_Plus);
    QCOMPARE(m_window->speedCounter(), 30);
    m_window->form()->actionMainLeadLine->setChecked(false);
    m_window->form()->actionSubLeader->setChecked(false);
    m_window->mainView()->setPosition(3 * m_window->mainView()->height());
    QCOMPARE(m_window->mainView()->position(), double(3 * m_window->mainView()->height()));
    QVERIFY(m_window->mainView()->maximum() > 6 * m_window->mainView()->height());
}

std::unique_ptr<Page> TestWebRemote::openPage(const QString &origin, RVWebRemote *remote)
{
    if (!remote)
        remote = m_remote;
    const QString own = QStringLiteral("http://127.0.0.1:%1").arg(remote->serverPort());
    return std::make_unique<Page>(remote->serverPort(), origin.isNull() ? own : origin);
}

std::unique_ptr<Page> TestWebRemote::pairedPage(RVWebRemote *remote)
{
    if (!remote)
        remote = m_remote;
    auto page = openPage(QString(), remote);
    if (!page->waitConnected()
        || page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty())
        return nullptr;
    page->pair(remote->pairingCode());
    if (page->waitFor(QStringLiteral("pairing"), QStringLiteral("paired")).isEmpty())
        return nullptr;
    if (page->waitFor(QStringLiteral("state")).isEmpty())
        return nullptr;
    return page;
}

void TestWebRemote::commandsActAsKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("key"); // 0: the lead-line actions, which have no key

    QTest::addRow("play") << QStringLiteral("playPause") << int(Qt::Key_Space);
    QTest::addRow("stop") << QStringLiteral("stop") << int(Qt::Key_Escape);
    QTest::addRow("faster") << QStringLiteral("faster") << int(Qt::Key_Plus);
    QTest::addRow("slower") << QStringLiteral("slower") << int(Qt::Key_Minus);
    QTest::addRow("reverse") << QStringLiteral("reverse") << int(Qt::Key_Return);
    QTest::addRow("page up") << QStringLiteral("pageUp") << int(Qt::Key_PageUp);
    QTest::addRow("page down") << QStringLiteral("pageDown") << int(Qt::Key_PageDown);
    QTest::addRow("start") << QStringLiteral("home") << int(Qt::Key_Home);
    QTest::addRow("end") << QStringLiteral("end") << int(Qt::Key_End);
    QTest::addRow("lead lines") << QStringLiteral("leadLines") << 0;
    QTest::addRow("previous speaker") << QStringLiteral("previousSpeaker") << int(Qt::Key_P);
    QTest::addRow("next speaker") << QStringLiteral("nextSpeaker") << int(Qt::Key_N);
}

void TestWebRemote::commandsActAsKeys()
{
    QFETCH(QString, command);
    QFETCH(int, key);

    const Snapshot before = snapshot();
    if (key) {
        sendKey(key);
    } else {
        m_window->form()->actionMainLeadLine->trigger();
        m_window->form()->actionSubLeader->trigger();
    }
    const Snapshot byKey = snapshot();
    QVERIFY2(!(byKey == before), "the key changed nothing");
    resetWindow();
    QCOMPARE(snapshot(), before);

    auto page = pairedPage();
    QVERIFY(page);
    // The page shows only the buttons it is offered.
    QVERIFY(page->waitFor(QStringLiteral("pairing"), QStringLiteral("paired"))
                .value(QStringLiteral("commands"))
                .toArray()
                .contains(command));
    page->command(command);
    QTRY_COMPARE_WITH_TIMEOUT(snapshot(), byKey, 5000);
    // And the page hears of it.
    if (command == QLatin1String("faster"))
        QTRY_COMPARE(page->lastState().value(QStringLiteral("speed")).toInt(), 31);
    if (command == QLatin1String("playPause"))
        QTRY_VERIFY(page->lastState().value(QStringLiteral("playing")).toBool());
    if (command == QLatin1String("leadLines"))
        QTRY_VERIFY(page->lastState().value(QStringLiteral("leadLines")).toBool());
}

void TestWebRemote::statePushed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("key press") << QStringLiteral("key");
    QTest::addRow("wheel") << QStringLiteral("wheel");
    QTest::addRow("Control menu") << QStringLiteral("menu");
    QTest::addRow("2404 update") << QStringLiteral("2404");
    QTest::addRow("second page's command") << QStringLiteral("page");
}

void TestWebRemote::statePushed()
{
    QFETCH(QString, source);
    auto page = pairedPage();
    QVERIFY(page);
    const qsizetype seen = page->messages.size();

    std::unique_ptr<Page> second;
    std::unique_ptr<RVServer> server;
    if (source == QLatin1String("key")) {
        sendKey(Qt::Key_Plus);
    } else if (source == QLatin1String("wheel")) {
        QWheelEvent wheel(QPointF(10, 10), m_window->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_window.get(), &wheel);
    } else if (source == QLatin1String("menu")) {
        m_window->form()->actionUpspeed->trigger();
    } else if (source == QLatin1String("page")) {
        second = pairedPage();
        QVERIFY(second);
        second->command(QStringLiteral("faster"));
        QTRY_COMPARE(m_window->speedCounter(), 31);
    } else {
        server = std::make_unique<RVServer>(m_window.get(), nullptr, 0);
        QVERIFY(server->isListening());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server->serverPort());
        QVERIFY(peer.waitForConnected(5000));
        QByteArray config;
        {
            QFile file(StyleConfig::instance()->configPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            config = file.readAll();
        }
        peer.write(RVMessage::settingsMarker + config + RVMessage::contentMarker
                   + scriptLines(300, QStringLiteral("Replaced")).toUtf8());
        QVERIFY(QTest::qWaitFor([&] { return peer.bytesToWrite() == 0; }, 5000));
        peer.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->scriptText().startsWith(QLatin1String("[roler_A]Replaced")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page->lastState()
                                     .value(QStringLiteral("line"))
                                     .toString()
                                     .startsWith(QLatin1String("Replaced line")),
                                 5000);
        // Put the script back for the other tests.
        m_window->setScriptText(scriptLines(300, QStringLiteral("Opening")));
        return;
    }
    QCOMPARE(m_window->speedCounter(), 31);
    const QJsonObject state = page->waitFor(QStringLiteral("state"), QString(), seen);
    QVERIFY(!state.isEmpty());
    QTRY_COMPARE(page->lastState().value(QStringLiteral("speed")).toInt(), 31);
}

void TestWebRemote::stateShowsTheReadingLine()
{
    auto page = pairedPage();
    QVERIFY(page);
    const QJsonObject state = page->lastState();
    QVERIFY(state.value(QStringLiteral("loaded")).toBool());
    QVERIFY(!state.value(QStringLiteral("playing")).toBool());
    QCOMPARE(state.value(QStringLiteral("speed")).toInt(), 30);
    const double place = state.value(QStringLiteral("place")).toDouble();
    QVERIFY2(qAbs(place - m_window->mainView()->position() / m_window->mainView()->maximum()) < 1e-9,
             qPrintable(QString::number(place)));
    QVERIFY(place > 0.0 && place < 1.0);

    // The line under the lead line: at the very top the first line is at the top margin, so a
    // lead line lowered to it must name the first line.
    const QString middle = state.value(QStringLiteral("line")).toString();
    QVERIFY2(middle.startsWith(QLatin1String("Opening line ")), qPrintable(middle));
    sendKey(Qt::Key_Home);
    QTRY_VERIFY(page->lastState().value(QStringLiteral("place")).toDouble() == 0.0);
    const QString top = page->lastState().value(QStringLiteral("line")).toString();
    QVERIFY2(top != middle, qPrintable(top));
    sendKey(Qt::Key_End);
    QTRY_VERIFY(page->lastState().value(QStringLiteral("place")).toDouble() == 1.0);
    QVERIFY(page->lastState().value(QStringLiteral("line")).toString() != top);

    // Playing shows in the state, and the place moves while it plays.
    sendKey(Qt::Key_Home);
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(page->lastState().value(QStringLiteral("playing")).toBool());
    QTRY_VERIFY(page->lastState().value(QStringLiteral("place")).toDouble() > 0.0);
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(!page->lastState().value(QStringLiteral("playing")).toBool());
}

void TestWebRemote::otherInputsArePushed_data()
{
    QTest::addColumn<QString>("input");
    QTest::addRow("key on the window") << QStringLiteral("key");
    // No event reaches the program: only the show's announcement tells the page.
    QTest::addRow("show control's call into the core") << QStringLiteral("core");
}

void TestWebRemote::otherInputsArePushed()
{
    QFETCH(QString, input);
    CountingControls controls(m_window.get());
    RVWebRemote remote(&controls, m_window->showCore());
    remote.setPort(0);
    remote.setEnabled(true);
    QVERIFY(remote.isListening());
    auto page = pairedPage(&remote);
    QVERIFY(page);

    // While nothing changes, the page never looks at the window, and of its own timers only
    // the heartbeat runs.
    QTest::qWait(2 * RVWebRemote::stateIntervalMs);
    controls.looks = 0;
    QTest::qWait(6 * RVWebRemote::stateIntervalMs);
    QCOMPARE(controls.looks, 0);
    const QList<QTimer *> timers = remote.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    QVERIFY(!timers.isEmpty());
    for (const QTimer *timer : timers) {
        if (timer->isActive())
            QVERIFY2(
                timer->objectName() == QLatin1String("rolvane-heartbeat")
                    && timer->interval() == RVWebRemote::heartbeatMs,
                qPrintable(QStringLiteral("%1 every %2 ms").arg(timer->objectName()).arg(timer->interval())));
    }

    const qsizetype seen = page->messages.size();
    if (input == QLatin1String("key"))
        sendKey(Qt::Key_Plus);
    else
        m_window->showCore()->run(RVCommand::Faster, RVShow::Source::ShowControl);
    QCOMPARE(m_window->speedCounter(), 31);
    const QJsonObject state = page->waitFor(QStringLiteral("state"), QString(), seen);
    QCOMPARE(state.value(QStringLiteral("speed")).toInt(), 31);
    QVERIFY(controls.looks > 0);
}

// A move right after a send waits for the interval, and then goes out although nothing
// else changes.
void TestWebRemote::heldBackMoveFollows()
{
    RVShow *show = m_window->showCore();
    auto page = pairedPage();
    QVERIFY(page);
    QTest::qWait(2 * RVWebRemote::stateIntervalMs);
    const qsizetype seen = page->messages.size();
    // The first move goes out as soon as the key is handled; the second comes too soon after it.
    sendKey(Qt::Key_PageDown);
    QCoreApplication::sendPostedEvents(m_remote, QEvent::MetaCall);
    const double first = show->shareRead();
    sendKey(Qt::Key_PageDown);
    QCoreApplication::sendPostedEvents(m_remote, QEvent::MetaCall);
    const double second = show->shareRead();
    QVERIFY(second > first);
    QVERIFY(!page->waitFor(QStringLiteral("state"), QString(), seen).isEmpty());
    QTRY_COMPARE(page->lastState().value(QStringLiteral("place")).toDouble(), second);
    QCOMPARE(page->lastState().value(QStringLiteral("line")).toString(), m_window->remoteState().readingLine);
}

void TestWebRemote::countdownReachesThePage_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addRow("counts 3, 2, 1 and rolls") << false;
    QTest::addRow("the phone's tap cancels the count") << true;
}

void TestWebRemote::countdownReachesThePage()
{
    QFETCH(bool, cancel);
    RVShow *show = m_window->showCore();
    show->setCountdownEnabled(true);
    const auto countdownOff = qScopeGuard([show] { show->setCountdownEnabled(false); });
    // A freshly opened script, stopped at the top: Space counts down first.
    QVERIFY(m_window->openScriptFile(m_dir.filePath(QStringLiteral("script.txt"))));
    QTRY_COMPARE(show->place(), 0.0);
    QCOMPARE(show->mode(), RVShow::Mode::Stopped);
    auto page = pairedPage();
    QVERIFY(page);

    const qsizetype seen = page->messages.size();
    sendKey(Qt::Key_Space);
    const QJsonObject counting = page->waitForMode(QStringLiteral("countdown"), seen);
    QVERIFY(!counting.isEmpty());
    QCOMPARE(counting.value(QStringLiteral("countdown")).toInt(), 3);
    // Playing, so that the page's button pauses.
    QVERIFY(counting.value(QStringLiteral("playing")).toBool());

    if (!cancel) {
        const QJsonObject rolling = page->waitForMode(QStringLiteral("rolling"), seen, 8000);
        QVERIFY(!rolling.isEmpty());
        QVERIFY(rolling.value(QStringLiteral("playing")).toBool());
        QCOMPARE(rolling.value(QStringLiteral("countdown")).toInt(), 0);
        // Every number went out as it came.
        QList<int> numbers;
        for (qsizetype i = seen; i < page->messages.size(); ++i) {
            const QJsonObject &m = page->messages.at(i);
            if (m.value(QStringLiteral("mode")).toString() != QLatin1String("countdown"))
                continue;
            const int number = m.value(QStringLiteral("countdown")).toInt();
            if (numbers.isEmpty() || numbers.last() != number)
                numbers << number;
        }
        QCOMPARE(numbers, QList<int>({ 3, 2, 1 }));
        QTRY_VERIFY(show->place() > 0);
        return;
    }

    const qsizetype counted = page->messages.size();
    page->command(QStringLiteral("playPause"));
    const QJsonObject stopped = page->waitForMode(QStringLiteral("stopped"), counted);
    QVERIFY(!stopped.isEmpty());
    QVERIFY(!stopped.value(QStringLiteral("playing")).toBool());
    QCOMPARE(stopped.value(QStringLiteral("countdown")).toInt(), 0);
    // Cancelled, not hidden: past the count's end the text has not moved.
    QTest::qWait(3500);
    QCOMPARE(show->mode(), RVShow::Mode::Stopped);
    QCOMPARE(show->place(), 0.0);
    QCOMPARE(page->lastState().value(QStringLiteral("mode")).toString(), QStringLiteral("stopped"));
}

void TestWebRemote::timeLeftWhileHeld_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("stopped") << QStringLiteral("stopped");
    QTest::addRow("paused") << QStringLiteral("paused");
}

void TestWebRemote::timeLeftWhileHeld()
{
    QFETCH(QString, mode);
    RVShow *show = m_window->showCore();
    auto page = pairedPage();
    QVERIFY(page);
    if (mode == QLatin1String("paused")) {
        const double start = show->place();
        sendKey(Qt::Key_Space);
        QTRY_VERIFY(show->place() > start);
        sendKey(Qt::Key_Space);
    }
    QTRY_COMPARE(page->lastState().value(QStringLiteral("mode")).toString(), mode);
    QVERIFY(!show->isRunning());
    // The same figure as every screen shows, not 0 for a show at rest.
    const int left = show->wholeSecondsLeft();
    QVERIFY(left > 0);
    QTRY_COMPARE(page->lastState().value(QStringLiteral("secondsLeft")).toInt(), left);
}

void TestWebRemote::pairingRefused_data()
{
    QTest::addColumn<QJsonObject>("pairing"); // empty: none sent
    QTest::addColumn<QString>("answer");

    QTest::addRow("missing code") << QJsonObject() << QStringLiteral("required");
    QTest::addRow("wrong code") << QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                                                 { QStringLiteral("code"), QStringLiteral("00000000") } }
                                << QStringLiteral("wrong");
    QTest::addRow("empty code") << QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                                                 { QStringLiteral("code"), QString() } }
                                << QStringLiteral("wrong");
    QTest::addRow("code as a number") << QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                                                       { QStringLiteral("code"), 12345678 } }
                                      << QStringLiteral("required");
}

void TestWebRemote::pairingRefused()
{
    QFETCH(QJsonObject, pairing);
    QFETCH(QString, answer);
    // The limiter must not be what refuses here.
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);

    auto page = openPage();
    QVERIFY(page->waitConnected());
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    const qsizetype seen = page->messages.size();
    if (!pairing.isEmpty())
        page->send(pairing);
    const Snapshot before = snapshot();
    page->command(QStringLiteral("faster"));
    page->command(QStringLiteral("playPause"));
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), answer, seen).isEmpty());
    // The commands' answer says pairing is needed; nothing moved, and no state came.
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required"), seen).isEmpty());
    QTest::qWait(200);
    QCOMPARE(snapshot(), before);
    for (const QJsonObject &m : std::as_const(page->messages))
        QVERIFY(m.value(QStringLiteral("type")).toString() != QLatin1String("state"));
    QCOMPARE(m_remote->pairedCount(), 0);
}

void TestWebRemote::failedCodesAreLimited()
{
    QTest::qWait(RVWebRemote::failedAttemptBurst * RVWebRemote::failedAttemptRefillMs);
    auto page = openPage();
    QVERIFY(page->waitConnected());
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    for (int i = 0; i < RVWebRemote::failedAttemptBurst; ++i) {
        const qsizetype seen = page->messages.size();
        page->pair(QStringLiteral("1111111%1").arg(i));
        QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("wrong"), seen).isEmpty());
    }
    // Past the burst even the right code is not looked at, on any connection.
    auto other = openPage();
    QVERIFY(other->waitConnected());
    QVERIFY(!other->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    other->pair(m_remote->pairingCode());
    const QJsonObject wait = other->waitFor(QStringLiteral("pairing"), QStringLiteral("wait"));
    QVERIFY(!wait.isEmpty());
    const int retryMs = wait.value(QStringLiteral("retryMs")).toInt();
    QVERIFY(retryMs > 0 && retryMs <= RVWebRemote::failedAttemptRefillMs);
    QCOMPARE(m_remote->pairedCount(), 0);

    QTest::qWait(retryMs + 50);
    const qsizetype seen = other->messages.size();
    other->pair(m_remote->pairingCode());
    QVERIFY(!other->waitFor(QStringLiteral("pairing"), QStringLiteral("paired"), seen).isEmpty());
}

void TestWebRemote::foreignOrigin_data()
{
    QTest::addColumn<QString>("origin"); // %1: the server's port
    QTest::addColumn<bool>("accepted");

    QTest::addRow("own page on loopback") << QStringLiteral("http://127.0.0.1:%1") << true;
    QTest::addRow("own page as localhost") << QStringLiteral("http://localhost:%1") << true;
    QTest::addRow("other site") << QStringLiteral("http://example.com") << false;
    QTest::addRow("other name on our port") << QStringLiteral("http://rebound.example:%1") << false;
    QTest::addRow("other port") << QStringLiteral("http://127.0.0.1:1") << false;
    QTest::addRow("other scheme") << QStringLiteral("https://127.0.0.1:%1") << false;
    QTest::addRow("file page") << QStringLiteral("null") << false;
    QTest::addRow("no origin") << QString() << false;
}

void TestWebRemote::foreignOrigin()
{
    QFETCH(QString, origin);
    QFETCH(bool, accepted);
    if (origin.contains(QLatin1String("%1")))
        origin = origin.arg(m_remote->serverPort());

    // QWebSocket leaves the Origin field out when it is given none.
    auto page = openPage(origin.isNull() ? QStringLiteral("") : origin);
    if (accepted) {
        QVERIFY(page->waitConnected());
        QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(page->socket.state() == QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(page->messages.isEmpty());
    QCOMPARE(m_remote->clientCount(), 0);
}

void TestWebRemote::badMessagesIgnored_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("binary");

    const QByteArray faster = QByteArrayLiteral("{\"type\":\"command\",\"command\":\"faster\"");
    QTest::addRow("not JSON") << QByteArrayLiteral("faster") << false;
    QTest::addRow("cut off JSON") << faster << false;
    QTest::addRow("JSON array") << QByteArrayLiteral("[\"command\",\"faster\"]") << false;
    QTest::addRow("unknown type") << QByteArrayLiteral("{\"type\":\"key\",\"command\":\"faster\"}") << false;
    QTest::addRow("unknown command") << QByteArrayLiteral("{\"type\":\"command\",\"command\":\"quit\"}")
                                     << false;
    // A command of the show's that the page has no button for.
    QTest::addRow("command the page does not offer")
        << QByteArrayLiteral("{\"type\":\"command\",\"command\":\"play\"}") << false;
    QTest::addRow("command not a string")
        << QByteArrayLiteral("{\"type\":\"command\",\"command\":3}") << false;
    QTest::addRow("binary message") << faster + '}' << true;
    // A command that would act, but for its size.
    QTest::addRow("oversized message") << faster + ",\"pad\":\"" + QByteArray(4000, 'x') + "\"}" << false;
}

void TestWebRemote::badMessagesIgnored()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, binary);

    auto page = pairedPage();
    QVERIFY(page);
    const Snapshot before = snapshot();
    if (binary)
        page->socket.sendBinaryMessage(message);
    else
        page->socket.sendTextMessage(QString::fromUtf8(message));
    // A command sent after it shows that it has been read.
    page->command(QStringLiteral("leadLines"));
    QTRY_VERIFY_WITH_TIMEOUT(page->closed || m_window->form()->actionMainLeadLine->isChecked(), 5000);
    Snapshot expected = before;
    if (!page->closed)
        expected.mainLead = expected.subLead = true;
    QCOMPARE(snapshot(), expected);

    // The server goes on serving.
    auto next = pairedPage();
    QVERIFY(next);
    next->command(QStringLiteral("faster"));
    QTRY_COMPARE(m_window->speedCounter(), 31);
}

void TestWebRemote::pageServed_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("contains");

    QTest::addRow("page") << QByteArray("GET") << QStringLiteral("/") << 200 << QStringLiteral("text/html")
                          << QStringLiteral("pairing");
    QTest::addRow("script") << QByteArray("GET") << QStringLiteral("/remote.js") << 200
                            << QStringLiteral("text/javascript") << QStringLiteral("WebSocket");
    QTest::addRow("style") << QByteArray("GET") << QStringLiteral("/remote.css") << 200
                           << QStringLiteral("text/css") << QStringLiteral("button");
    QTest::addRow("unknown") << QByteArray("GET") << QStringLiteral("/config.ini") << 404 << QString()
                             << QString();
    QTest::addRow("post refused") << QByteArray("POST") << QStringLiteral("/") << 405 << QString()
                                  << QString();
}

void TestWebRemote::pageServed()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QString, contains);

    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_remote->serverPort()).arg(path)));
    std::unique_ptr<QNetworkReply> reply(method == "GET" ? manager.get(request)
                                                         : manager.sendCustomRequest(request, method, "x"));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    if (status != 200)
        return;
    QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(type));
    QVERIFY(reply->rawHeader("Content-Security-Policy").contains("default-src 'self'"));
    QVERIFY(QString::fromUtf8(reply->readAll()).contains(contains));
}

// The HTTP server would keep a request body of any size; the page needs none.
void TestWebRemote::oversizedRequestCutOff()
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, m_remote->serverPort());
    QVERIFY(peer.waitForConnected(5000));
    const qint64 size = 4 * RVWebRemote::maxHttpBytes;
    peer.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(size)
               + "\r\n\r\n");
    const QByteArray chunk(64 * 1024, 'x');
    for (qint64 sent = 0; sent < size && peer.state() == QAbstractSocket::ConnectedState;
         sent += chunk.size()) {
        peer.write(chunk);
        (void)QTest::qWaitFor(
            [&] { return peer.bytesToWrite() == 0 || peer.state() != QAbstractSocket::ConnectedState; },
            5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QAbstractSocket::UnconnectedState, 5000);
    QVERIFY(!peer.readAll().startsWith("HTTP/1.1 200"));
}

void TestWebRemote::connectionCap()
{
    // Pages of earlier tests are gone once the server has seen them close.
    QTRY_COMPARE(m_remote->connectionCount(), 0);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < RVWebRemote::maxConnections; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, m_remote->serverPort());
        QVERIFY(sockets.back()->waitForConnected(5000));
    }
    QTRY_COMPARE(m_remote->connectionCount(), RVWebRemote::maxConnections);
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, m_remote->serverPort());
    QVERIFY(extra.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(extra.state() == QAbstractSocket::UnconnectedState, 5000);
    QCOMPARE(m_remote->connectionCount(), RVWebRemote::maxConnections);

    sockets.clear();
    QTRY_COMPARE(m_remote->connectionCount(), 0);
    QVERIFY(pairedPage());
}

void TestWebRemote::newCodeEndsPairedPages()
{
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto page = pairedPage();
    QVERIFY(page);
    const QString old = m_remote->pairingCode();
    int closeCode = 0;
    connect(&page->socket, &QWebSocket::disconnected, this, [&] { closeCode = page->socket.closeCode(); });
    m_remote->makeNewPairingCode();
    QVERIFY(m_remote->pairingCode() != old);
    QTRY_VERIFY_WITH_TIMEOUT(page->closed, 5000);
    QCOMPARE(closeCode, RVWebRemote::closeCodeUnpaired);
    QCOMPARE(m_remote->pairedCount(), 0);

    auto again = openPage();
    QVERIFY(again->waitConnected());
    QVERIFY(!again->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    again->pair(old);
    QVERIFY(!again->waitFor(QStringLiteral("pairing"), QStringLiteral("wrong")).isEmpty());
    QVERIFY(pairedPage());
}

// Control › Remote page…: the switch, the addresses, the code and its QR code, a new code.
void TestWebRemote::dialogFromControlMenu()
{
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto page = pairedPage();
    QVERIFY(page);
    struct Seen
    {
        bool checked = false;
        QStringList addresses;
        QString code;
        QSize qr;
        QImage qrImage;
        QString qrUrl;
        QString newCode;
        bool pageClosed = false;
        bool listeningAfterOff = true;
        bool qrAfterOff = true;
    } seen;
    WhenShown<RVWebRemoteDialog> handle([&](RVWebRemoteDialog *dialog) {
        Ui::RVWebRemoteDialog *ui = dialog->form();
        seen.checked = ui->enableBox->isChecked();
        for (int i = 0; i < ui->addressBox->count(); ++i)
            seen.addresses << ui->addressBox->itemText(i);
        seen.code = ui->codeLabel->text();
        ui->addressBox->setCurrentIndex(ui->addressBox->count() - 1);
        seen.qr = ui->qrLabel->pixmap().size();
        seen.qrImage = ui->qrLabel->pixmap().toImage();
        seen.qrUrl = m_remote->pairingUrl(QHostAddress(QHostAddress::LocalHost));
        ui->newCodeButton->click();
        seen.newCode = ui->codeLabel->text();
        seen.pageClosed = QTest::qWaitFor([&] { return page->closed; }, 5000);
        ui->enableBox->click();
        seen.listeningAfterOff = m_remote->isListening();
        seen.qrAfterOff = !ui->qrLabel->pixmap().isNull();
        dialog->reject();
    });
    const QString before = m_remote->pairingCode();
    const quint16 port = m_remote->serverPort();
    m_window->form()->actionRemotePage->trigger();
    QVERIFY(handle.seen());

    QVERIFY(seen.checked);
    QVERIFY2(seen.addresses.contains(QStringLiteral("http://127.0.0.1:%1/").arg(port)),
             qPrintable(seen.addresses.join(u' ')));
    QCOMPARE(seen.addresses.last(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    for (const QString &address : std::as_const(seen.addresses))
        QVERIFY2(!address.contains(before), "the address list shows the code");
    QCOMPARE(seen.code, before.left(4) + u' ' + before.mid(4));
    // Version 3 or more at 6 pixels a module with the quiet zone: a whole address fits.
    QVERIFY(seen.qr.width() >= (29 + 8) * 6);
    QCOMPARE(seen.qr.width(), seen.qr.height());
    // What a phone's camera reads from it: the whole address with the code.
    const QString qrFile = m_dir.filePath(QStringLiteral("qr.png"));
    QVERIFY(seen.qrImage.save(qrFile));
    QProcess reader;
    reader.start(QStringLiteral("zbarimg"), { QStringLiteral("--quiet"), QStringLiteral("--raw"), qrFile });
    QVERIFY2(reader.waitForFinished(30000), "zbarimg (Debian zbar-tools) did not run");
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), seen.qrUrl);
    QVERIFY(seen.qrUrl.startsWith(QStringLiteral("http://127.0.0.1:%1/#code=%2").arg(port).arg(before)));
    const QString now = m_remote->pairingCode();
    QVERIFY(now != before);
    QCOMPARE(seen.newCode, now.left(4) + u' ' + now.mid(4));
    QVERIFY(seen.pageClosed);
    QVERIFY(!seen.listeningAfterOff);
    QVERIFY(!seen.qrAfterOff);
    QVERIFY(!m_remote->isEnabled());
}

void TestWebRemote::settingsKeptApart()
{
    const QString path = RVWebRemoteSettings::filePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains(m_remote->pairingCode().toLatin1()));
    QCOMPARE(file.permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QFile config(StyleConfig::instance()->configPath);
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(!config.readAll().contains(m_remote->pairingCode().toLatin1()));

    // A new start finds the page on, with the same code, and closes a file opened to others.
    QVERIFY(QFile::setPermissions(path, file.permissions() | QFileDevice::ReadOther));
    RVWebRemote restarted(m_window.get(), m_window->showCore());
    restarted.setPort(0);
    restarted.restore();
    QVERIFY(restarted.isEnabled());
    QVERIFY(restarted.isListening());
    QCOMPARE(restarted.pairingCode(), m_remote->pairingCode());
    QCOMPARE(QFile::permissions(path) & QFileDevice::ReadOther, QFileDevice::Permissions());
}

void TestWebRemote::turningOffClosesEveryClient()
{
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto first = pairedPage();
    auto second = pairedPage();
    QVERIFY(first && second);
    auto unpaired = openPage();
    QVERIFY(unpaired->waitConnected());
    QTRY_COMPARE(m_remote->clientCount(), 3);
    const quint16 port = m_remote->serverPort();

    m_remote->setEnabled(false);
    QVERIFY(!m_remote->isListening());
    QTRY_VERIFY_WITH_TIMEOUT(first->closed && second->closed && unpaired->closed, 5000);
    QCOMPARE(m_remote->clientCount(), 0);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!late.waitForConnected(2000)
            || QTest::qWaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }, 2000));
    QCOMPARE(RVWebRemoteSettings::load().enabled, false);
}

QTEST_MAIN(TestWebRemote)
#include "tst_webremote.moc"
