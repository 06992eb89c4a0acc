#include "rvmotion.h"

#include "rvshow.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

RVMotion::RVMotion(RVShow *show, QWidget *paced, QObject *parent)
    : QObject(parent)
    , m_show(show)
    , m_paced(paced)
{
    // A steady frame matters more here than saving wake-ups. Each frame aims the next.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RVMotion::frame);
    connect(show, &RVShow::sig_changed, this, &RVMotion::update);
}

qint64 RVMotion::framePeriodNanoseconds() const
{
    const QScreen *shown = m_paced ? m_paced->screen() : nullptr;
    const double rate = shown && shown->refreshRate() >= 20.0 ? shown->refreshRate() : 60.0;
    return qint64(std::llround(1e9 / rate));
}

void RVMotion::update()
{
    const bool wanted = m_show->wantsFrames();
    if (wanted && !m_timer.isActive()) {
        m_clock.start();
        m_nextFrame = framePeriodNanoseconds();
        m_timer.start(int(m_nextFrame / 1000000));
    } else if (!wanted && m_timer.isActive()) {
        m_timer.stop();
    }
}

void RVMotion::scheduleNextFrame()
{
    const qint64 period = framePeriodNanoseconds();
    const qint64 now = m_clock.nsecsElapsed();
    m_nextFrame += period;
    // Far behind (a stall, a long paint): aim at the next refresh from now instead of racing.
    if (m_nextFrame < now)
        m_nextFrame = now + period;
    m_timer.start(int(std::llround(double(m_nextFrame - now) / 1e6)));
}

void RVMotion::frame()
{
    // Aimed before the frame's work, so a slow frame does not push the next one back.
    scheduleNextFrame();
    m_show->advance();
    if (!m_show->wantsFrames())
        m_timer.stop();
    emit sig_frame();
}
