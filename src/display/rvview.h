#pragma once

#include "rvshowoverlay.h"
#include "rvspeed.h"
#include "rvstripcache.h"

#include <QGraphicsView>
#include <QImage>

#include <functional>

class QTextDocument;
class RVGraphicsScene;

// A prompter display: shows the prompter scene through an OpenGL viewport and owns the
// scroll engine (position, speed ladder, direction, remaining-time estimate) and the overlay
// (lead line and status line).
class RVView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit RVView(QWidget *parent = nullptr);
    ~RVView() override;

    /// A monotonic clock in nanoseconds; the motion reads it once per frame.
    using Clock = std::function<qint64()>;
    /// Replaces the steady clock (tests drive time by hand); an empty clock restores it.
    void setClock(Clock clock);

    void setRichText(const QString &html);
    /// Shows documents laid out by an RVLayoutJob at textWidth(), as setRichText would.
    void setLaidOutText(const QList<QTextDocument *> &documents);
    void setMirror(bool mirror);
    bool mirror() const { return m_mirror; }

    void setPosition(double y);
    void scrollStep(double distance, int direction);
    /// One step of the ladder's step; false when nothing is left in the current direction.
    bool rollOnce();
    /// One frame of time-based motion: moves by the speed times the time since the previous
    /// frame (or since rolling started); false when nothing is left in the current direction.
    bool rollFrame();
    bool canRoll() const;
    void pageUp();
    void pageDown();
    void home();
    void end();

    void speedUp();
    void speedDown();
    bool canSpeedUp() const;
    bool canSpeedDown() const;
    void resetSpeed();
    int interval() const { return m_speed.interval; }
    double step() const { return m_speed.step; }
    /// Scroll speed of the current level, in pixels per second.
    double pixelsPerSecond() const { return m_speed.pixelsPerSecond(); }
    /// Moves the signed speed counter one level (delta 1 up, -1 down) together with this
    /// view's ladder and direction, restarting the host's timer when the interval moved while
    /// rolling. Returns the new counter; a refused level returns counter unchanged.
    int stepSpeedCounter(int counter, int delta);

    void pauseTimer();
    void startRolling();
    void stopRolling();
    bool isRolling() const { return m_rolling; }
    double position() const { return m_position; }
    double maximum() const { return m_maximum; }
    int direction() const { return m_speed.direction; }
    void setDirection(int direction) { m_speed.direction = direction; }
    int remainingSeconds() const { return m_remainingSeconds; }

    void updateScene();
    double textWidth() const;

    void setLeadLineVisible(bool visible);
    bool leadLineVisible() const { return m_leadLineVisible; }
    void leadLineUp();
    void leadLineDown();
    int leadLineY() const { return m_leadLineY; }

    RVGraphicsScene *prompterScene() const { return m_scene; }

    /// Countdown and end mark drawn over the script; shown at the next repaint.
    void setShowOverlay(const RVShowOverlay &overlay) { m_showOverlay = overlay; }
    const RVShowOverlay &showOverlay() const { return m_showOverlay; }
    /// With run-out the script scrolls until its last line has reached the lead line, then
    /// stops; without, the end is where the view's own range puts it.
    void setRunOut(bool runOut);
    bool runOut() const { return m_runOut; }
    /// Whether frames are composed from the scene's cached strips (else drawn directly).
    void setStripsEnabled(bool enabled) { m_stripsEnabled = enabled; }
    bool stripsEnabled() const { return m_stripsEnabled; }
    /// Whether the frame being drawn (or the last one) is composed from cached strips; the
    /// text item then draws nothing itself.
    bool lastFrameFromStrips() const { return m_lastFrameFromStrips; }
    /// Whether strips ahead of the last frame are still to be drawn.
    bool stripsPending() const { return m_prefetchQueued; }
    bool usesOpenGL() const;
    /// The status line as drawn: speed number and remaining time, and what follow mode does.
    QString statusText() const;
    /// Follow mode's part of the status line; empty while it is off.
    void setFollowStatus(const QString &status);

signals:
    void sig_rollChange(qreal position);
    /// New text has been laid out (setRichText), before a caller restores its place.
    void sig_textShown();

public slots:
    void slot_range(int min, int max);
    void slot_rollValueChange(int value);

protected:
    void drawForeground(QPainter *painter, const QRectF &rect) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void showNewText();
    bool roll(double distance);
    qint64 now() const;
    bool paintFromStrips(QPainter *painter, const QRectF &exposedScene);
    void prefetchStrips();

    bool m_mirror = false;
    double m_maximum = 0;
    int m_remainingSeconds = 0;
    RVGraphicsScene *m_scene = nullptr;
    bool m_leadLineVisible = false;
    int m_leadLineY = 0;
    bool m_rolling = false;
    // Interval, step and direction; the window keeps the counter.
    RVSpeed m_speed;
    double m_position = 0;
    QString m_followStatus;

    Clock m_clock;
    qint64 m_lastFrame = 0;
    bool m_frameClockRunning = false;
    bool m_stripsEnabled = true;
    bool m_lastFrameFromStrips = false;
    bool m_prefetchQueued = false;
    // What the last frame was composed from, for drawing the next strips ahead.
    RVStripCache::Setup m_lastSetup;
    int m_firstStrip = -1;
    int m_lastStrip = -1;
    int m_lastTop = 0;
    QImage m_backgroundStrip;
    // 1 while the text moves up (later strips come into sight), -1 while it moves down.
    int m_stripsAhead = 1;

    void applyMaximum();
    // The end as the view's range gives it, before run-out.
    double m_rangeMaximum = 0;
    bool m_runOut = false;
    RVShowOverlay m_showOverlay;
};
