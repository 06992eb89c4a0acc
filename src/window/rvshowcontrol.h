#pragma once

#include "rvshowplan.h"

#include <QColor>
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>

#include <array>
#include <functional>

class QAction;
class QKeyEvent;
class QLabel;
class QMenu;
class RVGraphicsTextItem;
class RVMainWindow;
class RVShowPanel;
class RVView;

// Show control beside the prompter's own commands: where the show stands and how long is
// left, pacing to a target time, speaker and bookmark jumps, the countdown, the run-out at the
// end, live display switches from keys, and keys of the operator's own choosing (clickers).
class RVShowControl : public QObject
{
    Q_OBJECT

public:
    /// The commands that keys can be given to.
    enum Command {
        PreviousSpeaker,
        NextSpeaker,
        AutoPace,
        LeaveFullScreen,
        MainLeadLine,
        PresenterLeadLine,
        MainMirror,
        PresenterScreen,
        Play,
        Pause,
        ShowPanel,
        CommandCount
    };

    /// Where a speaker's part starts.
    struct Part
    {
        QString key;
        QColor color;
        double textY = 0; // top of its first line, in text pixels
        QString firstWords;
    };

    explicit RVShowControl(RVMainWindow *window);
    ~RVShowControl() override;

    /// A monotonic clock in milliseconds; tests drive time by hand. Empty restores the steady one.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    qint64 now() const;

    /// Handles a key the prompter's own table does not use; false when it is none of ours.
    bool handleKey(QKeyEvent *event);

    // From the main window's commands.
    /// Called when scrolling is asked to start; true holds it for the countdown (or ends a
    /// countdown that is running), and the countdown starts the scroll when it is over.
    bool holdForCountdown();
    void textStarted();
    void showStopped();
    void paused();
    void operatorChangedSpeed();
    void scriptOpened();
    /// The script was laid out anew (new text, style, mirror or width).
    void scriptShown();

    void retranslate();

    /// Runs once per show tick: countdown, pacing, the operator's figures.
    void tick();

    // Pacing.
    void setTargetSeconds(int seconds);
    /// The script ends at this time of day (the next one to come).
    void setTargetEndTime(const QTime &time);
    int targetSeconds() const { return m_targetSeconds; }
    bool targetIsEndTime() const { return m_targetIsEndTime; }
    QTime targetEndTime() const { return m_targetEndTime; }
    void setAutoPace(bool on);
    bool autoPace() const;
    /// Seconds from now until the target end.
    double secondsToTarget() const;

    // The operator's figures.
    double elapsedSeconds() const;
    double secondsLeft() const;
    double shareRead() const;
    RVShowPlan::ReadingUnits readingUnits();
    /// Words (or characters) per minute that the current speed reads of this script.
    double unitsPerMinute();
    QString infoText();
    QLabel *infoLabel() const { return m_info; }
    /// Pixels per second of the main view's current speed level.
    double pixelsPerSecond() const;
    /// How fast the text has really moved over the last seconds against its levels' speeds
    /// (1 until there is a measure). Pacing and the time left go by it, so they hold on a
    /// machine where the text falls behind its speed.
    double motionFactor() const;

    // Speakers and bookmarks.
    const QList<Part> &parts();
    /// Counts the times the parts were measured anew.
    int partsGeneration() const { return m_partsGeneration; }
    /// The view position that brings the part's first line to the main lead line.
    double partPosition(const Part &part) const;
    void jumpToPart(int index);
    void previousSpeaker();
    void nextSpeaker();
    void setBookmark(int number);
    void jumpToBookmark(int number);

    // Countdown and end.
    bool countdownEnabled() const;
    bool countingDown() const { return m_countdownStart >= 0; }
    bool runOutEnabled() const;

    // Keys.
    static QString commandName(Command command);
    QString commandText(Command command) const;
    QList<QKeySequence> keys(Command command) const { return m_keys.value(command); }
    static QList<QKeySequence> defaultKeys(Command command);
    /// Why keys cannot be given to command (empty when they can), with the others kept.
    QString keyProblem(Command command, const QList<QKeySequence> &keys) const;
    /// Gives the command these keys and saves all keys; false (nothing changed) when
    /// keyProblem has an objection.
    bool setKeys(Command command, const QList<QKeySequence> &keys);
    /// Saves the whole map at once after checking it.
    QString setAllKeys(const QHash<int, QList<QKeySequence>> &keys);

    QAction *action(Command command) const { return m_actions.value(command); }
    QAction *countdownAction() const { return m_countdownAction; }
    QAction *runOutAction() const { return m_runOutAction; }
    QMenu *menu() const { return m_menu; }
    RVShowPanel *panel();
    void showPanel();

signals:
    void sig_changed();

private:
    RVView *mainView() const;
    RVView *subView() const;
    void repaint();
    void run(Command command);
    void stepSpeed(int delta);
    void pace();
    void setOverlays();
    void finishCountdown();
    void updateActionTexts();
    void loadSettings();
    void saveSetting(const QString &key, const QVariant &value);
    void saveKeys();
    int currentPartIndex();

    RVMainWindow *m_window;
    Clock m_clock;
    QTimer m_tick;
    QLabel *m_info = nullptr;
    QMenu *m_menu = nullptr;
    QHash<int, QAction *> m_actions;
    QAction *m_countdownAction = nullptr;
    QAction *m_runOutAction = nullptr;
    QHash<int, QList<QKeySequence>> m_keys;
    QPointer<RVShowPanel> m_panel;

    qint64 m_showStart = -1;
    qint64 m_endedAt = -1;
    qint64 m_countdownStart = -1;
    bool m_countdownDone = false;
    bool m_selfStepping = false;
    qint64 m_lastPaceStep = -1;

    int m_targetSeconds = 0;
    bool m_targetIsEndTime = false;
    QTime m_targetEndTime;
    qint64 m_endTimeAnchor = -1;
    double m_endTimeSeconds = 0;

    std::array<double, 9> m_bookmarks;

    struct MotionSample
    {
        qint64 time;
        double position;
        double pixelsPerSecond;
    };
    void sampleMotion();
    QList<MotionSample> m_motion;

    const RVGraphicsTextItem *m_partsFor = nullptr;
    QList<Part> m_parts;
    int m_partsGeneration = 0;
    bool m_partsValid = false;
    bool m_unitsValid = false;
    const RVGraphicsTextItem *m_unitsFor = nullptr;
    RVShowPlan::ReadingUnits m_units;
};
