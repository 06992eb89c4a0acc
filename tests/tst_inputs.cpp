#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvshow.h"
#include "rvshowcontrol.h"
#include "rvshowpanel.h"
#include "rvshowplan.h"
#include "rvsubview.h"
#include "rvview.h"
#include "rvwebremote.h"
#include "rvwebremotesettings.h"
#include "standins.h"
#include "styleconfig.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMetaEnum>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWebSocket>
#include <QtTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// One phone page as the test sees it: a real QWebSocket on loopback and every message it got.
class Page : public QObject
{
public:
    Page(quint16 port)
        : socket(QStringLiteral("http://127.0.0.1:%1").arg(port))
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(port)));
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
    bool has(const QString &type, const QString &state = QString()) const
    {
        for (const QJsonObject &m : messages) {
            if (m.value(QStringLiteral("type")).toString() == type
                && (state.isEmpty() || m.value(QStringLiteral("state")).toString() == state))
                return true;
        }
        return false;
    }
    /// The commands the page was offered buttons for when it paired.
    QJsonArray offered() const
    {
        for (const QJsonObject &m : messages) {
            if (m.value(QStringLiteral("state")).toString() == QLatin1String("paired"))
                return m.value(QStringLiteral("commands")).toArray();
        }
        return QJsonArray();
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
};

// What the show core holds after a command: the figures every screen draws from.
struct ShowState
{
    double place = 0;
    RVShow::Mode mode = RVShow::Mode::Stopped;
    int speed = 0;
    bool mainLead = false;
    bool presenterLead = false;
    bool mainMirror = false;
    bool presenterScreen = false;
    int secondsLeft = 0;

    bool operator==(const ShowState &o) const
    {
        return place == o.place && mode == o.mode && speed == o.speed && mainLead == o.mainLead
            && presenterLead == o.presenterLead && mainMirror == o.mainMirror
            && presenterScreen == o.presenterScreen && secondsLeft == o.secondsLeft;
    }
    bool operator!=(const ShowState &o) const { return !(*this == o); }
};

char *toString(const ShowState &s)
{
    return qstrdup(QStringLiteral("place %1 mode %2 speed %3 lead %4/%5 mirror %6 presenter %7 left %8")
                       .arg(s.place, 0, 'f', 3)
                       .arg(QString::fromLatin1(QMetaEnum::fromType<RVShow::Mode>().valueToKey(int(s.mode))))
                       .arg(s.speed)
                       .arg(s.mainLead)
                       .arg(s.presenterLead)
                       .arg(s.mainMirror)
                       .arg(s.presenterScreen)
                       .arg(s.secondsLeft)
                       .toLatin1()
                       .constData());
}

ShowState stateOf(const RVShow *show)
{
    return ShowState { show->place(),
                       show->mode(),
                       show->speedNumber(),
                       show->isOn(RVShow::Switch::MainLeadLine),
                       show->isOn(RVShow::Switch::PresenterLeadLine),
                       show->isOn(RVShow::Switch::MainMirror),
                       show->isOn(RVShow::Switch::PresenterScreen),
                       show->wholeSecondsLeft() };
}

// The ways a command reaches the show.
enum class Input {
    Key, ///< its key on the main view
    Menu, ///< its entry in the menus or the tool bar
    Phone, ///< its button on a paired phone page
    ShowControl, ///< show control's own operation
    Panel, ///< the show-control window
};

// Whether the view shows the text mirrored: its own transform and the text item's together.
bool readsMirrored(const RVView *view)
{
    // The presenter's view shows the main view's scene.
    const auto *scene = qobject_cast<const RVGraphicsScene *>(view->scene());
    const RVGraphicsTextItem *item = scene ? scene->textItem() : nullptr;
    if (!item)
        return false;
    return (item->sceneTransform() * view->viewportTransform()).m11() < 0;
}

// Where the top of the line holding text is in the view, in viewport pixels.
double lineTopIn(const RVView *view, const QString &text)
{
    const auto *scene = qobject_cast<const RVGraphicsScene *>(view->scene());
    const RVGraphicsTextItem *item = scene ? scene->textItem() : nullptr;
    if (!item)
        return -1e9;
    QTextDocument *document = item->document();
    const QTextCursor found = document->find(text);
    if (found.isNull())
        return -1e9;
    const QTextBlock block = found.block();
    const QTextLine line = block.layout()->lineForTextPosition(found.selectionStart() - block.position());
    const double y = document->documentLayout()->blockBoundingRect(block).top() + line.y();
    return view->mapFromScene(item->mapToScene(QPointF(0, y))).y();
}

const QByteArray styleConfig = QByteArrayLiteral("[style]\n"
                                                 "alignment=1\n"
                                                 "backgroundColor=\"rgb(0, 0, 0)\"\n"
                                                 "fontFamily=DejaVu Sans\n"
                                                 "fontSize=72\n"
                                                 "lineHeight=100\n");

} // namespace

// Every input of the real window on the test display, on real loopback sockets: keys, menus,
// the phone page and show control all reach the one show core, and every screen shows it.
class TestInputs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sameCommandFromEveryInput_data();
    void sameCommandFromEveryInput();
    void scriptFrom2404CanBeStarted();
    void switchesRedrawBothScreensWhilePaused_data();
    void switchesRedrawBothScreensWhilePaused();
    void shortScriptStartsAtTheLeadLine();
    void oneTimeLeftEverywhere();

private:
    /// A fresh window, maximized with the presenter's screen on, its show clock standing still
    /// unless realClock.
    void openWindow(bool realClock = false);
    void closeWindow();
    void openScript(const QString &text);
    /// The window as it settles after a command: full screen while the show runs, the views'
    /// heights steady.
    void settle();
    /// Opens the script and puts the place at a known spot, well inside it.
    void startState();
    void pairPhone();
    void sendKey(int key);
    QAction *action(const QString &name) const;
    void compareCheckMarks();

    QTemporaryDir m_dir;
    RVMainWindow *m_window = nullptr;
    std::unique_ptr<Page> m_page;
    // What each command gives when run straight in the core of a fresh window, by name.
    QHash<QString, ShowState> m_reference;
    // Where every window of that test starts.
    std::optional<ShowState> m_start;
};

void TestInputs::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    RVWebRemoteSettings::setFilePath(m_dir.filePath(QStringLiteral("webremote.ini")));
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
}

void TestInputs::cleanup()
{
    closeWindow();
}

void TestInputs::openWindow(bool realClock)
{
    closeWindow();
    {
        QFile config(StyleConfig::instance()->configPath);
        QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(styleConfig);
    }
    m_window = new RVMainWindow;
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(m_window->isMaximized());
    m_window->initLanguage(2);
    QTRY_VERIFY(m_window->subScreenWindow()->isVisible());
    if (!realClock)
        m_window->showCore()->setClock([] { return qint64(1000) * 1000000; });
    settle();
}

void TestInputs::closeWindow()
{
    m_page.reset();
    delete m_window;
    m_window = nullptr;
}

void TestInputs::openScript(const QString &text)
{
    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(m_window->openScriptFile(path));
    QVERIFY(m_window->isScriptLoaded());
}

void TestInputs::settle()
{
    RVShow *show = m_window->showCore();
    // A show that starts goes full screen; pausing leaves it there.
    if (show->isRunning())
        QTRY_VERIFY(m_window->isFullScreen());
    RVView *view = m_window->mainView();
    int height = -1;
    int steady = 0;
    for (int i = 0; i < 60 && steady < 3; ++i) {
        QTest::qWait(50);
        const bool same = view->height() == height && show->extent().pageHeight == view->height();
        steady = same ? steady + 1 : 0;
        height = view->height();
    }
    QVERIFY2(steady >= 3, "the main view's height did not settle");
}

void TestInputs::startState()
{
    openScript(rolesScript());
    RVShow *show = m_window->showCore();
    show->setPlace(std::floor(show->end() * 0.45), RVShow::Source::Operator);
    QVERIFY(show->place() > show->extent().pageHeight);
    QVERIFY(show->place() + show->extent().pageHeight < show->end());
    QCOMPARE(show->mode(), RVShow::Mode::Stopped);
}

void TestInputs::pairPhone()
{
    RVWebRemote *remote = m_window->webRemote();
    if (!remote->isListening()) {
        remote->setPort(0);
        remote->setEnabled(true);
    }
    QVERIFY(remote->isListening());
    m_page = std::make_unique<Page>(remote->serverPort());
    QTRY_VERIFY_WITH_TIMEOUT(m_page->has(QStringLiteral("pairing"), QStringLiteral("required")), 5000);
    m_page->send(QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                               { QStringLiteral("code"), remote->pairingCode() } });
    QTRY_VERIFY_WITH_TIMEOUT(m_page->has(QStringLiteral("pairing"), QStringLiteral("paired")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_page->has(QStringLiteral("state")), 5000);
}

void TestInputs::sendKey(int key)
{
    QTest::keyClick(m_window->mainView(), Qt::Key(key));
}

QAction *TestInputs::action(const QString &name) const
{
    return m_window->findChild<QAction *>(name);
}

// --- one show, whichever input ---------------------------------------------------------------

void TestInputs::sameCommandFromEveryInput_data()
{
    QTest::addColumn<QString>("command"); // its name in the show's table, as the phone sends it
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");

    const QString none;
    // Inputs a command does not have are left out: Reverse has no menu entry (only Return and a
    // right click), nothing but the phone switches both lead lines in one go, the phone has no
    // button for the main lead line alone, and show control has only the speaker jumps and
    // Play of these. The tool bar's Play readies full screen without starting the text, so
    // the menu's play is Show › Play, which from a standing show is PlayPause.
    QTest::addRow("faster by key") << u"faster"_s << int(Input::Key) << int(Qt::Key_Plus) << none;
    QTest::addRow("faster by menu") << u"faster"_s << int(Input::Menu) << 0 << u"actionUpspeed"_s;
    QTest::addRow("faster by phone") << u"faster"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("slower by key") << u"slower"_s << int(Input::Key) << int(Qt::Key_Minus) << none;
    QTest::addRow("slower by menu") << u"slower"_s << int(Input::Menu) << 0 << u"actionDownspeed"_s;
    QTest::addRow("slower by phone") << u"slower"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("reverse by key") << u"reverse"_s << int(Input::Key) << int(Qt::Key_Return) << none;
    QTest::addRow("reverse by phone") << u"reverse"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("page down by key") << u"pageDown"_s << int(Input::Key) << int(Qt::Key_PageDown) << none;
    QTest::addRow("page down by menu") << u"pageDown"_s << int(Input::Menu) << 0 << u"actionPageDown"_s;
    QTest::addRow("page down by phone") << u"pageDown"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("end by key") << u"end"_s << int(Input::Key) << int(Qt::Key_End) << none;
    QTest::addRow("end by menu") << u"end"_s << int(Input::Menu) << 0 << u"actionEnd"_s;
    QTest::addRow("end by phone") << u"end"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("home by key") << u"home"_s << int(Input::Key) << int(Qt::Key_Home) << none;
    QTest::addRow("home by menu") << u"home"_s << int(Input::Menu) << 0 << u"actionHome"_s;
    QTest::addRow("home by phone") << u"home"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("stop by key") << u"stop"_s << int(Input::Key) << int(Qt::Key_Escape) << none;
    QTest::addRow("stop by menu") << u"stop"_s << int(Input::Menu) << 0 << u"actionStop"_s;
    QTest::addRow("stop by phone") << u"stop"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("play/pause by key") << u"playPause"_s << int(Input::Key) << int(Qt::Key_Space) << none;
    QTest::addRow("play/pause by Show menu") << u"playPause"_s << int(Input::Menu) << 0 << u"show_play"_s;
    QTest::addRow("play/pause by phone") << u"playPause"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("next speaker by key") << u"nextSpeaker"_s << int(Input::Key) << int(Qt::Key_N) << none;
    QTest::addRow("next speaker by menu")
        << u"nextSpeaker"_s << int(Input::Menu) << 0 << u"show_nextSpeaker"_s;
    QTest::addRow("next speaker by phone") << u"nextSpeaker"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("next speaker by show control") << u"nextSpeaker"_s << int(Input::ShowControl) << 0 << none;
    QTest::addRow("next speaker in the panel's list") << u"nextSpeaker"_s << int(Input::Panel) << 0 << none;
    QTest::addRow("previous speaker by key")
        << u"previousSpeaker"_s << int(Input::Key) << int(Qt::Key_P) << none;
    QTest::addRow("previous speaker by menu")
        << u"previousSpeaker"_s << int(Input::Menu) << 0 << u"show_previousSpeaker"_s;
    QTest::addRow("previous speaker by phone") << u"previousSpeaker"_s << int(Input::Phone) << 0 << none;
    QTest::addRow("previous speaker by show control")
        << u"previousSpeaker"_s << int(Input::ShowControl) << 0 << none;
    QTest::addRow("previous speaker in the panel's list")
        << u"previousSpeaker"_s << int(Input::Panel) << 0 << none;
    QTest::addRow("main lead line by key") << u"mainLeadLine"_s << int(Input::Key) << int(Qt::Key_L) << none;
    QTest::addRow("main lead line by menu")
        << u"mainLeadLine"_s << int(Input::Menu) << 0 << u"actionMainLeadLine"_s;
    QTest::addRow("both lead lines by phone") << u"leadLines"_s << int(Input::Phone) << 0 << none;
}

void TestInputs::sameCommandFromEveryInput()
{
    QFETCH(QString, command);
    QFETCH(int, input);
    QFETCH(int, key);
    QFETCH(QString, action);

    RVCommand which = RVCommand::Count;
    QVERIFY(RVCommands::fromName(command, &which));

    // The command run straight in the core of a fresh window, from the same start.
    if (!m_reference.contains(command)) {
        openWindow();
        startState();
        if (QTest::currentTestFailed())
            return;
        if (!m_start)
            m_start = stateOf(m_window->showCore());
        QCOMPARE(stateOf(m_window->showCore()), *m_start);
        m_window->showCore()->run(which, RVShow::Source::Operator);
        settle();
        if (QTest::currentTestFailed())
            return;
        m_reference.insert(command, stateOf(m_window->showCore()));
    }
    const ShowState expected = m_reference.value(command);

    openWindow();
    startState();
    if (Input(input) == Input::Phone)
        pairPhone();
    if (QTest::currentTestFailed())
        return;
    RVShow *show = m_window->showCore();
    const ShowState before = stateOf(show);
    QCOMPARE(before, *m_start);
    QVERIFY2(expected != before, "the command changes nothing from the start");

    switch (Input(input)) {
    case Input::Key:
        sendKey(key);
        break;
    case Input::Menu: {
        QAction *entry = this->action(action);
        QVERIFY2(entry, qPrintable(action));
        QVERIFY(entry->isEnabled());
        entry->trigger();
        break;
    }
    case Input::Phone: {
        QVERIFY2(m_page->offered().contains(command), "the page has no button for it");
        m_page->command(command);
        // The page's command arrives on its own time.
        QTRY_VERIFY_WITH_TIMEOUT(stateOf(show) != before, 5000);
        break;
    }
    case Input::ShowControl:
        if (which == RVCommand::NextSpeaker)
            m_window->showControl()->nextSpeaker();
        else if (which == RVCommand::PreviousSpeaker)
            m_window->showControl()->previousSpeaker();
        else
            QFAIL("show control has no operation for this command");
        break;
    case Input::Panel: {
        // A click on the part after (or before) the one being read.
        const int target = show->currentPart() + (which == RVCommand::NextSpeaker ? 1 : -1);
        m_window->showControl()->showPanel();
        RVShowPanel *panel = m_window->showControl()->panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        auto *tabs = panel->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        auto *list = panel->findChild<QTreeWidget *>(QStringLiteral("tw_speakers"));
        QVERIFY(tabs && list);
        // The speakers' page, as the operator clicks its tab.
        QTest::mouseClick(
            tabs->tabBar(), Qt::LeftButton, Qt::NoModifier,
            tabs->tabBar()
                ->tabRect(tabs->indexOf(panel->findChild<QWidget *>(QStringLiteral("tab_speakers"))))
                .center());
        QTRY_VERIFY(list->isVisible());
        QTreeWidgetItem *item = nullptr;
        for (QTreeWidgetItemIterator it(list); *it && !item; ++it) {
            if ((*it)->parent() && (*it)->data(0, Qt::UserRole).toInt() == target)
                item = *it;
        }
        QVERIFY2(item, "the part is not in the speaker list");
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(item).center());
        break;
    }
    }
    settle();
    QCOMPARE(stateOf(show), expected);
}

// --- a script from the 2404 port ------------------------------------------------------------

void TestInputs::scriptFrom2404CanBeStarted()
{
    openWindow(true);
    RVShow *show = m_window->showCore();
    QVERIFY(!show->isLoaded());
    RVServer *server = m_window->remoteServer();
    QVERIFY2(server->isListening() && server->serverPort() == RVServer::defaultPort,
             "the window could not listen on port 2404");
    // Nothing to start yet.
    sendKey(Qt::Key_Space);
    QCOMPARE(show->mode(), RVShow::Mode::Stopped);

    // A peer fetches the settings and sends them back with its script, as peers do.
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, RVServer::defaultPort);
    QVERIFY(peer.waitForConnected(5000));
    peer.write(RVMessage::fetchKeyword);
    QByteArray reply;
    QVERIFY(QTest::qWaitFor(
        [&] {
            reply += peer.readAll();
            return reply.endsWith(RVMessage::contentMarker);
        },
        5000));
    QVERIFY(reply.startsWith(RVMessage::settingsMarker));
    const QByteArray settings
        = reply.mid(qstrlen(RVMessage::settingsMarker),
                    reply.size() - qstrlen(RVMessage::settingsMarker) - qstrlen(RVMessage::contentMarker));
    const QString script = QStringLiteral("[roler_A]Sent over the network.\n") + rolesScript();
    peer.write(RVMessage::settingsMarker + settings + RVMessage::contentMarker + RVMessage::encode(script));
    QVERIFY(QTest::qWaitFor([&] { return peer.bytesToWrite() == 0; }, 5000));
    peer.disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->scriptText(), script, 5000);
    QTRY_COMPARE(show->scriptText(), script);
    QVERIFY(show->end() > 0);

    sendKey(Qt::Key_Space);
    QCOMPARE(show->mode(), RVShow::Mode::Rolling);
    QTRY_VERIFY_WITH_TIMEOUT(show->place() > 0, 5000);
    QTRY_VERIFY(m_window->isFullScreen());
}

// --- the display switches while paused ------------------------------------------------------

void TestInputs::switchesRedrawBothScreensWhilePaused_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("which"); // RVShow::Switch
    // The screens that show the change.
    QTest::addColumn<bool>("mainScreen");
    QTest::addColumn<bool>("presenterScreen");
    QTest::addRow("K: presenter's lead line")
        << int(Qt::Key_K) << int(RVShow::Switch::PresenterLeadLine) << false << true;
    QTest::addRow("L: main lead line")
        << int(Qt::Key_L) << int(RVShow::Switch::MainLeadLine) << true << false;
    // The main screen's mirror turns the text that both screens show.
    QTest::addRow("M: main mirror") << int(Qt::Key_M) << int(RVShow::Switch::MainMirror) << true << true;
    QTest::addRow("S: presenter's screen")
        << int(Qt::Key_S) << int(RVShow::Switch::PresenterScreen) << false << true;
}

// Every check mark against what the screens really show.
void TestInputs::compareCheckMarks()
{
    const RVShow *show = m_window->showCore();
    QCOMPARE(action(QStringLiteral("actionMainLeadLine"))->isChecked(),
             show->isOn(RVShow::Switch::MainLeadLine));
    QCOMPARE(action(QStringLiteral("actionSubLeader"))->isChecked(),
             show->isOn(RVShow::Switch::PresenterLeadLine));
    QCOMPARE(action(QStringLiteral("actionMainLeadLine"))->isChecked(),
             m_window->mainView()->leadLineVisible());
    QCOMPARE(action(QStringLiteral("actionSubLeader"))->isChecked(),
             m_window->subScreenView()->leadLineVisible());
    QCOMPARE(action(QStringLiteral("actionMainMirror"))->isChecked(), show->isOn(RVShow::Switch::MainMirror));
    QCOMPARE(action(QStringLiteral("actionMainMirror"))->isChecked(), readsMirrored(m_window->mainView()));
    QCOMPARE(action(QStringLiteral("actionSubEnable"))->isChecked(),
             show->isOn(RVShow::Switch::PresenterScreen));
    QCOMPARE(action(QStringLiteral("actionSubEnable"))->isChecked(),
             m_window->subScreenWindow()->isVisible());
    // How the presenter's screen reads: mirrored exactly while the main one is not.
    QCOMPARE(action(QStringLiteral("actionSubMirror"))->isChecked(), !show->isOn(RVShow::Switch::MainMirror));
    QCOMPARE(action(QStringLiteral("actionSubMirror"))->isChecked(),
             readsMirrored(m_window->subScreenView()));
}

void TestInputs::switchesRedrawBothScreensWhilePaused()
{
    QFETCH(int, key);
    QFETCH(int, which);
    QFETCH(bool, mainScreen);
    QFETCH(bool, presenterScreen);
    const auto switched = RVShow::Switch(which);

    openWindow();
    openScript(rolesScript());
    RVShow *show = m_window->showCore();
    QVERIFY(action(QStringLiteral("actionSubEnable"))->isChecked());
    sendKey(Qt::Key_Space);
    QCOMPARE(show->mode(), RVShow::Mode::Rolling);
    settle();
    show->setPlace(std::floor(show->end() / 3), RVShow::Source::Operator);
    sendKey(Qt::Key_Space);
    QCOMPARE(show->mode(), RVShow::Mode::Paused);
    settle();
    compareCheckMarks();

    PaintCounter mainPaints;
    PaintCounter presenterPaints;
    m_window->mainView()->viewport()->installEventFilter(&mainPaints);
    m_window->subScreenView()->viewport()->installEventFilter(&presenterPaints);
    auto removeFilters = qScopeGuard([&] {
        m_window->mainView()->viewport()->removeEventFilter(&mainPaints);
        m_window->subScreenView()->viewport()->removeEventFilter(&presenterPaints);
    });

    // On and off again: each press switches the show, redraws the screens it concerns at once
    // and leaves every check mark telling the truth.
    for (int press = 0; press < 2; ++press) {
        // A paused show draws nothing by itself: any paint below is the switch's.
        QTest::qWait(300);
        mainPaints.count = 0;
        presenterPaints.count = 0;
        QTest::qWait(300);
        QCOMPARE(mainPaints.count, 0);
        QCOMPARE(presenterPaints.count, 0);

        const bool before = show->isOn(switched);
        sendKey(key);
        QCOMPARE(show->isOn(switched), !before);
        QCOMPARE(show->mode(), RVShow::Mode::Paused);
        if (switched == RVShow::Switch::PresenterScreen)
            QTRY_COMPARE(m_window->subScreenWindow()->isVisible(), !before);
        if (mainScreen)
            QTRY_VERIFY_WITH_TIMEOUT(mainPaints.count > 0, 1000);
        if (presenterScreen && m_window->subScreenWindow()->isVisible())
            QTRY_VERIFY_WITH_TIMEOUT(presenterPaints.count > 0, 1000);
        compareCheckMarks();
    }
}

// --- a short script on both screens ---------------------------------------------------------

void TestInputs::shortScriptStartsAtTheLeadLine()
{
    openWindow();
    openScript(QStringLiteral("First short line.\nSecond short line.\n"));
    QVERIFY(m_window->subScreenWindow()->isVisible());
    RVView *mainView = m_window->mainView();
    RVView *presenterView = m_window->subScreenView();
    // The scene is shorter than either view: nothing to scroll.
    QVERIFY(mainView->prompterScene()->contentHeight() < mainView->viewport()->height());
    QCOMPARE(mainView->position(), 0.0);
    const int lead = mainView->leadLineY();
    QCOMPARE(presenterView->leadLineY(), lead);

    QTest::qWait(200);
    const double mainTop = lineTopIn(mainView, QStringLiteral("First short line."));
    const double presenterTop = lineTopIn(presenterView, QStringLiteral("First short line."));
    QCOMPARE(presenterTop, mainTop);
    // The text's own document margin keeps it a few pixels below the line.
    QVERIFY2(mainTop >= lead && mainTop <= lead + 4,
             qPrintable(QStringLiteral("first line at %1, lead line at %2").arg(mainTop).arg(lead)));
    QVERIFY(lineTopIn(mainView, QStringLiteral("Second short line.")) > mainTop);
}

// --- one time left on every screen ----------------------------------------------------------

void TestInputs::oneTimeLeftEverywhere()
{
    openWindow();
    openScript(rolesScript());
    pairPhone();
    RVShow *show = m_window->showCore();
    RVView *view = m_window->mainView();
    QLabel *info = m_window->showControl()->infoLabel();

    // Each figure against the others and against the distance to the end at the speed.
    auto compareEverywhere = [&](int left) {
        QCOMPARE(show->wholeSecondsLeft(), left);
        // As the operator's band words it in the language shown.
        const QString status
            = QCoreApplication::translate("RVView", "; Remaining time:") + RVShowPlan::clockText(left);
        QVERIFY2(view->statusText().contains(status), qPrintable(view->statusText()));
        QTRY_VERIFY2(info->text().contains(status), qPrintable(info->text()));
        QTRY_COMPARE(m_page->lastState().value(QStringLiteral("secondsLeft")).toInt(), left);
    };
    auto toEnd = [&] { return int(std::ceil((show->end() - show->place()) / show->pixelsPerSecond())); };

    sendKey(Qt::Key_Space);
    settle();
    show->setPlace(std::floor(show->end() / 2), RVShow::Source::Operator);
    sendKey(Qt::Key_Space);
    QCOMPARE(show->mode(), RVShow::Mode::Paused);
    settle();
    const int middle = show->wholeSecondsLeft();
    QVERIFY(middle > 0);
    QCOMPARE(middle, toEnd());
    compareEverywhere(middle);
    if (QTest::currentTestFailed())
        return;

    // Going back, a quarter in: still the time to the end, not back to the top.
    sendKey(Qt::Key_Return);
    QVERIFY(!show->forward());
    show->setPlace(std::floor(show->end() / 4), RVShow::Source::Operator);
    const int quarter = show->wholeSecondsLeft();
    QCOMPARE(quarter, toEnd());
    QVERIFY(quarter > 2 * std::ceil(show->place() / show->pixelsPerSecond()));
    QVERIFY(quarter > middle);
    compareEverywhere(quarter);
    if (QTest::currentTestFailed())
        return;

    // At the end, nothing is left anywhere.
    sendKey(Qt::Key_Return);
    sendKey(Qt::Key_End);
    QCOMPARE(show->place(), show->end());
    compareEverywhere(0);
}

QTEST_MAIN(TestInputs)
#include "tst_inputs.moc"
