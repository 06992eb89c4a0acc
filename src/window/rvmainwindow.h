#pragma once

#include "rvremotecontrols.h"
#include "rvremotetarget.h"
#include "rvshow.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTextBrowser>
#include <QTimer>

#include <optional>

class DocumentConverter;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QProgressDialog;
class QTranslator;
class RVLayoutJob;
class RVMotion;
class RVServer;
class RVShowControl;
class RVSubView;
class RVView;
class RVVoiceFollower;
class RVWebRemote;
class ScriptDocument;
class ScriptLoadJob;
namespace Ui {
class RVMainWindow;
}

// The operator's window: the prompter page with the main view and its position scroll bar,
// the edit page, the tool and console panels. It builds the show and the pieces that drive
// and show it, hands them to each other and lays out the widgets: menus, tool bar, keys,
// wheel and clicks become commands of the show, and every screen and check mark follows it.
class RVMainWindow : public QMainWindow, public RVRemoteTarget, public RVRemoteControls
{
    Q_OBJECT

public:
    explicit RVMainWindow(QWidget *parent = nullptr);
    ~RVMainWindow() override;

    /// Carries out a command from the operator's window, its keys, the phone page or show
    /// control, as the show's own.
    void runCommand(RVCommand command, RVShow::Source source = RVShow::Source::Operator);

    void startScrolling();
    void togglePlayback();
    void reverseDirection();
    void leaveFullScreen();
    /// Back to the maximized window with menus, scrolling on at the same place.
    void leaveFullScreenKeepingPlace();

    QString scriptText() const override;
    /// Replaces the script and shows it at the old reading place (from the top when the new
    /// text ends before it).
    void setScriptText(const QString &text, RVShow::Source source = RVShow::Source::Operator);

    /// Scripts of at least this many characters are laid out on a worker thread while the one
    /// on screen stays; shorter ones are shown at once.
    static inline qsizetype backgroundLayoutChars = 32 * 1024;
    /// How long a layout runs before the status bar shows its progress and Cancel.
    static inline int layoutProgressDelayMs = 1000;
    /// True while a script is being laid out on the worker thread.
    bool layoutPending() const { return m_layoutJob != nullptr; }
    /// Stops laying out the script that is not shown yet: the script on screen stays, with its
    /// text, and an edit goes back to the editor.
    void cancelLayout();

    // RVRemoteTarget
    QString configText() const override;
    void replaceConfigAndScript(const QString &newConfig, const QString &newScript,
                                const QString &peer) override;

    /// Opens a script file as the open command does; false (after a warning naming the file
    /// and the reason) when it cannot be loaded, and silently when the operator cancelled a
    /// document conversion. A .doc/.docx conversion shows a progress dialog with Cancel while
    /// the prompter keeps scrolling.
    bool openScriptFile(const QString &path);

    /// The language start-up: 1 Simplified Chinese, 2 source texts, 3 Japanese.
    void initLanguage(int code);
    /// Retranslates the form and puts the current speed back into the speed label.
    void retranslate();
    /// The language code of initLanguage that config.ini remembers; Japanese without one.
    int rememberedLanguage() const;
    /// "ja", "zh_CN" or "en": the language of the checked Language entry.
    QString languageName() const;

    /// Shows the help in Rolvane's own window, in the interface language where a translated
    /// help exists; works without any browser.
    void showHelp();
    QTextBrowser *helpWindow() const { return m_help; }
    /// Moves a window of the main window's (help, show control) beside its menus, not over them.
    void placeBeside(QWidget *window) const;
    QAction *fullScreenAction() const { return m_actionFullScreen; }

    void keyPressEvent(QKeyEvent *event) override;
    /// A key pressed while the prompter scene has the focus.
    void prompterKeyPress(QKeyEvent *event);
    /// A mouse button pressed on the prompter scene.
    void prompterMousePress(Qt::MouseButton button);

    // RVRemoteControls: the remote page's commands are the show's.
    RVRemoteState remoteState() const override;
    void runRemoteCommand(RVCommand command) override;
    bool hasRemoteCommand(RVCommand command) const override;

    Ui::RVMainWindow *form() const { return ui; }
    RVSubView *subScreenWindow() const { return subWindow; }
    RVShow *showCore() const { return m_core; }
    RVMotion *motion() const { return m_motion; }
    bool isScriptLoaded() const { return m_core->isLoaded(); }
    bool isEscapedFullScreen() const { return escapedFullScreen; }
    int speedCounter() const { return m_core->speedNumber(); }
    QPlainTextEdit *scriptEditor() const { return editor; }
    QTimer *scrollTimer();
    RVServer *remoteServer() const { return server; }
    RVView *mainView() const { return m_mainView; }
    RVView *subScreenView() const { return m_subScreenView; }
    RVShowControl *showControl() const { return m_show; }
    void refreshScrollRanges() { setScrollRanges(); }
    RVVoiceFollower *voiceFollower() const { return m_follower; }
    /// Follow mode listens to this WAV file instead of the microphone.
    void setFollowRecording(const QString &path);
    RVWebRemote *webRemote() const { return m_webRemote; }

protected:
    void wheelEvent(QWheelEvent *event) override;

private slots:
    void slot_changeRollProess(qreal length);
    void on_actionOpenfile_triggered();
    void on_actionUpspeed_triggered();
    void on_actionDownspeed_triggered();
    void on_actionStop_triggered();
    void on_actionPause_triggered();
    void on_btn_playAndPause_clicked();
    void on_actionReset_triggered();
    void on_actionPlay_triggered();
    void on_actionMainMirror_toggled(bool checked);
    void on_actionMainLeadLine_toggled(bool checked);
    void on_actionSubEnable_toggled(bool checked);
    void on_actionSubMirror_toggled(bool checked);
    void on_actionSubLeader_toggled(bool checked);
    void on_actionConfig_triggered();
    void on_actionTool_toggled(bool checked);
    void on_actionQuit_triggered();
    void on_actionPageUp_triggered();
    void on_actionPageDown_triggered();
    void on_actionHome_triggered();
    void on_actionEnd_triggered();
    void on_actionEdit_triggered(bool checked);
    void on_actionAbout_triggered();
    void on_actionEnglish_toggled(bool checked);
    void on_actionJapanese_triggered(bool checked);
    void on_actionChinese_triggered(bool checked);
    void on_actionHelp_triggered();
    void on_actionFollow_toggled(bool checked);
    void on_actionRemotePage_triggered();

private:
    void postSetup();
    void connectShow();
    void setScrollRanges();
    void stopScrolling();
    void enterFullScreen();
    // The show's announcements, as this window shows them.
    void modeChanged(RVShow::Mode mode, RVShow::Mode old, RVShow::Source source);
    void displayChanged();
    void showRequest(RVCommand command, RVShow::Source source);
    void bookmarkUsed(int number, bool set, bool done);
    void positionBarMoved(int value);
    void showSpeed();
    void repaintViews();
    void showConversionProgress(DocumentConverter *converter);
    void showReadProgress(ScriptLoadJob *job);
    void relayoutForWidth();
    void setupFollow();
    void updateFollowAction();
    // Desktop integration: shortcuts, the full-screen command, titles and the icon.
    void setUpDesktop();
    void retranslateDesktop();
    void rememberLanguage(QAction *chosen);
    // Loads the program's and Qt's catalogues of one language and shows the texts anew.
    void applyTranslation(const char *program, const char *qt);
    void toggleFullScreen();

    // How showScript comes by its rich text, and where it puts the reading place back.
    enum class RichText {
        Rebuild, ///< built anew from the script: its text or the style changed
        Keep, ///< the one shown: only its layout changes
    };
    enum class ReadingPlace {
        Start, ///< the top of the text
        WholePixel, ///< the old place to the whole pixel; the top when the text now ends before it
        Exact, ///< the old place, fractions included
        SameShare, ///< the same share of the text read, as lines wrap anew at another width
    };
    /// Shows the script in the main view, and so on the sub-screen, which shows the same
    /// scene: lays the rich text out at the view's width, sets the position bars' ranges and
    /// puts the reading place back. The one way every command shows a script.
    void showScript(RichText text, ReadingPlace place, bool fromEditor = false);
    // What every way of showing a script does once the new text is in the view.
    void textShown(ReadingPlace place, double oldPlace, double oldHeight, const QString &text);
    // Long scripts: laid out on a worker thread, shown when ready, with progress and Cancel.
    void startLayout(ReadingPlace place, bool fromEditor);
    void showLaidOut();
    void dropLayout();
    void endLayouts();
    void setUpLayoutProgress();
    void showLayoutProgress();
    void hideLayoutProgress();

    RVShow *m_core = nullptr;
    RVMotion *m_motion = nullptr;
    bool escapedFullScreen = false;
    Ui::RVMainWindow *ui = nullptr;
    QString richText;
    ScriptDocument *script = nullptr;
    QPlainTextEdit *editor = nullptr;
    QTranslator *appTranslator = nullptr;
    QTranslator *qtTranslator = nullptr;
    RVServer *server = nullptr;
    RVSubView *subWindow = nullptr;
    // The phone page; it listens only while the operator has turned it on.
    RVWebRemote *m_webRemote = nullptr;

    // The views this window made.
    RVView *m_mainView = nullptr;
    RVView *m_subScreenView = nullptr;
    // Shown while LibreOffice converts a document for the open command.
    QProgressDialog *m_conversionProgress = nullptr;
    QPointer<DocumentConverter> m_converter;
    QPointer<ScriptLoadJob> m_readJob;
    RVLayoutJob *m_layoutJob = nullptr;
    ReadingPlace m_layoutPlace = ReadingPlace::Start;
    bool m_layoutFromEditor = false;
    // The text being laid out, and the one on screen with what went with it.
    QString m_layoutText;
    QString m_shownText;
    bool m_textShown = false;
    QString m_nameBeforeLayout;
    // A file was opened: the show starts anew when its text is on screen.
    bool m_openPending = false;
    // Who sent the script being shown, for the show's announcement.
    RVShow::Source m_textSource = RVShow::Source::Operator;
    QTimer m_layoutProgressDelay;
    QWidget *m_layoutProgress = nullptr;
    QProgressBar *m_layoutBar = nullptr;
    bool m_conversionCancelled = false;
    // A script that a peer sent while a file was being opened: it wins over that file.
    std::optional<QString> m_remoteScriptDuringOpen;
    bool m_opening = false;
    bool m_relayoutPending = false;
    RVShowControl *m_show = nullptr;
    RVVoiceFollower *m_follower = nullptr;
    QAction *m_actionFullScreen = nullptr;
    QString m_scriptName; // file name of the open script, for the window title
    QPointer<QTextBrowser> m_help;
    // While a frame moves the text the position bars are written at a bounded rate: each
    // repaint of a bar costs about as much as the frame's text.
    QElapsedTimer m_mainBarWritten;
    QElapsedTimer m_subBarWritten;
};
