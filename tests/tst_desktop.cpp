/*
 * Drives the main window through its menus, keys and dialogs and checks titles, windows and
 * config.ini. The TestDesktop tests share one window, opened on a config file in a temporary
 * directory, and one StyleConfig, so what a test leaves behind is what the next one finds. Checks
 * that need a fresh StyleConfig run a ChildRun function in a second process of this same program,
 * which main() picks by an environment variable. The remembered language is also checked on a copy
 * of the real program, whose window titles are read with xdotool.
 */
#include "rvconfigdialog.h"
#include "rvmainwindow.h"
#include "rvsubview.h"
#include "scriptdocument.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"

#include "modaldialogs.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The first minutes of a new user: menu shortcuts, titles and icon, the help window, and what
// the program remembers across a restart (the interface language, the role colours).
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the test slots in the order of declaration, and the order matters:
    // startupWritesNoLanguage needs a config file no language was written to,
    // openDialogStartsAtSamples needs a window without a script, and titlesAndIcon expects the
    // sample that test opened.
    void initTestCase();
    void cleanupTestCase();

    void startupWritesNoLanguage();
    void openDialogStartsAtSamples();
    void shortcutsOpen_data();
    void shortcutsOpen();
    void fullScreenKey();
    void shortcutsLeaveKeyTableAlone();
    void titlesAndIcon();
    void helpInInterfaceLanguage_data();
    void helpInInterfaceLanguage();
    void languageRemembered();
    void languageAfterRestart_data();
    void languageAfterRestart();
    void freshStartRoleColours();
    void roleColoursAfterRestart();
    void peerFileKeepsRoleColours();

private:
    // Made in initTestCase() and deleted in cleanupTestCase().
    RVMainWindow *m_window = nullptr;
    // Removes the directory with the config files in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_config;
};

namespace {

// Its presence makes the program run ChildRun instead of TestDesktop; its value is the path of the
// config file to start on.
const char *childVariable = "ROLVANE_DESKTOP_CHILD";

QString samplePath()
{
    return QStringLiteral(ROLVANE_SOURCE_DIR "/examples/sample.txt");
}

bool oneMonitor()
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The division is between whole numbers: 1920 by 1080 gives 1 and counts as one monitor, two
    // of them side by side give 3840 / 1080 = 3.
    return desktop.width() / desktop.height() < 2;
}

// Builds the main window as the program's start-up does, with the language config.ini names.
RVMainWindow *startWindow(const QString &configPath)
{
    // StyleConfig is shared by the whole process, so the path and the default colours are put in
    // place before the window is made.
    StyleConfig::instance()->configPath = configPath;
    StyleConfig::instance()->roleColors = StyleConfig::defaultRoleColors();
    auto *window = new RVMainWindow;
    window->showMaximized();
    // Armed ahead of the message box, which would otherwise hold up the test in its own event
    // loop. If no box comes, the watcher ends at its deadline.
    if (oneMonitor())
        onNextModal<QMessageBox>([](QMessageBox *box) { box->button(QMessageBox::Ok)->click(); });
    window->initLanguage(window->rememberedLanguage());
    return window;
}

// The distinct span colours of a rich text.
QStringList spanColours(const QString &richText)
{
    QStringList colours;
    // Matches the exact spelling of the style attribute and captures only the colour, such as
    // "rgb(12, 200, 34)". A change in how the rich text writes its spans has to be followed here.
    const QRegularExpression span(QStringLiteral("<span style=\"color:(rgb\\([0-9, ]+\\));\">"));
    for (auto it = span.globalMatch(richText); it.hasNext();) {
        const QString colour = it.next().captured(1);
        if (!colours.contains(colour))
            colours << colour;
    }
    return colours;
}

// Runs one function of this program in a child process: a restart with the config file given.
bool runChild(const QString &function, const QString &configPath)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child inherits the whole environment, display settings included, plus the variable that
    // turns it into a ChildRun.
    environment.insert(QLatin1String(childVariable), configPath);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Qt Test takes a function name as argument and runs that one alone.
    child.start(QCoreApplication::applicationFilePath(), { function });
    const bool finished = child.waitForFinished(120000);
    const QByteArray output = child.readAll();
    // The PASS line is asked for as well as exit code 0, since a skipped test also ends with 0.
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains("PASS   : ChildRun::" + function.toLatin1() + "()");
    // The child's output goes into this test's log, as the reason of the failure stands only
    // there.
    if (!passed)
        qWarning("%s", output.constData());
    return passed;
}

QString windowNameOf(const QString &id)
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), id });
    // If xdotool does not start or prints nothing, the name comes out empty and matches no
    // expected title.
    name.waitForFinished(5000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

QStringList windowNamesOf(qint64 pid)
{
    QProcess search;
    // Prints the ids of the visible windows of the process, one per line; each id is then asked
    // for its name.
    search.start(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(pid) });
    search.waitForFinished(5000);
    QStringList names;
    for (const QString &id :
         QString::fromLatin1(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names << windowNameOf(id);
    return names;
}

} // namespace

void TestDesktop::initTestCase()
{
    // Test mode points the standard writable locations at separate folders, away from the user's
    // own settings.
    QStandardPaths::setTestModeEnabled(true);
    // The tests reach into QFileDialog and QColorDialog for their child widgets, which native
    // dialogs do not offer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QVERIFY(m_dir.isValid());
    m_config = m_dir.filePath(QStringLiteral("config.ini"));
    m_window = startWindow(m_config);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The window manager may maximize the window some time after it is shown, so the state is
    // polled.
    QTRY_VERIFY(m_window->isMaximized());
}

void TestDesktop::cleanupTestCase()
{
    delete m_window;
}

// Start-up applies the remembered language by calling its handler: nothing is written, so a
// file that lacks the key keeps lacking it (and the next start is Japanese again).
void TestDesktop::startupWritesNoLanguage()
{
    const QSettings settings(m_config, QSettings::IniFormat);
    QVERIFY(!settings.contains(QStringLiteral("interface/language")));
    QCOMPARE(m_window->languageName(), QStringLiteral("ja"));
    // The languages go by number here: 1 is zh_CN, 2 is en and 3 is ja, which also stands for a
    // missing key.
    QCOMPARE(m_window->rememberedLanguage(), 3);
}

// A new user's first Open shows the sample scripts, beside the program or installed.
void TestDesktop::openDialogStartsAtSamples()
{
    QVERIFY(!m_window->isScriptLoaded());
    // Shared with the handler, because the watcher may outlive this function when no dialog
    // appears.
    auto folder = std::make_shared<QString>();
    onNextModal<QFileDialog>([folder](QFileDialog *dialog) {
        *folder = dialog->directory().absolutePath();
        // This is the object name Qt gives the name field in its own file dialog.
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setText(QStringLiteral("sample.txt"));
        // Return accepts the dialog, which ends its event loop and lets trigger() come back.
        QTest::keyClick(name, Qt::Key_Return);
    });
    m_window->form()->actionOpenfile->trigger();
    // Compared without a retry: the dialog has been handled by the time trigger() returns.
    QCOMPARE(*folder,
             QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/examples")).absolutePath());
    QVERIFY(m_window->isScriptLoaded());
    QCOMPARE(m_window->scriptText().left(9), QStringLiteral("[roler_A]"));
}

void TestDesktop::shortcutsOpen_data()
{
    // Key and modifiers travel as int and are cast back where the key is clicked.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("opens");
    QTest::addRow("Ctrl+O opens a script")
        << int(Qt::Key_O) << int(Qt::ControlModifier) << QStringLiteral("file dialog");
    QTest::addRow("Ctrl+, opens the settings")
        << int(Qt::Key_Comma) << int(Qt::ControlModifier) << QStringLiteral("settings");
    QTest::addRow("F1 shows the help") << int(Qt::Key_F1) << int(Qt::NoModifier) << QStringLiteral("help");
}

void TestDesktop::shortcutsOpen()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, opens);

    // Shortcuts act only in the active window, so the key must not be sent before the window is
    // active.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    auto seen = std::make_shared<bool>(false);
    // The handler has to be armed before the key click, since the click may not return until the
    // dialog closes. The help needs none: it is an ordinary window the test can look at
    // afterwards.
    if (opens == QLatin1String("file dialog")) {
        onNextModal<QFileDialog>([seen](QFileDialog *dialog) {
            *seen = true;
            dialog->reject();
        });
    } else if (opens == QLatin1String("settings")) {
        onNextModal<RVConfigDialog>([seen](RVConfigDialog *dialog) {
            *seen = true;
            dialog->reject();
        });
    }
    QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (opens == QLatin1String("help")) {
        QVERIFY(m_window->helpWindow());
        QTRY_VERIFY(m_window->helpWindow()->isVisible());
        m_window->helpWindow()->close();
        // Waits until the main window has let go of the closed help, so that later tests start
        // without one.
        QTRY_VERIFY(!m_window->helpWindow());
    } else {
        QTRY_VERIFY(*seen);
    }
}

// F11 switches full screen on, and off again from full screen, where the menu bar is hidden.
void TestDesktop::fullScreenKey()
{
    QVERIFY(!m_window->isFullScreen());
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_F11);
    QTRY_VERIFY(m_window->isFullScreen());
    QVERIFY(!m_window->form()->menuBar->isVisible());
    QVERIFY(!m_window->scrollTimer()->isActive()); // full screen only, no scrolling

    QTest::keyClick(m_window, Qt::Key_F11);
    QTRY_VERIFY(!m_window->isFullScreen());
    QTRY_VERIFY(m_window->isMaximized());
    QVERIFY(m_window->form()->menuBar->isVisible());
}

// The prompter's keys act whatever modifier is held, so a shortcut on one of them would take
// it away from the prompter.
void TestDesktop::shortcutsLeaveKeyTableAlone()
{
    const QList<int> prompterKeys { Qt::Key_Plus, Qt::Key_Minus, Qt::Key_PageUp, Qt::Key_PageDown,
                                    Qt::Key_Home, Qt::Key_End,   Qt::Key_Escape, Qt::Key_D,
                                    Qt::Key_F,    Qt::Key_Space, Qt::Key_Return };
    // Counts the sequences looked at; without it the test would also pass if no action had a
    // shortcut.
    int withShortcut = 0;
    for (QAction *action : m_window->findChildren<QAction *>()) {
        for (const QKeySequence &sequence : action->shortcuts()) {
            ++withShortcut;
            for (int i = 0; i < sequence.count(); ++i) {
                // Only the key is compared, without its modifiers, so Ctrl+D would fail here just
                // as D would.
                const int key = sequence[i].key();
                QVERIFY2(!prompterKeys.contains(key),
                         qPrintable(action->objectName() + QLatin1Char(' ') + sequence.toString()));
            }
        }
    }
    // Counts key sequences, not actions, over the whole window; a shortcut added or removed
    // changes this number.
    QCOMPARE(withShortcut, 5);

    // And the prompter still gets them: Space starts scrolling, Escape stops it.
    QTest::keyClick(m_window, Qt::Key_Space, Qt::ControlModifier);
    QTRY_VERIFY(m_window->scrollTimer()->isActive());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!m_window->scrollTimer()->isActive());
    // Later tests expect the window maximized again, not in full screen.
    QTRY_VERIFY(m_window->isMaximized());
}

void TestDesktop::titlesAndIcon()
{
    // The main window's title is the same in all three languages, while the presenter window's
    // title is translated. The script name comes from the sample opened by
    // openDialogStartsAtSamples.
    m_window->form()->actionJapanese->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral(u"sample.txt — Rolvane 1.2"));
    QCOMPARE(m_window->subScreenWindow()->windowTitle(), QStringLiteral(u"Rolvane サブ画面"));
    m_window->form()->actionEnglish->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral(u"sample.txt — Rolvane 1.2"));
    QCOMPARE(m_window->subScreenWindow()->windowTitle(), QStringLiteral(u"Rolvane — presenter screen"));
    m_window->form()->actionChinese->trigger();
    QCOMPARE(m_window->subScreenWindow()->windowTitle(), QStringLiteral(u"Rolvane 副屏"));

    for (QWidget *window :
         { static_cast<QWidget *>(m_window), static_cast<QWidget *>(m_window->subScreenWindow()) }) {
        // QIcon hands out a smaller pixmap rather than scale one up, so the size check shows that
        // the icon really has 48 pixels to give.
        const QPixmap icon = window->windowIcon().pixmap(48, 48);
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(48, 48));
    }

    // A second script takes the first one's place in the title; the titles do not pile up.
    m_window->form()->actionEnglish->trigger();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile second(dir.filePath(QStringLiteral("second.txt")));
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write("The second script.\n");
    // Closed first, so that the text is on disk when the window reads the file.
    second.close();
    QVERIFY(m_window->openScriptFile(second.fileName()));
    QCOMPARE(m_window->windowTitle(), QStringLiteral(u"second.txt — Rolvane 1.2"));
    // Changing the language sets the title again, which must keep the second script's name.
    m_window->form()->actionJapanese->trigger();
    QCOMPARE(m_window->windowTitle(), QStringLiteral(u"second.txt — Rolvane 1.2"));
}

void TestDesktop::helpInInterfaceLanguage_data()
{
    // The first column is the action's object name, by which the test finds the menu entry.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addRow("Japanese") << QStringLiteral("actionJapanese") << QStringLiteral("help.ja.html")
                              << QStringLiteral(u"Rolvane ヘルプ");
    QTest::addRow("Chinese") << QStringLiteral("actionChinese") << QStringLiteral("help.zh_CN.html")
                             << QStringLiteral(u"Rolvane 帮助");
    QTest::addRow("English") << QStringLiteral("actionEnglish") << QStringLiteral("help.html")
                             << QStringLiteral("Rolvane help");
}

void TestDesktop::helpInInterfaceLanguage()
{
    QFETCH(QString, action);
    QFETCH(QString, file);
    QFETCH(QString, title);
    m_window->findChild<QAction *>(action)->trigger();
    m_window->form()->actionHelp->trigger();
    QTextBrowser *help = m_window->helpWindow();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QCOMPARE(QFileInfo(help->source().toLocalFile()).fileName(), file);
    QCOMPARE(help->windowTitle(), title);
    QVERIFY(help->toPlainText().contains(QLatin1String("2404")));
    // In front of the main window, which stays on top of ordinary windows.
    QVERIFY(help->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Beside the main window's menus, not over them.
    const QWidget *menus = m_window->form()->menuBar;
    // Mapped to screen coordinates, as the help window's frame geometry is given in those.
    const int menusBottom = menus->mapToGlobal(QPoint(0, menus->height())).y();
    // Retried, because the window may reach its final place only after it is first exposed.
    QTRY_VERIFY2(
        help->frameGeometry().top() >= menusBottom,
        qPrintable(
            QStringLiteral("help at %1, menus end at %2").arg(help->frameGeometry().top()).arg(menusBottom)));
    help->close();
    QTRY_VERIFY(!m_window->helpWindow());
    // Back to Japanese, the language the window started with, for the tests that follow.
    m_window->form()->actionJapanese->trigger();
}

// The operator's choice is written at once, under a key of its own.
void TestDesktop::languageRemembered()
{
    const QString key = QStringLiteral("interface/language");
    // Each choice is checked twice: as the code in the file and as the number rememberedLanguage()
    // makes of it, en with 2, zh_CN with 1 and ja with 3.
    m_window->form()->actionEnglish->trigger();
    QCOMPARE(QSettings(m_config, QSettings::IniFormat).value(key).toString(), QStringLiteral("en"));
    QCOMPARE(m_window->rememberedLanguage(), 2);
    m_window->form()->actionChinese->trigger();
    QCOMPARE(QSettings(m_config, QSettings::IniFormat).value(key).toString(), QStringLiteral("zh_CN"));
    QCOMPARE(m_window->rememberedLanguage(), 1);
    m_window->form()->actionJapanese->trigger();
    QCOMPARE(QSettings(m_config, QSettings::IniFormat).value(key).toString(), QStringLiteral("ja"));
    QCOMPARE(m_window->rememberedLanguage(), 3);
    // The style keys are untouched by it.
    QCOMPARE(QSettings(m_config, QSettings::IniFormat).value(QStringLiteral("style/fontSize")).toInt(), 72);
}

void TestDesktop::languageAfterRestart_data()
{
    // An empty language means that no [interface] section is written at all.
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QString>("presenterTitle");
    QTest::addRow("English remembered") << QByteArray("en") << QStringLiteral(u"Rolvane — presenter screen");
    QTest::addRow("Chinese remembered") << QByteArray("zh_CN") << QStringLiteral(u"Rolvane 副屏");
    QTest::addRow("no key: Japanese") << QByteArray() << QStringLiteral(u"Rolvane サブ画面");
}

// The real program, copied with its translations into a folder of its own, started afresh on
// a config.ini that names the language (or does not).
void TestDesktop::languageAfterRestart()
{
    QFETCH(QByteArray, language);
    QFETCH(QString, presenterTitle);
    if (oneMonitor())
        QSKIP("the presenter's window opens on two monitors only");

    QTemporaryDir folder;
    // The copy gets its config.ini and translations beside it, so the folder of the built program
    // is left alone.
    const QString program = folder.filePath(QStringLiteral("rolvane"));
    QVERIFY(QFile::copy(QStringLiteral(ROLVANE_PROGRAM), program));
    // Makes sure that the owner may run the copy.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("i18n"))));
    const QString i18n = QStringLiteral(ROLVANE_PROGRAM_DIR "/i18n/");
    for (const QString &name : QDir(i18n).entryList({ QStringLiteral("*.qm") }))
        QVERIFY(QFile::copy(i18n + name, folder.filePath(QStringLiteral("i18n/") + name)));
    {
        // The block ends before the program starts, which closes the file and writes out its text.
        QFile config(folder.filePath(QStringLiteral("config.ini")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[style]\nfontSize=72\n");
        if (!language.isEmpty())
            config.write("\n[interface]\nlanguage=" + language + "\n");
    }

    QProcess rolvane;
    rolvane.start(program, {});
    QVERIFY(rolvane.waitForStarted());
    // Also runs when a check below leaves the function early. Being declared after the process and
    // the folder, the guard goes first: the program is stopped before its folder is removed.
    auto stop = qScopeGuard([&rolvane] {
        rolvane.kill();
        rolvane.waitForFinished();
    });
    QElapsedTimer waited;
    waited.start();
    QStringList names;
    // Looks every 200 milliseconds for up to 20 seconds, since the window appears some time after
    // the process has started. The check after the loop lists the names last seen.
    while (!names.contains(presenterTitle) && waited.elapsed() < 20000) {
        QTest::qWait(200);
        names = windowNamesOf(rolvane.processId());
    }
    QVERIFY2(names.contains(presenterTitle), qPrintable(names.join(QLatin1String(", "))));
}

// Five roles, five colours: the sample script's speakers can be told apart on a fresh start.
void TestDesktop::freshStartRoleColours()
{
    // StyleConfig in this process has already been used by the shared window, so a fresh start
    // needs a process of its own.
    QVERIFY(runChild(QStringLiteral("freshStart"), m_dir.filePath(QStringLiteral("fresh.ini"))));
}

// A colour chosen in the settings dialog is in config.ini and back after a restart.
void TestDesktop::roleColoursAfterRestart()
{
    // restartWithChosenColour() repeats these numbers, and the two have to change together.
    const QColor chosen(12, 200, 34);
    onNextModal<RVConfigDialog>([chosen](RVConfigDialog *dialog) {
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        // Row 1 is the second role, which the check below expects to be "[roler_B]"; column 1
        // holds its colour button.
        auto *button = qobject_cast<QToolButton *>(table->cellWidget(1, 1));
        // Armed inside the first handler and before the click, because the chooser opens on top of
        // the settings dialog and runs its own event loop. Once it is accepted, the click returns
        // and OK can be pressed.
        onNextModal<QColorDialog>([chosen](QColorDialog *chooser) {
            chooser->setCurrentColor(chosen);
            chooser->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
    });
    m_window->form()->actionConfig->trigger();
    QCOMPARE(StyleConfig::instance()->roleColors.value(QStringLiteral("[roler_B]")), chosen);

    const QString restart = m_dir.filePath(QStringLiteral("restart.ini"));
    // QFile::copy() refuses to overwrite, so an existing file has to go first.
    QFile::remove(restart);
    // The child works on a copy, so nothing it writes reaches the config file of the shared
    // window.
    QVERIFY(QFile::copy(m_config, restart));
    QVERIFY(runChild(QStringLiteral("restartWithChosenColour"), restart));
}

// A peer of the remote control that sends only the five style keys changes no role colour;
// one that sends role colours sets them.
void TestDesktop::peerFileKeepsRoleColours()
{
    StyleConfig *style = StyleConfig::instance();
    const QMap<QString, QColor> before = style->roleColors;
    // Puts the role colours back on every way out, a failed comparison included, as StyleConfig is
    // shared by the process.
    auto restore = qScopeGuard([&] { style->roleColors = before; });
    const QString peer = m_dir.filePath(QStringLiteral("peer.ini"));
    {
        QFile file(peer);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[style]\nalignment=1\nbackgroundColor=\"rgb(0, 0, 0)\"\nfontSize=40\nlineHeight=100\n");
    }
    style->reloadStyle(peer);
    QCOMPARE(style->roleColors, before);
    {
        // Appended, so the file now holds the style keys and a [roles] section in the numbered
        // array layout of QSettings, with size giving the number of entries.
        QFile file(peer);
        QVERIFY(file.open(QIODevice::Append));
        file.write("[roles]\n1\\marker=[host]\n1\\color=\"rgb(1, 2, 3)\"\nsize=1\n");
    }
    style->reloadStyle(peer);
    // The roles received replace the whole map: "[host]" is the only one left.
    QCOMPARE(style->roleColors, (QMap<QString, QColor> { { QStringLiteral("[host]"), QColor(1, 2, 3) } }));

    // A size far beyond the entries the file holds is not walked through (it would take hours).
    {
        QFile file(peer);
        // Opened without Append, which empties the file: neither the style keys nor "[host]" are
        // in it any more.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[roles]\n1\\marker=[guest]\n1\\color=\"rgb(4, 5, 6)\"\nsize=2000000000\n");
    }
    style->reloadStyle(peer);
    QCOMPARE(style->roleColors, (QMap<QString, QColor> { { QStringLiteral("[guest]"), QColor(4, 5, 6) } }));
}

// Run in a child process by TestDesktop: a fresh start of the window on the config file given.
class ChildRun : public QObject
{
    Q_OBJECT

private slots:
    void freshStart()
    {
        const QString config = qEnvironmentVariable(childVariable);
        // A missing file is what a new user starts with, so one left at this path is removed.
        QFile::remove(config);
        std::unique_ptr<RVMainWindow> window(startWindow(config));
        QVERIFY(window->openScriptFile(samplePath()));
        ScriptDocument document;
        QVERIFY(document.load(samplePath()));
        // Counts the distinct colours in the rendered sample; five here and five roles below mean
        // that no two speakers look alike.
        QCOMPARE(spanColours(document.buildRichText()).size(), 5);
        QCOMPARE(StyleConfig::instance()->roleColors.size(), 5);
    }

    void restartWithChosenColour()
    {
        // startWindow() first sets the default colours, so the chosen one has to come out of the
        // config file.
        std::unique_ptr<RVMainWindow> window(startWindow(qEnvironmentVariable(childVariable)));
        QCOMPARE(StyleConfig::instance()->roleColors.value(QStringLiteral("[roler_B]")), QColor(12, 200, 34));
        ScriptDocument document;
        QVERIFY(document.load(samplePath()));
        // Checks the rendered script too: the colour must reach the text and not just the
        // settings.
        QVERIFY(spanColours(document.buildRichText()).contains(QStringLiteral("rgb(12, 200, 34)")));
    }
};

// The same program serves as test and as restarted child. The child runs only ChildRun, which
// starts no further process, and the arguments passed on carry the name of the function to run.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    if (qEnvironmentVariableIsSet(childVariable)) {
        ChildRun child;
        return QTest::qExec(&child, argc, argv);
    }
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktop.moc"
