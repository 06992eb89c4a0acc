#pragma once

#include <QGraphicsView>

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

    void setRichText(const QString &html);
    void setMirror(bool mirror);
    bool mirror() const { return m_mirror; }

    void setPosition(double y);
    void scrollStep(double distance, int direction);
    /// One timer tick; false when nothing is left in the current direction.
    bool rollOnce();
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
    int interval() const { return m_interval; }
    double step() const { return m_step; }

    void pauseTimer();
    void startRolling();
    void stopRolling();
    bool isRolling() const { return m_rolling; }
    double position() const { return m_position; }
    double maximum() const { return m_maximum; }
    int direction() const { return m_direction; }
    void setDirection(int direction) { m_direction = direction; }
    int remainingSeconds() const { return m_remainingSeconds; }

    void updateScene();
    double textWidth() const;

    void setLeadLineVisible(bool visible);
    bool leadLineVisible() const { return m_leadLineVisible; }
    void leadLineUp();
    void leadLineDown();
    int leadLineY() const { return m_leadLineY; }

    RVGraphicsScene *prompterScene() const { return m_scene; }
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

private:
    bool m_mirror = false;
    double m_maximum = 0;
    int m_remainingSeconds = 0;
    RVGraphicsScene *m_scene = nullptr;
    bool m_leadLineVisible = false;
    int m_leadLineY = 0;
    bool m_rolling = false;
    double m_step = 1.0;
    int m_interval = 30;
    double m_position = 0;
    int m_direction = 0;
    QString m_followStatus;
};
