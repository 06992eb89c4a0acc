/*
 * Drives a real main window with keys, clicks, wheel turns, menu actions and dialog answers, then
 * compares what the window, its prompter view and its sub-screen report. init() builds a fresh
 * window and cleanup() deletes it, while the temporary folder, the long script and the converted
 * .docx are shared by the whole run. The command-line test has no window: it starts a copy of the
 * program and asks it over TCP what it holds. Playback tests open the long script, set a place in
 * it, send input, and wait with the QTRY macros where a timer or the window system has to act.
 */
#include "modaldialogs.h"
#include "rvconfigdialog.h"
#include "rvmainwindow.h"
#include "rvsubview.h"
#include "rvview.h"
#include "standins.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"

#include <QActionGroup>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// What the handlers may change, in one comparable piece.
struct PlaybackState
{
    // Signed: 30 at start, positive while the text runs forward and negative while it runs
    // backward, so a reversal turns 30 into -30.
    int speed;
    // Pixels from the top of the text, with a fraction possible. QCOMPARE allows doubles a tiny
    // relative difference, but against 0.0 it demands exactly zero.
    double position;
    // 0 is forward and 1 is backward; it has to agree with the sign of speed.
    int direction;
    // The view's own flag. It is kept apart from timerActive, the window's timer, so a test
    // notices if one stops without the other.
    bool rolling;
    bool timerActive;
    bool fullScreen;
    int mainLeadLine;
    int subLeadLine;
    // Set when Escape has taken the window out of full screen. While it is set a left click on the
    // prompter is ignored; Space or the play action clears it.
    bool escaped;
    // The object name instead of the pointer, so that a failed comparison prints something
    // readable.
    QString buttonAction;
};

// What a key is expected to do. The values travel through the test table as int, which needs no
// metatype of its own.
enum Effect {
    SpeedUp,
    SpeedDown,
    PageUp,
    PageDown,
    Home,
    End,
    // keyTable() presses Escape in a maximized window with nothing rolling, so all that shows
    // there is the rewind, the same as for Home.
    Stop,
    LeadUp,
    LeadDown,
    StartScrolling,
    Reverse,
    // The state must stay as it was and the key event must come back unaccepted.
    NotHandled,
};

} // namespace

// The main window driven on the test display: form, commands, keys, wheel and clicks.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared here. openFromCommandLine()
    // therefore has to stay the first test: once a window has been made in this process, port 2404
    // is taken and the started program could not listen on it.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the function of the same name. That function then
    // runs once per row, with init() and cleanup() around each row, so rows do not share a window.
    void openFromCommandLine_data();
    void openFromCommandLine();

    void freshStart();
    void formStructure();

    void keyTable_data();
    void keyTable();

    void playback_data();
    void playback();
    void endOfForwardScrollStops();
    void backwardScrollStopsAtStart();
    void resetWhileScrolling();

    void speedLadder_data();
    void speedLadder();
    void reverseAtForty();
    void speedStepRestartsRunningTimer();
    void wheel_data();
    void wheel();
    void wheelOverPrompter();

    void openThroughDialog_data();
    void openThroughDialog();
    void cancelledDialogIsSilent();
    void failedOpen_data();
    void failedOpen();
    void documentConversionKeepsScrolling();
    void cancelledConversionIsSilent();

    void editModeRoundTrip();
    void mainMirrorKeepsPosition();
    void setScriptTextKeepsReadingPlace_data();
    void setScriptTextKeepsReadingPlace();
    void settingsCommand_data();
    void settingsCommand();
    void textFollowsViewWidth();
    void leadLineSwitches();
    void toolPanelSwitch();
    void helpOpensDocument();

private:
    PlaybackState state() const;
    void openScript();
    void middlePosition();
    void placeBetweenPixels(double place, bool keepScrolling);
    void sendKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickPrompter(Qt::MouseButton button);
    QString writeScript(const QString &name, const QString &text);
    QString makeDocx(const QString &text);
    void runCommand(const QString &command);

    // Holds scripts, configuration, the .docx and LibreOffice's profile; the folder and its
    // contents go when the test object is destroyed.
    QTemporaryDir m_dir;
    // Kept as text beside the file, so tests can check that the loaded script is still this one,
    // character for character.
    QString m_longScript;
    QString m_scriptPath;
    // Empty until a conversion has succeeded; from then on makeDocx() returns this path without
    // converting again.
    QString m_docxPath;
    // Owned by this object: made in init(), deleted in cleanup(), and null during
    // openFromCommandLine().
    RVMainWindow *m_window = nullptr;
};

void TestMainWindow::initTestCase()
{
    // Sends the standard settings and data locations to test folders, so a run leaves the user's
    // own files alone.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // init() deletes this file before each test, so settings saved by one test are not read from
    // disk by the next. The shared instance itself is not rebuilt; it lives as long as the
    // process.
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    // Qt's own dialog, so the test can drive it.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    m_longScript = rolesScript();
    m_scriptPath = writeScript(QStringLiteral("long.txt"), m_longScript);
}

void TestMainWindow::init()
{
    // Fails quietly when there is no file, which is the normal case for a test that follows one
    // that saved nothing.
    QFile::remove(StyleConfig::instance()->configPath);
    // A window's server keeps port 2404 for the rest of the process; the program started
    // from the command line needs it first.
    if (QTest::currentTestFunction() == QByteArrayLiteral("openFromCommandLine"))
        return;
    // Has no parent, so nothing but cleanup() deletes it.
    m_window = new RVMainWindow;
    m_window->showMaximized();
    // Sizes and the text layout mean nothing until the window is on the screen. The window manager
    // also applies the maximized state in its own time, hence the waiting check after this one.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(m_window->isMaximized());
    // As at start-up, with the source texts: the sub-screen goes on at the end.
    m_window->initLanguage(2);
}

void TestMainWindow::cleanup()
{
    // Also runs after openFromCommandLine(), where the pointer is null and delete does nothing.
    delete m_window;
    m_window = nullptr;
}

// Returns the full path, or an empty string if the file cannot be opened. An existing file of that
// name is overwritten. The QFile closes on return, so the text is on disk before a caller opens
// the path.
QString TestMainWindow::writeScript(const QString &name, const QString &text)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    return path;
}

// A real .docx, written by LibreOffice from a text file.
QString TestMainWindow::makeDocx(const QString &text)
{
    // The cache ignores the text argument: whoever calls first decides what the document says.
    // Callers must therefore pass the same wording or they will look for text that is not there.
    if (!m_docxPath.isEmpty())
        return m_docxPath;
    // Empty when LibreOffice is not on the PATH. The callers take an empty result as a reason to
    // skip, not as a failure.
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        return QString();
    // Has to come before writeScript(), since opening a file for writing does not create its
    // folder. The subfolder also keeps the source text away from the converted file.
    QDir(m_dir.path()).mkpath(QStringLiteral("docx"));
    const QString source = writeScript(QStringLiteral("docx/speech.txt"), text);
    QProcess soffice;
    // A profile of its own keeps this run apart from a LibreOffice the user has open; with a
    // shared profile the call could be handed to that instance and end without converting anything
    // here.
    soffice.start(office,
                  { QStringLiteral("-env:UserInstallation=")
                        + QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("profile"))).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--norestore"),
                    QStringLiteral("--convert-to"), QStringLiteral("docx"), QStringLiteral("--outdir"),
                    m_dir.path(), source });
    // Two minutes, because the first start with an empty profile has to build that profile before
    // it converts.
    if (!soffice.waitForFinished(120000))
        return QString();
    // The converter keeps the base name and changes the suffix, so docx/speech.txt becomes
    // speech.docx in the --outdir folder. If it is not there the cache stays empty and the next
    // call tries again.
    const QString docx = m_dir.filePath(QStringLiteral("speech.docx"));
    if (QFile::exists(docx))
        m_docxPath = docx;
    return m_docxPath;
}

PlaybackState TestMainWindow::state() const
{
    // Filled by position, so the order must match the fields of PlaybackState. Two swapped int or
    // bool values would still compile and would compare the wrong things.
    return { m_window->speedCounter(),
             m_window->mainView()->position(),
             m_window->mainView()->direction(),
             m_window->mainView()->isRolling(),
             m_window->scrollTimer()->isActive(),
             m_window->isFullScreen(),
             m_window->mainView()->leadLineY(),
             m_window->subScreenView()->leadLineY(),
             m_window->isEscapedFullScreen(),
             m_window->form()->btn_playAndPause->defaultAction()->objectName() };
}

// A macro and not a function, because a failing QCOMPARE returns from the function it stands in:
// here that is the test itself, which then ends. The two copies make sure each argument is
// evaluated once, and the do-while lets the whole be used as one statement.
#define COMPARE_STATE(actual, expected)                                                                      \
    do {                                                                                                     \
        const PlaybackState a_ = (actual);                                                                   \
        const PlaybackState e_ = (expected);                                                                 \
        QCOMPARE(a_.speed, e_.speed);                                                                        \
        QCOMPARE(a_.position, e_.position);                                                                  \
        QCOMPARE(a_.direction, e_.direction);                                                                \
        QCOMPARE(a_.rolling, e_.rolling);                                                                    \
        QCOMPARE(a_.timerActive, e_.timerActive);                                                            \
        QCOMPARE(a_.fullScreen, e_.fullScreen);                                                              \
        QCOMPARE(a_.mainLeadLine, e_.mainLeadLine);                                                          \
        QCOMPARE(a_.subLeadLine, e_.subLeadLine);                                                            \
        QCOMPARE(a_.escaped, e_.escaped);                                                                    \
        QCOMPARE(a_.buttonAction, e_.buttonAction);                                                          \
    } while (false)

void TestMainWindow::openScript()
{
    // Opens the text file directly, without the file dialog; openThroughDialog() covers that way
    // in.
    QVERIFY(m_window->openScriptFile(m_scriptPath));
    QVERIFY(m_window->isScriptLoaded());
    // The tests need room on both sides of the middle. With a view 1000 pixels high and a maximum
    // above 3000, the middle lies beyond 1500, so a page up or a page down from there lands inside
    // the text and is not cut off at an end.
    QVERIFY(m_window->mainView()->maximum() > 3 * m_window->mainView()->height());
}

// A whole-pixel place well inside the text, so paging and the ends all move.
void TestMainWindow::middlePosition()
{
    // The cast drops a half pixel, for example 4001 / 2 = 2000.5 becomes 2000. While paused, the
    // position bar can hand its whole number back to the view, and a fraction would then not
    // survive for later comparisons.
    m_window->mainView()->setPosition(double(int(m_window->mainView()->maximum() / 2)));
    QVERIFY(m_window->mainView()->position() > m_window->mainView()->height());
}

// A place between whole pixels, as scrolling at a step above 1.0 leaves it: set while rolling,
// where the position bar's whole-number echo does not reach back into the view.
void TestMainWindow::placeBetweenPixels(double place, bool keepScrolling)
{
    // Space also takes the window into full screen, and the second Space only pauses, so callers
    // go on in full screen.
    sendKey(Qt::Key_Space);
    QVERIFY(m_window->mainView()->isRolling());
    // Must come before the pausing key: set while paused, 2000.7 would come back from the bar as
    // 2000.
    m_window->mainView()->setPosition(place);
    if (!keepScrolling)
        sendKey(Qt::Key_Space);
    // Frames are driven by a timer, which needs the event loop. Nothing here returns to it, so the
    // place is still exact even where scrolling was left on.
    QCOMPARE(m_window->mainView()->position(), place);
}

// Keys go where the operator's keys go: to the main view, which hands them to the scene.
void TestMainWindow::sendKey(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window->mainView(), Qt::Key(key), modifiers);
}

void TestMainWindow::clickPrompter(Qt::MouseButton button)
{
    // A scroll area receives its mouse events on the viewport, so the click goes there and not to
    // the view.
    QTest::mouseClick(m_window->mainView()->viewport(), button, Qt::NoModifier,
                      m_window->mainView()->viewport()->rect().center());
}

// --- the command line ---------------------------------------------------------------------------

void TestMainWindow::openFromCommandLine_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("text file") << QStringLiteral("txt");
    QTest::addRow("word document") << QStringLiteral("docx");
}

// `rolvane FILE` as a desktop starts it; the remote port shows what the program holds.
void TestMainWindow::openFromCommandLine()
{
    // The scope matters: probe gives the port up at the closing brace, before the program is
    // started and needs it.
    QFETCH(QString, kind);
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::Any, 2404))
            QSKIP("TCP port 2404 is in use by another program");
    }

    // With kind "docx" this gives exactly the sentence the dialog and conversion tests pass to
    // makeDocx(), which is what lets them share one cached document.
    const QString marker = QStringLiteral("[roler_B]Opened from the command line, %1.").arg(kind);
    QString path;
    if (kind == QLatin1String("txt")) {
        path = writeScript(QStringLiteral("cli.txt"), marker + QStringLiteral("\nSecond line.\n"));
    } else {
        path = makeDocx(marker + QStringLiteral("\nSecond line.\n"));
        if (path.isEmpty())
            QSKIP("LibreOffice could not make a .docx");
    }

    // A copy of its own: its own config.ini and its own single-instance lock.
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("rolvane"));
    // ROLVANE_PROGRAM is set outside this source and must be a string literal, since
    // QStringLiteral accepts nothing else.
    QVERIFY(QFile::copy(QStringLiteral(ROLVANE_PROGRAM), program));
    // Adds the owner's execute right to whatever rights the copy came with, as the file has to be
    // started.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);

    QProcess rolvane;
    // The program's own messages appear in the test's output, which helps when the reply never
    // comes.
    rolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    rolvane.start(program, { path });
    QVERIFY(rolvane.waitForStarted());

    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // Polls because the program needs time to start listening and, for a .docx, to convert.
    // Connections are refused until then, and an early reply may lack the text; each round asks
    // again on a new socket until the marker arrives or two minutes have passed.
    while (clock.elapsed() < 120000 && !reply.contains(marker.toUtf8())) {
        QTest::qWait(300);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, 2404);
        // The continue leads back to the time check and the 300 ms pause. reply is cleared only
        // after a connection, so the last answer received stays available for the failure message.
        if (!socket.waitForConnected(1000))
            continue;
        socket.write("get_content_and_setting");
        reply.clear();
        // The answer may come in several pieces and nothing here tells its length, so reading goes
        // on until a second passes in silence or the connection closes.
        while (socket.waitForReadyRead(1000))
            reply += socket.readAll();
    }
    // Ended before the result is checked, so that the port is free again whichever way the check
    // goes; the next row probes the same port.
    rolvane.kill();
    rolvane.waitForFinished();
    // Stricter than the loop, which waits for the marker alone: the text must follow the
    // content_2404_ prefix directly, and it still carries its role tag.
    QVERIFY2(reply.contains("content_2404_" + marker.toUtf8()), reply.constData());
}

// --- the form ---------------------------------------------------------------------------------

void TestMainWindow::freshStart()
{
    Ui::RVMainWindow *ui = m_window->form();
    QVERIFY(!ui->wgt_tool->isVisible());
    QVERIFY(!ui->wgt_console->isVisible());
    QVERIFY(!ui->progressBar_roll->isVisible());
    QVERIFY(ui->menuBar->isVisible());
    QVERIFY(ui->toolBar->isVisible());
    // Page 0 of the stack is the prompter and page 1 the script editor.
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QVERIFY(m_window->mainView()->isVisible());

    // The position bar stands at the right of the main view, as tall as the prompter page.
    QScrollBar *bar = ui->verticalScrollBar_roll;
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->orientation(), Qt::Vertical);
    // Both rectangles are mapped to the window, since the two widgets may have different parents
    // and their own coordinates could not be compared.
    const QRect viewRect(m_window->mainView()->mapTo(m_window, QPoint(0, 0)), m_window->mainView()->size());
    const QRect barRect(bar->mapTo(m_window, QPoint(0, 0)), bar->size());
    // QRect::right() is the last column inside the rectangle: a view from 0 to 1899 has right()
    // 1899, and a bar starting at 1900 passes.
    QVERIFY(barRect.left() >= viewRect.right());
    QVERIFY(barRect.top() <= viewRect.top());
    // The same inclusive count: in a central widget 1920 pixels wide, the last column is 1919.
    QCOMPARE(barRect.right(), m_window->centralWidget()->width() - 1);

    QCOMPARE(ui->lb_speed->text(), QStringLiteral("30"));
    QCOMPARE(m_window->speedCounter(), 30);
    QVERIFY(!m_window->isScriptLoaded());
    QVERIFY(!m_window->isEscapedFullScreen());
    QVERIFY(m_window->isMaximized());
    QVERIFY(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(ui->btn_playAndPause->defaultAction(), ui->actionPlay);
    QVERIFY(!m_window->scrollTimer()->isActive());
    QVERIFY(!ui->actionMainLeadLine->isChecked());
    QVERIFY(!ui->actionSubLeader->isChecked());
    QVERIFY(!m_window->mainView()->leadLineVisible());
    QVERIFY(!m_window->subScreenView()->leadLineVisible());

    // Two monitors side by side: the presenter's window is up at the end of start-up.
    QVERIFY(ui->actionSubEnable->isChecked());
    // The check sees the window because init() ends with initLanguage(), which is where the
    // sub-screen is switched on.
    QVERIFY(m_window->subScreenWindow()->isVisible());
    // testFlag() asks for all the bits of Qt::Tool. A plain & would not do, as Tool includes the
    // bit that marks any window, and an ordinary window would pass.
    QVERIFY(m_window->subScreenWindow()->windowFlags().testFlag(Qt::Tool));
}

void TestMainWindow::formStructure()
{
    Ui::RVMainWindow *ui = m_window->form();

    // The expected titles are the source texts because init() chose language 2; with another
    // language this list would not match.
    QStringList menus;
    const QList<QAction *> barActions = ui->menuBar->actions();
    for (QAction *action : barActions)
        menus << action->text();
    // Show control's menu comes beside the five, after Control.
    QCOMPARE(menus,
             (QStringList { QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Control"),
                            QStringLiteral("Show"), QStringLiteral("Language"), QStringLiteral("Help") }));

    // Turns a list of actions into object names, with "|" for a separator. The comparisons below
    // thus check grouping as well as order, and do not depend on the language.
    auto names = [](const QList<QAction *> &actions) {
        QStringList list;
        for (QAction *action : actions)
            list << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        return list;
    };
    QCOMPARE(names(ui->toolBar->actions()),
             QStringList({ u"actionOpenfile"_s, u"actionConfig"_s, u"actionEdit"_s, u"|"_s, u"actionPlay"_s,
                           u"actionPause"_s, u"actionStop"_s }));
    QCOMPARE(names(ui->menuControl->actions()),
             QStringList({ u"actionUpspeed"_s,
                           u"actionDownspeed"_s,
                           u"actionStop"_s,
                           u"actionPause"_s,
                           u"actionPlay"_s,
                           u"|"_s,
                           u"actionReset"_s,
                           u"|"_s,
                           u"actionMainMirror"_s,
                           u"actionMainLeadLine"_s,
                           u"actionSubEnable"_s,
                           u"actionSubMirror"_s,
                           u"actionSubLeader"_s,
                           u"|"_s,
                           u"actionPageUp"_s,
                           u"actionPageDown"_s,
                           u"actionHome"_s,
                           u"actionEnd"_s,
                           u"|"_s,
                           u"actionFollow"_s,
                           u"actionRemotePage"_s,
                           u"|"_s,
                           u"actionFullScreen"_s }));
    QCOMPARE(names(ui->menuLangure->actions()),
             QStringList({ u"actionChinese"_s, u"actionEnglish"_s, u"actionJapanese"_s }));

    // Picks the window's own actions by the start of their object name, so unnamed actions that Qt
    // adds are not counted. A new action changes the count below, and one with a shortcut also
    // needs an entry in the map.
    const QList<QAction *> actions = m_window->findChildren<QAction *>(
        QRegularExpression(QStringLiteral("^action")), Qt::FindDirectChildrenOnly);
    QCOMPARE(actions.size(), 28); // the form's 26, the full-screen command and the remote page
    // The ordinary desktop shortcuts, and none on the prompter's commands (its keys are its own).
    const QMap<QString, QKeySequence> shortcuts {
        { u"actionOpenfile"_s, QKeySequence(u"Ctrl+O"_s) }, { u"actionQuit"_s, QKeySequence(u"Ctrl+Q"_s) },
        { u"actionHelp"_s, QKeySequence(u"F1"_s) },         { u"actionConfig"_s, QKeySequence(u"Ctrl+,"_s) },
        { u"actionFullScreen"_s, QKeySequence(u"F11"_s) },
    };
    // value() gives an empty key sequence for a name that is not in the map, so an action left out
    // of the map is required to have no shortcut.
    for (QAction *action : actions)
        QVERIFY2(action->shortcut() == shortcuts.value(action->objectName()),
                 qPrintable(action->objectName()));

    // Our own icons, compiled in.
    const QList<QAction *> withIcons
        = { ui->actionOpenfile, ui->actionStop, ui->actionPause,   ui->actionPlay,    ui->actionConfig,
            ui->actionQuit,     ui->actionEdit, ui->actionChinese, ui->actionEnglish, ui->actionJapanese };
    for (QAction *action : withIcons) {
        // A QIcon made from a missing file is not null; the gap only shows when a pixmap is asked
        // of it.
        const QPixmap pixmap = action->icon().pixmap(24, 24);
        QVERIFY2(!pixmap.isNull(), qPrintable(action->objectName()));
    }

    // The sub-screen's mirror is fixed on: action and button are both checked and both disabled.
    // leadLineSwitches() also tries to switch it off.
    QVERIFY(ui->actionSubMirror->isChecked());
    QVERIFY(!ui->actionSubMirror->isEnabled());
    QVERIFY(ui->btn_subMirror->isChecked());
    QVERIFY(!ui->btn_subMirror->isEnabled());

    // actionTool is reached only through its button on the console.
    QVERIFY(!ui->toolBar->actions().contains(ui->actionTool));
    // Searches submenus too, so the action cannot hide one level down.
    const QList<QMenu *> allMenus = ui->menuBar->findChildren<QMenu *>();
    for (QMenu *menu : allMenus)
        QVERIFY(!menu->actions().contains(ui->actionTool));

    // One exclusive language group.
    QVERIFY(ui->actionChinese->actionGroup());
    QVERIFY(ui->actionChinese->actionGroup()->isExclusive());
    // In an exclusive group, triggering a member checks it and clears the others, and triggering
    // the one already checked leaves it checked. The result is therefore the same whichever
    // language was set before.
    ui->actionEnglish->trigger();
    QVERIFY(ui->actionEnglish->isChecked());
    QVERIFY(!ui->actionChinese->isChecked());
    QVERIFY(!ui->actionJapanese->isChecked());

    QCOMPARE(ui->btn_openFile->defaultAction(), ui->actionOpenfile);
    QCOMPARE(ui->btn_speedUp->defaultAction(), ui->actionUpspeed);
    QCOMPARE(ui->btn_subLeadLine->defaultAction(), ui->actionSubLeader);
    QCOMPARE(ui->btn_quit->defaultAction(), ui->actionQuit);
    // Unlike the buttons above, this one carries no default action.
    QVERIFY(!ui->btn_edit->defaultAction());

    // family() returns the name that was asked for, not the font found in its place, so this holds
    // on machines without that font.
    QCOMPARE(m_window->scriptEditor()->font().family(), QStringLiteral("黑体"));
    QCOMPARE(m_window->scriptEditor()->font().pointSize(), 50);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Rolvane 1.2"));
    // Equal minimum and maximum sizes fix the button, so a change of icon or action cannot move
    // its neighbours.
    QCOMPARE(ui->btn_playAndPause->minimumSize(), QSize(50, 50));
    QCOMPARE(ui->btn_playAndPause->maximumSize(), QSize(50, 50));
    QCOMPARE(ui->lb_speed->alignment(), Qt::AlignCenter);
    QCOMPARE(ui->wgt_tool->maximumHeight(), 50);
}

// --- keys -------------------------------------------------------------------------------------

void TestMainWindow::keyTable_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("effect");

    const int none = Qt::NoModifier;
    QTest::addRow("plus") << int(Qt::Key_Plus) << none << int(SpeedUp);
    // The rows with modifiers expect what the bare key does: plus needs Shift on many keyboards,
    // and the number pad adds a modifier of its own.
    QTest::addRow("shift plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << int(SpeedUp);
    QTest::addRow("keypad plus") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << int(SpeedUp);
    QTest::addRow("minus") << int(Qt::Key_Minus) << none << int(SpeedDown);
    QTest::addRow("page up") << int(Qt::Key_PageUp) << none << int(PageUp);
    QTest::addRow("page down") << int(Qt::Key_PageDown) << none << int(PageDown);
    QTest::addRow("home") << int(Qt::Key_Home) << none << int(Home);
    QTest::addRow("alt home") << int(Qt::Key_Home) << int(Qt::AltModifier) << int(Home);
    QTest::addRow("end") << int(Qt::Key_End) << none << int(End);
    QTest::addRow("escape") << int(Qt::Key_Escape) << none << int(Stop);
    QTest::addRow("d") << int(Qt::Key_D) << none << int(LeadUp);
    QTest::addRow("control d") << int(Qt::Key_D) << int(Qt::ControlModifier) << int(LeadUp);
    QTest::addRow("f") << int(Qt::Key_F) << none << int(LeadDown);
    QTest::addRow("space") << int(Qt::Key_Space) << none << int(StartScrolling);
    QTest::addRow("shift space") << int(Qt::Key_Space) << int(Qt::ShiftModifier) << int(StartScrolling);
    QTest::addRow("return") << int(Qt::Key_Return) << none << int(Reverse);
    // Qt gives the keypad's Enter a different code from Return, and only Return reverses.
    QTest::addRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << int(NotHandled);
    // The arrow keys must not move the text, although a scroll area would normally react to them.
    QTest::addRow("up arrow") << int(Qt::Key_Up) << none << int(NotHandled);
    QTest::addRow("down arrow") << int(Qt::Key_Down) << none << int(NotHandled);
    QTest::addRow("left arrow") << int(Qt::Key_Left) << none << int(NotHandled);
    QTest::addRow("letter x") << int(Qt::Key_X) << none << int(NotHandled);
}

void TestMainWindow::keyTable()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, effect);
    const auto mods = Qt::KeyboardModifiers(modifiers);

    // Before a script is open every key is swallowed and changes nothing.
    {
        // Snapshot before any input. The key is sent twice without a script, once through the view
        // and once to the window, and both times the state must equal this.
        const PlaybackState before = state();
        sendKey(key, mods);
        COMPARE_STATE(state(), before);
        // An event built by hand, because keyClick() does not show whether the key was accepted.
        // Accepted here means the window kept the key to itself.
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(m_window, &event);
        QVERIFY(event.isAccepted());
        COMPARE_STATE(state(), before);
    }

    // The second half uses the same window, which the keys sent above must have left untouched.
    openScript();
    middlePosition();
    const PlaybackState before = state();
    PlaybackState expected = before;
    // One page is the height of the view.
    const double h = m_window->mainView()->height();
    switch (effect) {
    case SpeedUp:
        expected.speed = 31;
        break;
    case SpeedDown:
        expected.speed = 29;
        break;
    case PageUp:
        // A page up stops at the start: with a page of 1000, 2500 becomes 1500, but 800 would
        // become 0.
        expected.position = h < before.position ? before.position - h : 0.0;
        break;
    case PageDown:
        // Compares the distance left with one page: with a maximum of 5000 and a page of 1000,
        // 2500 goes to 3500, while 4300 has 700 left and goes to 5000.
        expected.position = m_window->mainView()->maximum() - before.position > h
            ? before.position + h
            : m_window->mainView()->maximum();
        break;
    case Home:
    case Stop:
        expected.position = 0.0;
        break;
    case End:
        expected.position = m_window->mainView()->maximum();
        break;
    case LeadUp:
        // Both screens' lead lines move together by one pixel, even though neither is visible
        // here. Smaller numbers are higher on the screen.
        expected.mainLeadLine -= 1;
        expected.subLeadLine -= 1;
        break;
    case LeadDown:
        expected.mainLeadLine += 1;
        expected.subLeadLine += 1;
        break;
    case StartScrolling:
        expected.rolling = true;
        expected.timerActive = true;
        // buttonAction is deliberately left at its old value: Space scrolls without turning the
        // play button into a pause button.
        expected.fullScreen = true;
        break;
    case Reverse:
        // The speed keeps its size and changes its sign, and nothing starts to roll.
        expected.speed = -30;
        expected.direction = 1;
        break;
    case NotHandled:
        break;
    }

    sendKey(key, mods);
    PlaybackState after = state();
    if (effect == StartScrolling) {
        // The text moves from here on; that it moves at all is enough.
        QTRY_VERIFY(m_window->mainView()->position() > before.position);
        // after was read straight after the key, but the text may already be moving. The old
        // position is put in so that COMPARE_STATE checks all the other fields.
        after.position = before.position;
        QVERIFY(!m_window->form()->toolBar->isVisible());
        QVERIFY(!m_window->form()->menuBar->isVisible());
    }
    COMPARE_STATE(after, expected);
    QCOMPARE(m_window->form()->lb_speed->text(), QString::number(expected.speed));

    // Keys outside the table travel on to the parent widgets.
    if (effect == NotHandled) {
        // The counterpart of the check made before the script was opened, where the same event was
        // accepted.
        QKeyEvent event(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(m_window, &event);
        QVERIFY(!event.isAccepted());
    }
}

// --- playback ---------------------------------------------------------------------------------

void TestMainWindow::playback_data()
{
    // steps are carried out in order from the middle of the script at speed 30 forward; the other
    // columns give the state after the last step. atStart true demands position 0, while false
    // only means that 0 is not demanded.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("fullScreen");
    QTest::addColumn<bool>("rolling");
    QTest::addColumn<bool>("atStart");
    QTest::addColumn<bool>("escaped");
    QTest::addColumn<int>("direction");

    QTest::addRow("space starts and goes full screen")
        << QStringList { u"space"_s } << true << true << false << false << 0;
    QTest::addRow("space twice pauses in full screen")
        << QStringList { u"space"_s, u"space"_s } << true << false << false << false << 0;
    // Escape does three things here: it stops, rewinds and leaves full screen. Leaving full screen
    // is what sets the escaped flag.
    QTest::addRow("space space escape: stopped, rewound, maximized")
        << QStringList { u"space"_s, u"space"_s, u"escape"_s } << false << false << true << true << 0;
    // The play action alone prepares the screen; Space or a left click is what sets the text
    // moving.
    QTest::addRow("play enters full screen without scrolling")
        << QStringList { u"play"_s } << true << false << false << false << 0;
    QTest::addRow("play then space scrolls")
        << QStringList { u"play"_s, u"space"_s } << true << true << false << false << 0;
    QTest::addRow("pause action") << QStringList { u"space"_s, u"pause"_s } << true << false << false << false
                                  << 0;
    QTest::addRow("stop action rewinds, stays full screen")
        << QStringList { u"space"_s, u"stop"_s } << true << false << true << false << 0;
    // There is no full screen to leave, so Escape rewinds and the escaped flag stays false.
    QTest::addRow("escape in maximized window keeps the flag")
        << QStringList { u"escape"_s } << false << false << true << false << 0;
    QTest::addRow("left click starts") << QStringList { u"left"_s } << true << true << false << false << 0;
    QTest::addRow("left click twice pauses")
        << QStringList { u"left"_s, u"left"_s } << true << false << false << false << 0;
    // The left click would otherwise start the text and go back to full screen. Only the left
    // button is blocked, as the next row shows.
    QTest::addRow("left click ignored after escape")
        << QStringList { u"space"_s, u"escape"_s, u"left"_s } << false << false << true << true << 0;
    QTest::addRow("right click still reverses after escape")
        << QStringList { u"space"_s, u"escape"_s, u"right"_s } << false << false << true << true << 1;
    // The second Space clears the flag and scrolls again, so the click that follows is accepted
    // and pauses: full screen, not rolling.
    QTest::addRow("space after escape re-enables clicks")
        << QStringList { u"space"_s, u"escape"_s, u"space"_s, u"left"_s } << true << false << false << false
        << 0;
    // Here the play action clears the flag without scrolling, so the same left click starts the
    // text instead of pausing it.
    QTest::addRow("play after escape re-enables clicks")
        << QStringList { u"space"_s, u"escape"_s, u"play"_s, u"left"_s } << true << true << false << false
        << 0;
    QTest::addRow("middle click does nothing")
        << QStringList { u"middle"_s } << false << false << false << false << 0;
    QTest::addRow("right click reverses while scrolling")
        << QStringList { u"space"_s, u"right"_s } << true << true << false << false << 1;
}

void TestMainWindow::playback()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, fullScreen);
    QFETCH(bool, rolling);
    QFETCH(bool, atStart);
    QFETCH(bool, escaped);
    QFETCH(int, direction);

    Ui::RVMainWindow *ui = m_window->form();
    openScript();
    middlePosition();
    const double start = m_window->mainView()->position();

    // The steps are words, so a row reads like its name; an unknown word fails the test instead of
    // being passed over.
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("space"))
            sendKey(Qt::Key_Space);
        else if (step == QLatin1String("escape"))
            sendKey(Qt::Key_Escape);
        else if (step == QLatin1String("play"))
            ui->actionPlay->trigger();
        else if (step == QLatin1String("pause"))
            ui->actionPause->trigger();
        else if (step == QLatin1String("stop"))
            ui->actionStop->trigger();
        else if (step == QLatin1String("left"))
            clickPrompter(Qt::LeftButton);
        else if (step == QLatin1String("right"))
            clickPrompter(Qt::RightButton);
        else if (step == QLatin1String("middle"))
            clickPrompter(Qt::MiddleButton);
        else
            QFAIL(qPrintable(step));
        // Gives the window system time to change the window's state, and the text time to move,
        // before the next step relies on either.
        QTest::qWait(60);
    }

    QCOMPARE(m_window->isFullScreen(), fullScreen);
    // Leaving full screen must lead back to the maximized window, not to a normal one, so the two
    // states are exact opposites in these rows.
    QCOMPARE(m_window->isMaximized(), !fullScreen);
    QCOMPARE(ui->toolBar->isVisible(), !fullScreen);
    QCOMPARE(ui->menuBar->isVisible(), !fullScreen);
    QCOMPARE(m_window->mainView()->isRolling(), rolling);
    QCOMPARE(m_window->scrollTimer()->isActive(), rolling);
    QCOMPARE(m_window->isEscapedFullScreen(), escaped);
    QCOMPARE(m_window->mainView()->direction(), direction);
    // No row changes the level, so the counter can only be 30 or, once reversed, -30.
    QCOMPARE(m_window->speedCounter(), direction == 0 ? 30 : -30);
    // Holds for all rows, even those that trigger the play action, because none clicks the button
    // itself. endOfForwardScrollStops() shows the click that does change it.
    QCOMPARE(ui->btn_playAndPause->defaultAction(), ui->actionPlay);
    // An exact place can be expected only after a rewind or where nothing scrolled. After Space or
    // a left click the distance covered depends on timing, so such rows make no claim about it.
    if (atStart)
        QCOMPARE(m_window->mainView()->position(), 0.0);
    else if (!rolling && direction == 0 && !steps.contains(QStringLiteral("space"))
             && !steps.contains(QStringLiteral("left")))
        QCOMPARE(m_window->mainView()->position(), start);
    if (rolling) {
        // Tests for a different place and not a larger one, since a reversed row moves towards the
        // start.
        const double now = m_window->mainView()->position();
        QTRY_VERIFY(m_window->mainView()->position() != now);
    }
}

void TestMainWindow::endOfForwardScrollStops()
{
    Ui::RVMainWindow *ui = m_window->form();
    openScript();
    // The button as it stands while playing.
    QTest::mouseClick(ui->btn_playAndPause, Qt::LeftButton);
    // Clicking the button runs the play action, which enters full screen without scrolling, and
    // then offers pause.
    QCOMPARE(ui->btn_playAndPause->defaultAction(), ui->actionPause);
    QVERIFY(m_window->isFullScreen());
    QVERIFY(!m_window->scrollTimer()->isActive());

    sendKey(Qt::Key_Space);
    QVERIFY(m_window->scrollTimer()->isActive());
    // Let the full-screen resize settle, then start just short of the end.
    QTRY_COMPARE(m_window->geometry(), m_window->screen()->geometry());
    QTest::qWait(200);
    // Set only after the resize, because a new width lays the text out again and changes the
    // maximum. At speed 30 the text moves about 33 pixels a second, so the last 4 take roughly
    // 0.12 s.
    m_window->mainView()->setPosition(m_window->mainView()->maximum() - 4);
    QTRY_VERIFY(!m_window->scrollTimer()->isActive());
    QVERIFY(!m_window->mainView()->isRolling());
    QCOMPARE(m_window->mainView()->position(), m_window->mainView()->maximum());
    // Reaching the end puts the button back to play by itself, but does not leave full screen.
    QCOMPARE(ui->btn_playAndPause->defaultAction(), ui->actionPlay);
    QVERIFY(m_window->isFullScreen());
    QCOMPARE(m_window->mainView()->remainingSeconds(), 0);
}

void TestMainWindow::backwardScrollStopsAtStart()
{
    openScript();
    // Close to the start, so the backward run is short: 6 pixels at about 33 a second take under
    // 0.2 s.
    m_window->mainView()->setPosition(6.0);
    sendKey(Qt::Key_Return);
    QCOMPARE(m_window->speedCounter(), -30);
    QCOMPARE(m_window->form()->lb_speed->text(), QStringLiteral("-30"));
    sendKey(Qt::Key_Space);
    // The start stops a backward scroll just as the end stops a forward one; afterwards the
    // position must be exactly 0 and not slightly below.
    QTRY_VERIFY(!m_window->scrollTimer()->isActive());
    QVERIFY(!m_window->mainView()->isRolling());
    QCOMPARE(m_window->mainView()->position(), 0.0);
}

void TestMainWindow::resetWhileScrolling()
{
    openScript();
    middlePosition();
    const double middle = m_window->mainView()->position();
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->mainView()->position() > middle);
    m_window->form()->actionReset->trigger();
    // Reset goes to the start but, unlike stop, leaves the text rolling. The limit is one pixel
    // and not exactly 0 because the text is in motion.
    QVERIFY(m_window->mainView()->position() < 1.0);
    QVERIFY(m_window->mainView()->isRolling());
    QVERIFY(m_window->scrollTimer()->isActive());
    QTRY_VERIFY(m_window->mainView()->position() > 2.0);
    // Shows that the text went on from the top and did not jump back to where it was before the
    // reset.
    QVERIFY(m_window->mainView()->position() < middle);
}

// --- speed ------------------------------------------------------------------------------------

void TestMainWindow::speedLadder_data()
{
    // Below level 60 speed comes from the interval, 60 minus the counter in milliseconds, with a
    // step of 1.0 pixel: 31 gives 29. At 60 the interval reaches 0, and above that the step grows
    // instead, to about 7 pixels at 121.
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("interval");
    QTest::addColumn<double>("minStep");
    QTest::addColumn<double>("maxStep");

    QTest::addRow("one up") << true << 1 << 31 << 29 << 1.0 << 1.0;
    QTest::addRow("thirty up reach interval 0") << true << 30 << 60 << 0 << 1.0 << 1.0;
    // 30 + 91 = 121, the highest level. The next row asks for one more and must end at the same
    // values.
    QTest::addRow("91 up reach the top") << true << 91 << 121 << 0 << 7.0 << 7.2;
    QTest::addRow("92nd up refused") << true << 92 << 121 << 0 << 7.0 << 7.2;
    QTest::addRow("one down") << false << 1 << 29 << 31 << 1.0 << 1.0;
    // 30 - 20 = 10, the lowest level, with an interval of 60 - 10 = 50.
    QTest::addRow("20 down reach the bottom") << false << 20 << 10 << 50 << 1.0 << 1.0;
    QTest::addRow("21st down refused") << false << 21 << 10 << 50 << 1.0 << 1.0;
}

// The Control menu's speed entries work before any script is open.
void TestMainWindow::speedLadder()
{
    QFETCH(bool, up);
    QFETCH(int, steps);
    QFETCH(int, counter);
    QFETCH(int, interval);
    QFETCH(double, minStep);
    QFETCH(double, maxStep);

    Ui::RVMainWindow *ui = m_window->form();
    QAction *action = up ? ui->actionUpspeed : ui->actionDownspeed;
    for (int i = 0; i < steps; ++i)
        action->trigger();
    QCOMPARE(m_window->speedCounter(), counter);
    QCOMPARE(ui->lb_speed->text(), QString::number(counter));
    QCOMPARE(m_window->mainView()->interval(), interval);
    // A range, because the step at the top level is fractional. In the rows that expect 1.0 both
    // limits are the same, so there the step must be exact.
    QVERIFY2(m_window->mainView()->step() >= minStep && m_window->mainView()->step() <= maxStep,
             qPrintable(QString::number(m_window->mainView()->step())));
    // Steps down end at 10, so the menu entries cannot take the speed through zero into reverse.
    QCOMPARE(m_window->mainView()->direction(), 0);

    // A refused step changes neither the counter nor the view.
    const double step = m_window->mainView()->step();
    // The rows that end at a limit press once more and compare with the step read just before.
    if (counter == 121 || counter == 10) {
        action->trigger();
        QCOMPARE(m_window->speedCounter(), counter);
        QCOMPARE(m_window->mainView()->interval(), interval);
        QCOMPARE(m_window->mainView()->step(), step);
    }

    // A new language leaves the label on the counter, not on the form's placeholder.
    m_window->retranslate();
    QCOMPARE(ui->lb_speed->text(), QString::number(counter));
}

void TestMainWindow::reverseAtForty()
{
    Ui::RVMainWindow *ui = m_window->form();
    // Reversing needs a script.
    sendKey(Qt::Key_Return);
    clickPrompter(Qt::RightButton);
    QCOMPARE(m_window->speedCounter(), 30);

    openScript();
    for (int i = 0; i < 10; ++i)
        ui->actionUpspeed->trigger();
    QCOMPARE(m_window->speedCounter(), 40);
    // 60 - 40 = 20.
    QCOMPARE(m_window->mainView()->interval(), 20);

    sendKey(Qt::Key_Return);
    QCOMPARE(m_window->speedCounter(), -40);
    QCOMPARE(ui->lb_speed->text(), QStringLiteral("-40"));
    QCOMPARE(m_window->mainView()->direction(), 1);
    // The interval follows the size of the counter, not its sign; direction alone says which way
    // the text goes.
    QCOMPARE(m_window->mainView()->interval(), 20);

    // Up from -40 is slower backward.
    ui->actionUpspeed->trigger();
    // Up adds 1 to the signed counter: -40 becomes -39, which is nearer to zero and so slower,
    // with an interval of 60 - 39 = 21.
    QCOMPARE(m_window->speedCounter(), -39);
    QCOMPARE(m_window->mainView()->direction(), 1);
    QCOMPARE(m_window->mainView()->interval(), 21);
    // And down is faster backward.
    ui->actionDownspeed->trigger();
    ui->actionDownspeed->trigger();
    // Two steps down from -39, giving an interval of 60 - 41 = 19.
    QCOMPARE(m_window->speedCounter(), -41);
    QCOMPARE(m_window->mainView()->interval(), 19);

    // Scrolling backward from the middle.
    middlePosition();
    const double middle = m_window->mainView()->position();
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(m_window->mainView()->position() < middle);
}

// The timer paces frames at the screen's refresh; a speed step while scrolling keeps it running
// and the new speed holds from the next frame on. While nothing moves no frame is drawn.
void TestMainWindow::speedStepRestartsRunningTimer()
{
    openScript();
    const qreal refresh = m_window->mainView()->screen()->refreshRate();
    // Whole milliseconds per frame: 60 Hz gives 16 and 75 Hz gives 13. A rate below 20, such as
    // the 0 a display may report, counts as 60.
    const int period = int(1000 / (refresh >= 20 ? refresh : 60));
    sendKey(Qt::Key_Space);
    QVERIFY(m_window->scrollTimer()->isActive());
    // Aimed at the next refresh: never later than one frame period, whatever the level.
    QVERIFY2(m_window->scrollTimer()->interval() <= period + 1,
             qPrintable(QString::number(m_window->scrollTimer()->interval())));
    // Read at level 30, before the step up, for comparison with the faster rate below.
    const double before = m_window->mainView()->pixelsPerSecond();
    sendKey(Qt::Key_Plus);
    QVERIFY(m_window->scrollTimer()->isActive());
    QCOMPARE(m_window->mainView()->interval(), 29);
    // At level 31 the text moves one pixel every 29 ms, about 34.5 a second.
    QCOMPARE(m_window->mainView()->pixelsPerSecond(), 1000.0 / 29);
    QVERIFY(m_window->mainView()->pixelsPerSecond() > before);
    sendKey(Qt::Key_Minus);
    sendKey(Qt::Key_Minus);
    QVERIFY(m_window->scrollTimer()->isActive());
    // Two steps down from 31 lead to 29, and 60 - 29 = 31. The timer's own interval stays within a
    // frame period, as it paces drawing and not speed.
    QCOMPARE(m_window->mainView()->interval(), 31);
    QVERIFY(m_window->scrollTimer()->interval() <= period + 1);

    // While scrolling the position bar follows within one pixel of its thumb's travel; paused,
    // it shows the place itself.
    QScrollBar *bar = m_window->form()->verticalScrollBar_roll;
    // Waits until the bar has had something to follow; near 0 the comparison would pass without
    // the bar moving.
    QTRY_VERIFY(m_window->mainView()->position() > 50);
    const qint64 range = bar->maximum() - bar->minimum();
    // Written without a division: the difference may be at most range / height + 1. With a range
    // of 8000 and a bar 1000 pixels high, one pixel of the bar is worth 8, so the bar may lag by
    // 9.
    QVERIFY2(qAbs(bar->value() - m_window->mainView()->position()) * bar->height() <= range + bar->height(),
             qPrintable(QStringLiteral("%1 at %2").arg(bar->value()).arg(m_window->mainView()->position())));

    // Paused: the timer stops and the views draw nothing more.
    sendKey(Qt::Key_Space);
    QVERIFY(!m_window->scrollTimer()->isActive());
    // Both bars hold whole numbers, so they show the place with its fraction cut off.
    QCOMPARE(bar->value(), int(m_window->mainView()->position()));
    QCOMPARE(m_window->subScreenWindow()->scrollBar()->value(), int(m_window->mainView()->position()));
    // Lets repaints still pending from the pause go by before counting starts.
    QTest::qWait(300);
    int paints = 0;
    // One counter serves both viewports, so a total of 0 means that neither was repainted.
    class PaintCount : public QObject
    {
    public:
        // Points to the test's local variable and must be set before the filter is installed, as
        // eventFilter() uses it without a check.
        int *count = nullptr;
        // A paint event adds 1, other events add 0. Returning false passes the event on, so the
        // views still draw while they are counted.
        bool eventFilter(QObject *, QEvent *event) override
        {
            *count += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    counter.count = &paints;
    m_window->mainView()->viewport()->installEventFilter(&counter);
    m_window->subScreenView()->viewport()->installEventFilter(&counter);
    // With the timer stopped, the place must be the same after half a second as well.
    const double place = m_window->mainView()->position();
    QTest::qWait(500);
    QCOMPARE(paints, 0);
    QCOMPARE(m_window->mainView()->position(), place);
    // Scrolling again draws frames on both screens.
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(paints > 2);
    m_window->mainView()->viewport()->removeEventFilter(&counter);
    m_window->subScreenView()->viewport()->removeEventFilter(&counter);
}

void TestMainWindow::wheel_data()
{
    // Angles are in Qt's unit, where one notch of an ordinary wheel is 120. The counter starts at
    // 30.
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("counter");

    QTest::addRow("one notch away") << QPoint(0, 120) << int(Qt::NoScrollPhase) << 31;
    // 960 is eight notches in a single event; only the direction counts, so the speed still
    // changes by one level.
    QTest::addRow("a big turn is one level") << QPoint(0, 960) << int(Qt::NoScrollPhase) << 31;
    QTest::addRow("one notch towards") << QPoint(0, -120) << int(Qt::NoScrollPhase) << 29;
    // A negative sideways turn slows the text just as a negative vertical one does.
    QTest::addRow("horizontal wheel right") << QPoint(-120, 0) << int(Qt::NoScrollPhase) << 29;
    // A touchpad marks the start and end of a gesture with events that carry no movement. Zero
    // must not be read as a turn in either direction.
    QTest::addRow("touchpad gesture start is no turn") << QPoint(0, 0) << int(Qt::ScrollBegin) << 30;
    QTest::addRow("touchpad gesture end is no turn") << QPoint(0, 0) << int(Qt::ScrollEnd) << 30;
}

// The wheel works before a script is open.
void TestMainWindow::wheel()
{
    QFETCH(QPoint, angle);
    QFETCH(int, phase);
    QFETCH(int, counter);

    const QPointF at = m_window->rect().center();
    QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollPhase(phase), false);
    QApplication::sendEvent(m_window, &event);
    QCOMPARE(m_window->speedCounter(), counter);
    QCOMPARE(m_window->form()->lb_speed->text(), QString::number(counter));
    // For example 60 - 31 = 29: the new level has reached the view and not just the label.
    QCOMPARE(m_window->mainView()->interval(), 60 - counter);
}

// A real wheel turned over the prompter, through the X server: the view passes it on to the
// window.
void TestMainWindow::wheelOverPrompter()
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        QSKIP("xdotool is needed to turn a real wheel");
    // Screen coordinates, because xdotool moves the real pointer and knows nothing of the widgets.
    const QPoint at = m_window->mainView()->mapToGlobal(m_window->mainView()->rect().center());
    // True only if the tool ended within five seconds with exit code 0. It blocks meanwhile, so
    // the wheel events are handled later, when a QTRY check runs the event loop.
    auto run = [&](const QStringList &args) {
        QProcess process;
        process.start(xdotool, args);
        return process.waitForFinished(5000) && process.exitCode() == 0;
    };
    QVERIFY(run({ QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()) }));
    // X11 reports wheel turns as button clicks: 4 is away from the user and 5 towards the user.
    QVERIFY(run({ QStringLiteral("click"), QStringLiteral("4") }));
    QTRY_COMPARE(m_window->speedCounter(), 31);
    QVERIFY(run(
        { QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("5") }));
    // Each click is an event of its own, so three of them count as three levels: 31 - 3 = 28. That
    // differs from one event with a large angle.
    QTRY_COMPARE(m_window->speedCounter(), 28);
    QCOMPARE(m_window->mainView()->interval(), 32);
}

// --- open ------------------------------------------------------------------------------------

void TestMainWindow::openThroughDialog_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("text file") << QStringLiteral("txt");
    QTest::addRow("word document") << QStringLiteral("docx");
}

void TestMainWindow::openThroughDialog()
{
    QFETCH(QString, kind);
    const QString marker = QStringLiteral("[roler_C]Opened through the dialog.");
    QString path;
    if (kind == QLatin1String("txt")) {
        path = writeScript(QStringLiteral("dialog.txt"), marker + QStringLiteral("\nMore text.\n"));
    } else {
        // The sentence is the one from openFromCommandLine(), because the document may have been
        // made there already.
        path = makeDocx(QStringLiteral("[roler_B]Opened from the command line, docx.\nSecond line.\n"));
        if (path.isEmpty())
            QSKIP("LibreOffice could not make a .docx");
    }

    bool listed = false;
    QString caption;
    // Has to be in place before the action is triggered: trigger() does not return until the modal
    // dialog has been answered.
    WhenShown<QFileDialog> answer([&](QFileDialog *dialog) {
        caption = dialog->windowTitle();
        dialog->setDirectory(m_dir.path());
        // The filter shows the scripts of the folder.
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        // Qt's dialog reads the folder in the background, so the rows appear after a while. The
        // loop lets events run and looks again for up to five seconds.
        QElapsedTimer clock;
        clock.start();
        while (list && !listed && clock.elapsed() < 5000) {
            QTest::qWait(50);
            // Read anew in each round, as the root may change while the dialog moves to the new
            // folder.
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                if (list->model()->index(row, 0, root).data().toString() == QFileInfo(path).fileName())
                    listed = true;
            }
        }
        // The name of the input field inside Qt's own dialog, which is why initTestCase() turns
        // native dialogs off.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    });
    m_window->form()->actionOpenfile->trigger();
    QVERIFY(answer.seen());
    QCOMPARE(caption, QStringLiteral("Open file"));
    QVERIFY(listed);
    QVERIFY(m_window->isScriptLoaded());
    // A text file must come back unchanged, tags and line ends included. For the .docx it is
    // enough that the sentence is there, since line ends may differ after the conversion.
    if (kind == QLatin1String("txt"))
        QCOMPARE(m_window->scriptText(), marker + QStringLiteral("\nMore text.\n"));
    else
        QVERIFY2(m_window->scriptText().contains(QStringLiteral("Opened from the command line, docx.")),
                 qPrintable(m_window->scriptText()));
    QCOMPARE(m_window->mainView()->position(), 0.0);
    // Both bars must have learned the new length, cut to a whole number.
    QCOMPARE(m_window->form()->verticalScrollBar_roll->maximum(), int(m_window->mainView()->maximum()));
    QCOMPARE(m_window->subScreenWindow()->scrollBar()->maximum(), int(m_window->mainView()->maximum()));
    // The markers are gone from what the prompter shows.
    const QString shown = m_window->mainView()->prompterScene()->textItem()->toPlainText();
    QVERIFY2(!shown.contains(QStringLiteral("[roler_")), qPrintable(shown));
}

void TestMainWindow::cancelledDialogIsSilent()
{
    openScript();
    middlePosition();
    sendKey(Qt::Key_Space);
    const QString script = m_window->scriptText();
    // Rejects a message box if one appears, so an unexpected box becomes a failed check and not a
    // test that hangs.
    WhenShown<QMessageBox> anyMessage([](QMessageBox *box) { box->reject(); });
    WhenShown<QFileDialog> answer([](QFileDialog *dialog) { dialog->reject(); });
    m_window->form()->actionOpenfile->trigger();
    QVERIFY(answer.seen());
    // Time for a message box that would be shown after the action has returned.
    QTest::qWait(100);
    QVERIFY(!anyMessage.seen());
    QCOMPARE(m_window->scriptText(), script);
    QVERIFY(m_window->mainView()->isRolling());
    // The text started at the middle and went on rolling behind the dialog, so it must be past the
    // half by now; a rewind would show as a small number.
    QVERIFY(m_window->mainView()->position() > m_window->mainView()->maximum() / 2);
}

void TestMainWindow::failedOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("contents");
    QTest::addRow("missing file") << QStringLiteral("missing.txt") << QByteArray();
    // The suffix is compared with its case, so .Txt is not taken for .txt although the content is
    // readable.
    QTest::addRow("mixed-case suffix refused")
        << QStringLiteral("script.Txt") << QByteArray("[roler_A]hello");
    QTest::addRow("no suffix") << QStringLiteral("script") << QByteArray("[roler_A]hello");
}

void TestMainWindow::failedOpen()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, contents);
    const QString path = m_dir.filePath(name);
    // Empty contents stand for the row where the file must not exist.
    if (!contents.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    openScript();
    middlePosition();
    const QString script = m_window->scriptText();
    const double position = m_window->mainView()->position();
    const double maximum = m_window->mainView()->maximum();

    QString title;
    QString text;
    WhenShown<QMessageBox> answer([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // Returns false once the message box has been closed, so title and text are filled in when the
    // checks run.
    QVERIFY(!m_window->openScriptFile(path));
    QVERIFY(answer.seen());
    QCOMPARE(title, QStringLiteral("Warning"));
    QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
    // The reason follows the name on a line of its own.
    QVERIFY2(text.section(QLatin1Char('\n'), 1).trimmed().size() > 5, qPrintable(text));

    // A failed open must leave the old script loaded with its place and its length, as if nothing
    // had been asked.
    QCOMPARE(m_window->scriptText(), script);
    QCOMPARE(m_window->mainView()->position(), position);
    QCOMPARE(m_window->mainView()->maximum(), maximum);
    QVERIFY(m_window->isScriptLoaded());
    QFile::remove(path);
}

void TestMainWindow::documentConversionKeepsScrolling()
{
    const QString docx
        = makeDocx(QStringLiteral("[roler_B]Opened from the command line, docx.\nSecond line.\n"));
    if (docx.isEmpty())
        QSKIP("LibreOffice could not make a .docx");
    openScript();
    sendKey(Qt::Key_Space);

    int moves = 0;
    bool progressShown = false;
    QString label;
    // The lambda refers to the local moves, while its context object outlives this function. That
    // is why the connection is cut by hand below.
    const QMetaObject::Connection counting
        = connect(m_window->mainView(), &RVView::sig_rollChange, this, [&](qreal) { ++moves; });
    WhenShown<QProgressDialog> progress([&](QProgressDialog *dialog) {
        progressShown = true;
        label = dialog->labelText();
        // Starts the count anew when the progress dialog is up, so that only movement during the
        // conversion counts.
        moves = 0;
        // The prompter keeps moving while LibreOffice works.
        QTest::qWait(200);
    });
    QVERIFY(m_window->openScriptFile(docx));
    disconnect(counting);
    QVERIFY(progressShown);
    QVERIFY(!label.isEmpty());
    QVERIFY2(moves > 2, qPrintable(QString::number(moves)));
    QVERIFY(m_window->scriptText().contains(QStringLiteral("Opened from the command line, docx.")));
    // Opening while scrolling goes on from the top of the new text.
    QVERIFY(m_window->mainView()->isRolling());
    // At about 33 pixels a second, 50 pixels are 1.5 s of scrolling: enough for the new text to
    // have moved on, but far from a place kept from the old one.
    QVERIFY(m_window->mainView()->position() < 50);
    // Looks at visible windows only, because a closed progress dialog may still exist for a while.
    // The lambda is called on the spot so that it can return from inside the loop.
    const bool stillShown = [] {
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            if (qobject_cast<QProgressDialog *>(widget) && widget->isVisible())
                return true;
        }
        return false;
    }();
    QVERIFY(!stillShown);
}

void TestMainWindow::cancelledConversionIsSilent()
{
    const QString docx
        = makeDocx(QStringLiteral("[roler_B]Opened from the command line, docx.\nSecond line.\n"));
    if (docx.isEmpty())
        QSKIP("LibreOffice could not make a .docx");
    openScript();
    middlePosition();
    const double position = m_window->mainView()->position();
    WhenShown<QMessageBox> anyMessage([](QMessageBox *box) { box->reject(); });
    WhenShown<QProgressDialog> progress([](QProgressDialog *dialog) {
        // Searching by type is enough, as the Cancel button is the dialog's push button.
        auto *cancel = dialog->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    // A cancelled conversion reports false just as a failure does; the difference is that no
    // message box follows.
    QVERIFY(!m_window->openScriptFile(docx));
    QVERIFY(progress.seen());
    QTest::qWait(100);
    QVERIFY(!anyMessage.seen());
    QCOMPARE(m_window->scriptText(), m_longScript);
    QCOMPARE(m_window->mainView()->position(), position);
}

// --- edit, display switches, application --------------------------------------------------------

void TestMainWindow::editModeRoundTrip()
{
    Ui::RVMainWindow *ui = m_window->form();
    openScript();
    middlePosition();
    // Started first, to show that entering the editor does not stop the text.
    sendKey(Qt::Key_Space);

    ui->actionEdit->trigger();
    QVERIFY(ui->actionEdit->isChecked());
    QCOMPARE(ui->stackedWidget->currentIndex(), 1);
    QVERIFY(m_window->scriptEditor()->isVisible());
    // The editor shows the script with its role tags, not the cleaned text the prompter displays.
    QCOMPARE(m_window->scriptEditor()->toPlainText(), m_longScript);
    // Editing goes on while the text scrolls underneath.
    QVERIFY(m_window->scrollTimer()->isActive());

    QPlainTextEdit *editor = m_window->scriptEditor();
    // Typed keys go in at the cursor, so it is moved to the start to make the beginning of the
    // result predictable.
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, QStringLiteral("[roler_D]Edited opening. "));
    const QString edited = editor->toPlainText();
    QVERIFY2(edited.startsWith(QStringLiteral("[roler_D]Edited opening. [roler_A]Line 0")),
             qPrintable(edited.left(80)));

    // The same action leaves the editor, and that is the moment the edited text becomes the
    // script: it is laid out again and rolls on from the top.
    ui->actionEdit->trigger();
    QVERIFY(!ui->actionEdit->isChecked());
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(m_window->scriptText(), edited);
    QVERIFY(m_window->mainView()->position() < 50);
    QVERIFY(m_window->mainView()->isRolling());
    QVERIFY(m_window->mainView()->prompterScene()->textItem()->toPlainText().contains(
        QStringLiteral("Edited opening.")));
    QCOMPARE(ui->verticalScrollBar_roll->maximum(), int(m_window->mainView()->maximum()));

    // Entering again shows the edited script, not the first one.
    ui->actionEdit->trigger();
    QCOMPARE(m_window->scriptEditor()->toPlainText(), edited);
    // Leaves the editor again, so the window is closed from the prompter page.
    ui->actionEdit->trigger();
}

void TestMainWindow::mainMirrorKeepsPosition()
{
    Ui::RVMainWindow *ui = m_window->form();
    openScript();
    // Paused between whole pixels, as a fast scroll leaves it.
    const double place = int(m_window->mainView()->maximum() / 3) + 0.7;
    // The fraction .7 is the telltale: a place that went through the whole-number bar, say 3000.7,
    // would come back as 3000.
    placeBetweenPixels(place, false);
    // Time for a late echo from the bar or for the full-screen resize, either of which could shift
    // the place before the mirror is tried.
    QTest::qWait(100);
    QCOMPARE(m_window->mainView()->position(), place);

    ui->actionMainMirror->trigger();
    QVERIFY(m_window->mainView()->mirror());
    QVERIFY(ui->btn_mainMirror->isChecked());
    QCOMPARE(m_window->mainView()->position(), place);
    // The bar shows the whole part while the view keeps the fraction.
    QCOMPARE(ui->verticalScrollBar_roll->value(), int(place));

    ui->actionMainMirror->trigger();
    QVERIFY(!m_window->mainView()->mirror());
    QCOMPARE(m_window->mainView()->position(), place);
}

void TestMainWindow::setScriptTextKeepsReadingPlace_data()
{
    QTest::addColumn<bool>("scrolling");
    QTest::addColumn<bool>("longer");
    QTest::addRow("paused, longer text") << false << true;
    QTest::addRow("scrolling, longer text") << true << true;
    // The new text is shorter than the distance already read, so the old place no longer exists in
    // it.
    QTest::addRow("paused, text ends before the place") << false << false;
}

void TestMainWindow::setScriptTextKeepsReadingPlace()
{
    QFETCH(bool, scrolling);
    QFETCH(bool, longer);
    Ui::RVMainWindow *ui = m_window->form();
    openScript();
    const double place = int(m_window->mainView()->maximum() / 2) + 0.6;
    placeBetweenPixels(place, scrolling);
    // The line is added at the end, so the text above the reading place keeps its layout and the
    // same pixel still shows the same words.
    const QString text = longer ? m_longScript + QStringLiteral("[roler_E]A new closing line.\n")
                                : QStringLiteral("[roler_E]Short.\n");
    // Read again just before the change, since in the scrolling row the text is in motion.
    const double before = m_window->mainView()->position();
    m_window->setScriptText(text);
    QCOMPARE(m_window->scriptText(), text);
    // The place is kept to the whole pixel: 2000.6 becomes 2000. If the new text ends before it,
    // reading starts over at 0.
    if (longer)
        QCOMPARE(m_window->mainView()->position(), double(int(before)));
    else
        QCOMPARE(m_window->mainView()->position(), 0.0);
    QCOMPARE(ui->verticalScrollBar_roll->maximum(), int(m_window->mainView()->maximum()));
    QCOMPARE(m_window->subScreenWindow()->scrollBar()->maximum(), int(m_window->mainView()->maximum()));
    QCOMPARE(m_window->mainView()->isRolling(), scrolling);
    QCOMPARE(m_window->scrollTimer()->isActive(), scrolling);
    QCOMPARE(ui->stackedWidget->currentIndex(), 0);
    // Moving past the restored place proves that the text really goes on, beyond the flags checked
    // above.
    if (scrolling)
        QTRY_VERIFY(m_window->mainView()->position() > double(int(before)));
}

void TestMainWindow::settingsCommand_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("OK keeps the reading place to the whole pixel") << QStringLiteral("btn_OK") << true;
    QTest::addRow("cancel changes nothing") << QStringLiteral("btn_cancel") << false;
}

void TestMainWindow::settingsCommand()
{
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    openScript();
    // The half pixel tells the two rows apart: OK lays the text out again and loses it, while
    // cancel must leave it as it was.
    const double place = int(m_window->mainView()->maximum() / 4) + 0.5;
    placeBetweenPixels(place, false);
    // Marks the backgrounds, so repainting them from the style shows.
    m_window->mainView()->setBackgroundBrush(Qt::red);
    // The sub-screen gets the same mark, as OK has to repaint both views.
    m_window->subScreenView()->setBackgroundBrush(Qt::red);

    WhenShown<RVConfigDialog> answer([&](RVConfigDialog *dialog) {
        auto *press = dialog->findChild<QPushButton *>(button);
        QVERIFY(press);
        QTest::mouseClick(press, Qt::LeftButton);
    });
    m_window->form()->actionConfig->trigger();
    QVERIFY(answer.seen());
    // The dialog is gone when the command ends.
    QVERIFY(m_window->findChildren<RVConfigDialog *>().isEmpty());

    // Read after the dialog has closed, so it is the colour in force once the command is done.
    const QColor background = StyleConfig::instance()->backgroundColor;
    if (accepted) {
        QCOMPARE(m_window->mainView()->position(), double(int(place)));
        QCOMPARE(m_window->mainView()->backgroundBrush(), QBrush(background, Qt::SolidPattern));
        QCOMPARE(m_window->subScreenView()->backgroundBrush(), QBrush(background, Qt::SolidPattern));
        QCOMPARE(m_window->form()->verticalScrollBar_roll->maximum(), int(m_window->mainView()->maximum()));
    } else {
        // With the fraction still there and the background still red, the text was neither laid
        // out again nor repainted from the style.
        QCOMPARE(m_window->mainView()->position(), place);
        QCOMPARE(m_window->mainView()->backgroundBrush().color(), QColor(Qt::red));
    }
}

// A script opened before the window reached its size, as `rolvane FILE` at start-up does, is
// laid out again at the view's width.
void TestMainWindow::textFollowsViewWidth()
{
    openScript();
    const double share = 0.5;
    const double before = m_window->mainView()->prompterScene()->contentHeight();
    // Half the content height as the place, cut to a whole pixel so that the next check can be
    // exact.
    m_window->mainView()->setPosition(double(int(before * share)));
    QCOMPARE(m_window->mainView()->position(), double(int(before * share)));
    const RVGraphicsTextItem *item = m_window->mainView()->prompterScene()->textItem();
    QCOMPARE(item->textWidth(), m_window->mainView()->textWidth());
    // A new item may take the old one's place in memory: the scene counts its items.
    const quint64 generation = m_window->mainView()->prompterScene()->generation();

    m_window->showNormal();
    m_window->resize(900, 700);
    // Resizing is asynchronous: the view narrows first and the new layout follows, so each is
    // waited for.
    QTRY_VERIFY(m_window->mainView()->width() < 900);
    QTRY_VERIFY(m_window->mainView()->prompterScene()->generation() != generation);
    // Fetched again, because the new layout may have replaced the item and the old pointer would
    // then be invalid.
    item = m_window->mainView()->prompterScene()->textItem();
    QCOMPARE(item->textWidth(), m_window->mainView()->textWidth());
    // Narrower lines: a longer text, read at the same share.
    const double content = m_window->mainView()->prompterScene()->contentHeight();
    QVERIFY(content > before);
    // Lines break elsewhere at the new width, so the share of the text can only be kept
    // approximately, here to within 2 percent.
    QVERIFY2(qAbs(m_window->mainView()->position() / content - share) < 0.02,
             qPrintable(QStringLiteral("%1 of %2, maximum %3")
                            .arg(m_window->mainView()->position())
                            .arg(content)
                            .arg(m_window->mainView()->maximum())));
    QCOMPARE(m_window->form()->verticalScrollBar_roll->maximum(), int(content));
    QCOMPARE(m_window->form()->verticalScrollBar_roll->value(), int(m_window->mainView()->position()));
}

void TestMainWindow::leadLineSwitches()
{
    Ui::RVMainWindow *ui = m_window->form();
    ui->actionMainLeadLine->trigger();
    // The two lead lines have separate switches; turning one on or off must not touch the other.
    QVERIFY(m_window->mainView()->leadLineVisible());
    QVERIFY(!m_window->subScreenView()->leadLineVisible());
    ui->actionSubLeader->trigger();
    QVERIFY(m_window->subScreenView()->leadLineVisible());
    ui->actionMainLeadLine->trigger();
    QVERIFY(!m_window->mainView()->leadLineVisible());
    // The sub-screen mirror cannot be switched off.
    ui->actionSubMirror->trigger();
    QVERIFY(ui->actionSubMirror->isChecked());
    // The sub-screen is on from start-up, so the first trigger hides its window and the second
    // brings it back.
    ui->actionSubEnable->trigger();
    QVERIFY(!m_window->subScreenWindow()->isVisible());
    ui->actionSubEnable->trigger();
    QVERIFY(m_window->subScreenWindow()->isVisible());
}

void TestMainWindow::toolPanelSwitch()
{
    Ui::RVMainWindow *ui = m_window->form();
    // The action is a toggle and the panel starts hidden, so the first trigger shows it.
    ui->actionTool->trigger();
    QVERIFY(ui->wgt_tool->isVisible());
    QVERIFY(ui->btn_pageUp->isVisible());
    ui->actionTool->trigger();
    QVERIFY(!ui->wgt_tool->isVisible());
}

// Stands in for the desktop: it records the addresses the program asks to have opened. It is
// declared outside the test because moc cannot handle a class inside a function.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Called by its name through the meta-object system, so it must stay a slot with this name and
    // a single QUrl argument.
    void open(const QUrl &url) { urls << url; }
};

void TestMainWindow::helpOpensDocument()
{
    UrlCatcher catcher;
    // From here on file addresses go to catcher and not to the user's desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QString doc = QCoreApplication::applicationDirPath() + QStringLiteral("/doc");
    QVERIFY(QFile::exists(doc + QStringLiteral("/help.html")));

    // The help shows in a window of the program's own, so no browser is needed.
    m_window->form()->actionHelp->trigger();
    // The HTML help must not go through the desktop at all.
    QVERIFY(catcher.urls.isEmpty());
    QTextBrowser *help = m_window->helpWindow();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(help->source(), QUrl::fromLocalFile(doc + QStringLiteral("/help.html")));
    QCOMPARE(help->windowTitle(), QStringLiteral("Rolvane help"));
    help->close();

    // A compiled help file, where one lies beside the program, comes first.
    const QString chm = doc + QStringLiteral("/help.chm");
    // Remembers whether the file is the test's own, so that a help.chm already lying there is
    // neither overwritten nor deleted.
    const bool made = !QFile::exists(chm);
    if (made) {
        QFile file(chm);
        // An empty file is enough, since the catcher takes the address and nothing reads the
        // content.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_window->form()->actionHelp->trigger();
    if (made)
        QFile::remove(chm);
    // Undone before the last checks, which may end the function: the handler holds a pointer to
    // the local catcher and must not outlive it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Exactly one address: the catcher saw nothing for the HTML help and one call for the compiled
    // file.
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.at(0), QUrl::fromLocalFile(chm));
}

// Supplies main() with a QApplication. The .moc file is included after it because the classes with
// Q_OBJECT are defined in this source and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
