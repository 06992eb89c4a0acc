// Playback, speed, navigation and window modes of the main window.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvsubview.h"
#include "rvview.h"

#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

// Scroll timer: one frame per refresh of the main view's screen. The text moves by the time
// that passed, so the timer only paces the frames; each one is aimed at the next refresh,
// keeping the average rate at the screen's own.

qint64 RVMainWindow::framePeriodNanoseconds() const
{
    const QScreen *shown = m_mainView->screen();
    const double rate = shown && shown->refreshRate() >= 20.0 ? shown->refreshRate() : 60.0;
    return qint64(std::llround(1e9 / rate));
}

void RVMainWindow::startFrameTimer()
{
    m_frameClock.start();
    m_nextFrame = framePeriodNanoseconds();
    timer.start(int(m_nextFrame / 1000000));
}

void RVMainWindow::scheduleNextFrame()
{
    const qint64 period = framePeriodNanoseconds();
    const qint64 now = m_frameClock.nsecsElapsed();
    m_nextFrame += period;
    // Far behind (a stall, a long paint): aim at the next refresh from now instead of racing.
    if (m_nextFrame < now)
        m_nextFrame = now + period;
    timer.start(int(std::llround(double(m_nextFrame - now) / 1e6)));
}

void RVMainWindow::restartTimer()
{
    timer.stop();
    startFrameTimer();
}

void RVMainWindow::stopTimer()
{
    timer.stop();
}

void RVMainWindow::stopScrolling()
{
    timer.stop();
    m_mainView->stopRolling();
    // The bars followed by whole thumb pixels; now they show the place itself. Quiet, or the
    // bar would move the text to its whole number.
    const int value = int(m_mainView->position());
    const QSignalBlocker quiet(ui->verticalScrollBar_roll);
    ui->verticalScrollBar_roll->setValue(value);
    subWindow->scrollBar()->setValue(value);
}

// Starting and pausing

void RVMainWindow::startScrolling()
{
    if (!isFullScreen())
        enterFullScreen();
    startFrameTimer();
    m_mainView->startRolling();
}

void RVMainWindow::togglePlayback()
{
    if (!scriptLoaded)
        return;
    if (m_mainView->isRolling())
        stopScrolling();
    else
        startScrolling();
}

void RVMainWindow::on_actionPause_triggered()
{
    stopScrolling();
}

void RVMainWindow::on_actionStop_triggered()
{
    stopScrolling();
    if (ui->btn_playAndPause->defaultAction() == ui->actionPause)
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
    m_mainView->home();
}

void RVMainWindow::on_actionPlay_triggered()
{
    if (scriptLoaded && m_mainView->canRoll() && !isFullScreen())
        enterFullScreen();
}

// The button has already triggered its default action when clicked() arrives.
void RVMainWindow::on_btn_playAndPause_clicked()
{
    QAction *current = ui->btn_playAndPause->defaultAction();
    if (current == ui->actionPlay && m_mainView->canRoll())
        ui->btn_playAndPause->setDefaultAction(ui->actionPause);
    else if (current == ui->actionPause)
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
}

void RVMainWindow::on_actionReset_triggered()
{
    m_mainView->setPosition(0.0);
}

void RVMainWindow::slot_scroll()
{
    // Aimed before the frame's work, so a slow frame does not push the next one back.
    scheduleNextFrame();
    m_inFrame = true;
    const bool moved = m_mainView->rollFrame();
    m_inFrame = false;
    if (!moved) {
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
        stopScrolling();
    }
    repaintViews();
}

namespace {

// Frame motion writes a bar at most this often, and only when its thumb would move by a pixel
// or more. On a short script the thumbs move on most frames, and each repaint of a bar costs
// about as much as the frame's text.
constexpr qint64 barIntervalMs = 100;

bool thumbMoves(const QScrollBar *bar, int value)
{
    const qint64 range = qint64(bar->maximum()) - bar->minimum();
    const qint64 pixels = qMax(1, bar->orientation() == Qt::Vertical ? bar->height() : bar->width());
    return value == bar->minimum() || value == bar->maximum()
        || qAbs(qint64(value) - bar->value()) * pixels >= range;
}

// Jumps, pauses and the ends are always written at once.
void writeBar(QScrollBar *bar, QElapsedTimer &written, int value, bool frameMotion)
{
    if (frameMotion) {
        const bool end = value == bar->minimum() || value == bar->maximum();
        if (!thumbMoves(bar, value) || (!end && written.isValid() && written.elapsed() < barIntervalMs))
            return;
    }
    bar->setValue(value);
    written.start();
}

} // namespace

void RVMainWindow::slot_changeRollProess(qreal length)
{
    const int value = int(length);
    const bool frameMotion = m_inFrame && m_mainView->isRolling();
    writeBar(ui->verticalScrollBar_roll, m_mainBarWritten, value, frameMotion);
    writeBar(subWindow->scrollBar(), m_subBarWritten, value, frameMotion);
    if (length == qreal(ui->verticalScrollBar_roll->maximum())) {
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
        stopScrolling();
    }
}

// Speed: the counter's sign is the direction, each accepted step one rung of the view's ladder;
// the view keeps the two in step.

void RVMainWindow::on_actionUpspeed_triggered()
{
    speed = m_mainView->stepSpeedCounter(speed, 1);
    showSpeed();
    // The status line shows the counter; while paused nothing else would repaint it.
    repaintViews();
}

void RVMainWindow::on_actionDownspeed_triggered()
{
    speed = m_mainView->stepSpeedCounter(speed, -1);
    showSpeed();
    repaintViews();
}

void RVMainWindow::reverseDirection()
{
    if (!scriptLoaded)
        return;
    speed = -speed;
    m_mainView->setDirection(m_mainView->direction() == 0 ? 1 : 0);
    showSpeed();
    repaintViews();
}

// Navigation

void RVMainWindow::on_actionPageUp_triggered()
{
    m_mainView->pageUp();
}

void RVMainWindow::on_actionPageDown_triggered()
{
    m_mainView->pageDown();
}

void RVMainWindow::on_actionHome_triggered()
{
    m_mainView->home();
}

void RVMainWindow::on_actionEnd_triggered()
{
    m_mainView->end();
}

// Window modes

void RVMainWindow::enterFullScreen()
{
    showFullScreen();
    ui->toolBar->hide();
    ui->menuBar->hide();
    escapedFullScreen = false;
}

void RVMainWindow::leaveFullScreen()
{
    if (isMaximized())
        return;
    showMaximized();
    ui->toolBar->show();
    ui->menuBar->show();
    escapedFullScreen = true;
}
