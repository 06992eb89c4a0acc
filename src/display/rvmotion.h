#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;
class RVShow;

// The one motion loop: while the show wants frames (rolling, counting down, following the
// voice) it runs one frame per refresh of the paced widget's screen, each aimed at the next
// refresh so that the average rate is the screen's own. Each frame advances the show, which
// moves the place; the views repaint as they follow it. No frames run while nothing moves.
class RVMotion : public QObject
{
    Q_OBJECT

public:
    RVMotion(RVShow *show, QWidget *paced, QObject *parent = nullptr);

    /// The frame timer: active exactly while frames run.
    QTimer *timer() { return &m_timer; }
    /// One refresh period of the paced widget's screen, in nanoseconds.
    qint64 framePeriodNanoseconds() const;

    /// Starts or stops the frames as the show now wants them.
    void update();

signals:
    /// A frame has advanced the show.
    void sig_frame();

private:
    void frame();
    void scheduleNextFrame();

    RVShow *m_show;
    QWidget *m_paced;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_nextFrame = 0;
};
