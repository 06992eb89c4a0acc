#pragma once

#include "rvcommand.h"
#include "rvspeed.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

#include <array>
#include <functional>

// The show: the script and whether one is loaded, the reading place and where it ends, the
// speed, what the show is doing (stopped, counting down, rolling, paused, following, ended),
// the display switches, bookmarks, the target and pacing, the show clock and the one figure
// of time left. It has no widget. Every input changes the show through it, and every screen
// draws what it announces; each announcement names its source, so that the one who made a
// change can ignore its echo.
class RVShow : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Stopped, ///< at rest, the show clock not running (a fresh script, or after Stop)
        CountingDown, ///< 3, 2, 1 before the text moves
        Rolling, ///< the text moves at the speed
        Paused, ///< held where it is; the show clock runs on
        Following, ///< the presenter's voice moves the text
        Ended, ///< rolled forward to the end
    };
    Q_ENUM(Mode)

    /// Who made a change.
    enum class Source {
        Core, ///< the show itself (the end reached, a countdown over, pacing)
        Operator, ///< keys, the wheel and mouse of the operator's window
        Menu, ///< the operator's menus and tool bar
        PositionBar, ///< the operator's position bar
        Remote, ///< a peer of the remote-control port
        Phone, ///< a paired phone page
        ShowControl, ///< the show-control window
        Follow, ///< follow mode
        Motion, ///< a frame of motion
        Layout, ///< the text laid out anew
    };
    Q_ENUM(Source)

    /// The display switches.
    enum class Switch {
        MainLeadLine,
        PresenterLeadLine,
        MainMirror,
        PresenterScreen,
    };
    Q_ENUM(Switch)

    /// How the shown text lies: what the screens report after each layout and resize.
    struct Extent
    {
        double contentHeight = 0; ///< the top margin and the text, in scene pixels
        double textBottom = 0; ///< from the text's top to the bottom of its last line with text
        double topMargin = 0; ///< where the text's top is at place 0
        double rangeEnd = 0; ///< the end without run-out: the text's bottom at the view's bottom
        double pageHeight = 0; ///< the main view's height: one page
    };

    explicit RVShow(QObject *parent = nullptr);
    ~RVShow() override;

    /// A monotonic clock in nanoseconds; tests drive time by hand. Empty restores the steady one.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    qint64 now() const;

    // --- the script ---------------------------------------------------------------------
    /// A script opened from a file: it can be started; the show goes to the top and starts its
    /// clock anew (a text that was rolling rolls on), and its bookmarks go.
    void openScript(const QString &text, Source source);
    /// The script replaced in place (a peer's update, the editor): the show goes on, and a
    /// script on screen can be started whichever way it came.
    void replaceScript(const QString &text, Source source);
    QString scriptText() const { return m_script; }
    bool isLoaded() const { return m_loaded; }

    // --- place and extent ---------------------------------------------------------------
    void setExtent(const Extent &extent, Source source = Source::Layout);
    const Extent &extent() const { return m_extent; }
    /// The place where the script ends: with run-out its last line at the lead line, else its
    /// bottom at the view's bottom.
    double end() const;
    double place() const { return m_place; }
    /// Moves to place, held within 0 … end().
    void setPlace(double place, Source source);
    void pageUp(Source source);
    void pageDown(Source source);
    void home(Source source);
    void toEnd(Source source);

    /// The main lead line's height in the main view's pixels.
    int leadLineY() const { return m_leadLineY; }
    int presenterLeadLineY() const { return m_presenterLeadLineY; }
    void setLeadLineY(int mainY, int presenterY, Source source);
    /// Both lead lines one pixel up (-1) or down (1), each within 0 … its view's height.
    void moveLeadLines(int delta, Source source);
    /// Heights of the two views, which bound their lead lines.
    void setMainViewHeight(int height) { m_mainHeight = height; }
    void setPresenterViewHeight(int height) { m_presenterHeight = height; }

    // --- speed --------------------------------------------------------------------------
    const RVSpeed &speed() const { return m_speed; }
    /// The signed speed counter: the level's number, negative while going back.
    int speedNumber() const;
    double pixelsPerSecond() const { return m_speed.pixelsPerSecond(); }
    bool forward() const { return m_speed.direction == 0; }
    /// One level up (1) or down (-1) the signed counter; a step from anyone but the show's own
    /// pacer (Source::Core) ends auto pace.
    void stepSpeed(int delta, Source source);
    void reverse(Source source);
    /// The slowest level, in the same direction.
    void resetSpeed(Source source);

    // --- mode ---------------------------------------------------------------------------
    Mode mode() const { return m_mode; }
    /// True while the text moves or is about to (rolling, counting down).
    bool isRunning() const { return m_mode == Mode::Rolling || m_mode == Mode::CountingDown; }
    bool isRolling() const { return m_mode == Mode::Rolling; }
    /// Starts the show: the countdown first when it is on and the show starts from the top.
    void play(Source source);
    /// Rolls at once, without a countdown.
    void roll(Source source);
    void pause(Source source);
    void playPause(Source source);
    /// Stops and goes back to the top.
    void stop(Source source);
    /// Follow mode on or off.
    void setFollowing(bool on, Source source);

    // --- frames -------------------------------------------------------------------------
    /// Whether the motion loop should run frames.
    bool wantsFrames() const;
    /// One frame at now(): the countdown, the motion at the speed (or towards what follow mode
    /// heard), pacing and the end.
    void advance();
    /// Where follow mode wants the lead line; the frames move the place there smoothly.
    void setFollowTarget(double place, double lineHeight);
    void clearFollowTarget();
    /// How quickly a follow motion closes on its target: the time for the gap to shrink by e.
    static constexpr double approachSeconds = 0.25;
    /// One frame of follow motion from position towards target: a share of the gap, at most
    /// a line per frame unless the gap is wider than the view (a skipped passage).
    static double approach(double position, double target, double seconds, double lineHeight,
                           double viewHeight);

    // --- figures ------------------------------------------------------------------------
    /// Seconds until the end at the current speed, whichever way the text moves; never
    /// negative, and 0 only at the end.
    double secondsLeft() const;
    /// secondsLeft() as the screens show it: whole seconds, rounded up.
    int wholeSecondsLeft() const;
    double elapsedSeconds() const;
    double shareRead() const;
    /// 3, 2, 1 while counting down, 0 otherwise.
    int countdownNumber() const;
    /// Whether the end mark is shown below the last line.
    bool endMark() const { return m_runOut; }

    // --- options ------------------------------------------------------------------------
    bool countdownEnabled() const { return m_countdown; }
    void setCountdownEnabled(bool on);
    bool runOut() const { return m_runOut; }
    void setRunOut(bool on);

    // --- display switches ---------------------------------------------------------------
    bool isOn(Switch which) const;
    void setSwitch(Switch which, bool on, Source source);
    void toggle(Switch which, Source source) { setSwitch(which, !isOn(which), source); }

    // --- target and pacing --------------------------------------------------------------
    void setTargetSeconds(int seconds);
    /// The script ends at this time of day (the next one to come); an invalid time clears it.
    void setTargetEndTime(const QTime &time);
    int targetSeconds() const { return m_targetSeconds; }
    bool targetIsEndTime() const { return m_targetIsEndTime; }
    QTime targetEndTime() const { return m_targetEndTime; }
    bool hasTarget() const { return m_targetIsEndTime || m_targetSeconds > 0; }
    /// Seconds from now until the target end.
    double secondsToTarget() const;
    /// Seconds by which the end at the current speed comes before the target (negative: after).
    double secondsAhead() const;
    void setAutoPace(bool on);
    bool autoPace() const { return m_autoPace; }

    // --- speakers and bookmarks ---------------------------------------------------------
    /// Where each speaker's part starts, from the text's top (pixels); asked for when a
    /// speaker jump needs them, as they cost a layout to find.
    using PartsProvider = std::function<QList<double>()>;
    void setPartsProvider(PartsProvider provider);
    /// Forgets the parts measured: the text was laid out anew.
    void partsChanged();
    QList<double> partStarts();
    /// The place that brings a part's first line (text y) to the main lead line.
    double partPlace(double textY) const;
    /// The part being read: the last one whose first line has reached the lead line; -1 before
    /// the first.
    int currentPart();
    void jumpToPart(int index, Source source);
    void previousSpeaker(Source source);
    void nextSpeaker(Source source);
    void setBookmark(int number, Source source);
    void jumpToBookmark(int number, Source source);
    bool hasBookmark(int number) const;

    // --- commands -----------------------------------------------------------------------
    /// Carries out a command from any input. Commands that need a window (full screen, the
    /// show-control window, follow mode's listening) are carried out by whoever answers
    /// sig_request. Nothing happens before a script is loaded, except speed changes.
    void run(RVCommand command, Source source);

signals:
    void sig_placeChanged(double place, RVShow::Source source);
    void sig_modeChanged(RVShow::Mode mode, RVShow::Mode old, RVShow::Source source);
    void sig_speedChanged(RVShow::Source source);
    void sig_scriptChanged(RVShow::Source source);
    /// A display switch or a lead line changed.
    void sig_displayChanged(RVShow::Source source);
    /// Countdown, run-out, target or auto pace changed.
    void sig_optionsChanged();
    /// The countdown's number changed.
    void sig_countdownChanged(int number);
    /// A bookmark was set or jumped to (false: there was none to jump to).
    void sig_bookmark(int number, bool set, bool done);
    /// A command for the window: full screen, the show-control window, follow mode.
    void sig_request(RVCommand command, RVShow::Source source);
    /// Anything above changed.
    void sig_changed(RVShow::Source source);

private:
    void setMode(Mode mode, Source source);
    void applyPlace(double place, Source source);
    void pace(qint64 time);
    void endReached(Source source);
    void speedChanged(Source source);
    void clampPlace(Source source);

    Clock m_clock;
    QString m_script;
    bool m_loaded = false;

    Extent m_extent;
    double m_place = 0;
    int m_leadLineY = 0;
    int m_presenterLeadLineY = 0;
    int m_mainHeight = 0;
    int m_presenterHeight = 0;

    RVSpeed m_speed;
    Mode m_mode = Mode::Stopped;
    qint64 m_lastFrame = -1;

    bool m_countdown = false;
    bool m_runOut = false;
    qint64 m_countdownStart = -1;
    int m_countdownShown = 0;

    std::array<bool, 4> m_switches {};

    qint64 m_showStart = -1;
    qint64 m_endedAt = -1;

    int m_targetSeconds = 0;
    bool m_targetIsEndTime = false;
    QTime m_targetEndTime;
    qint64 m_endTimeAnchor = -1;
    double m_endTimeSeconds = 0;
    bool m_autoPace = false;
    qint64 m_lastPaceStep = -1;

    bool m_haveFollowTarget = false;
    double m_followTarget = 0;
    double m_followLineHeight = 0;
    double m_followMotion = 0;

    PartsProvider m_partsProvider;
    bool m_partsValid = false;
    QList<double> m_parts;

    std::array<double, 9> m_bookmarks;
};
