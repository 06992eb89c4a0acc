#pragma once

#include "rvshowoverlay.h"
#include "rvspeed.h"
#include "rvstripcache.h"

#include <QGraphicsView>
#include <QImage>

#include <functional>

class QTextDocument;
class RVGraphicsScene;
class RVShow;

// A prompter display: shows the prompter scene through an OpenGL viewport, with the lead line
// and the countdown and end marks over it. Nothing else is drawn over the script: the
// operator's figures are a band of their own beside the view (see RVShowControl). It draws what its show
// says: the place, the speed, the lead line and the switches all live there, and the view's own operations
// are changes to the show. The main view puts the text where the show's place says and tells the show how the
// text lies; the presenter's view shows the main view's scene.
class RVView : public QGraphicsView
{
    Q_OBJECT

public:
    enum class Role {
        Main, ///< places the text and reports its extent
        Presenter, ///< shows another view's scene, with the presenter's lead line
    };

    /// A view with a show of its own, in the main role, until setShow gives it another.
    explicit RVView(QWidget *parent = nullptr);
    ~RVView() override;

    /// The show this view draws; the view follows its announcements from now on.
    void setShow(RVShow *show, Role role);
    RVShow *showCore() const { return m_show; }
    Role role() const { return m_role; }

    /// A monotonic clock in nanoseconds for the show's frames (tests drive time by hand); an
    /// empty clock restores the steady one.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

    void setRichText(const QString &html);
    /// Shows documents laid out by an RVLayoutJob at textWidth(), as setRichText would.
    void setLaidOutText(const QList<QTextDocument *> &documents);
    void setMirror(bool mirror);
    bool mirror() const { return m_mirror; }

    /// Moves to y if 0 <= y <= maximum(); otherwise nothing.
    void setPosition(double y);
    void scrollStep(double distance, int direction);
    /// One step of the ladder's step; false when nothing is left in the current direction.
    bool rollOnce();
    /// One frame of the show's motion; false when it moved nothing and the show is not rolling.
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
    int interval() const;
    double step() const;
    /// Scroll speed of the current level, in pixels per second.
    double pixelsPerSecond() const;

    void startRolling();
    void stopRolling();
    bool isRolling() const;
    double position() const;
    double maximum() const;
    int direction() const;
    void setDirection(int direction);
    /// Whole seconds until the end at the current speed, as every figure of the show says.
    int remainingSeconds() const;

    void updateScene();
    double textWidth() const;

    void setLeadLineVisible(bool visible);
    bool leadLineVisible() const;
    void leadLineUp();
    void leadLineDown();
    int leadLineY() const;

    RVGraphicsScene *prompterScene() const { return m_scene; }

    /// Countdown and end mark drawn over the script, as the show has them now.
    RVShowOverlay showOverlay() const;
    /// With run-out the script scrolls until its last line has reached the lead line, then
    /// stops; without, the end is where the view's own range puts it.
    void setRunOut(bool runOut);
    bool runOut() const;
    /// Whether frames are composed from the scene's cached strips (else drawn directly).
    void setStripsEnabled(bool enabled) { m_stripsEnabled = enabled; }
    bool stripsEnabled() const { return m_stripsEnabled; }
    /// Whether the frame being drawn (or the last one) is composed from cached strips; the
    /// text item then draws nothing itself.
    bool lastFrameFromStrips() const { return m_lastFrameFromStrips; }
    /// Whether strips ahead of the last frame are still to be drawn.
    bool stripsPending() const { return m_prefetchQueued; }
    bool usesOpenGL() const;
    /// The show's status as the operator's band starts: the speed number, the time left (m:ss)
    /// and what follow mode does. No view draws it; the presenter's screen shows no figures.
    QString statusText() const;
    /// Follow mode's part of the status; empty while it is off.
    void setFollowStatus(const QString &status);

    /// From the text's top to the bottom of its last line that holds text (an empty line after
    /// it does not count); 0 without text.
    double textBottom() const;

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
    void resizeEvent(QResizeEvent *event) override;

private:
    void showNewText();
    void reportExtent();
    void placeChanged(double place);
    void repaintOwn();
    bool paintFromStrips(QPainter *painter, const QRectF &exposedScene);
    void prefetchStrips();

    RVShow *m_show = nullptr;
    RVShow *m_ownShow = nullptr;
    Role m_role = Role::Main;
    QList<QMetaObject::Connection> m_showConnections;
    bool m_mirror = false;
    RVGraphicsScene *m_scene = nullptr;
    QString m_followStatus;
    // The end as the view's range gives it, before run-out.
    double m_rangeMaximum = 0;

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
};
