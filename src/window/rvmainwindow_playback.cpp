// Playback, speed, navigation and window modes of the main window.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvsubview.h"
#include "rvview.h"

#include <QScrollBar>

// Scroll timer

void RVMainWindow::restartTimer()
{
    timer.stop();
    timer.start(m_mainView->interval());
}

void RVMainWindow::stopTimer()
{
    timer.stop();
}

void RVMainWindow::stopScrolling()
{
    timer.stop();
    m_mainView->stopRolling();
}

// Starting and pausing

void RVMainWindow::startScrolling()
{
    // The timer and the voice would pull the text two ways.
    stopFollowing();
    if (!isFullScreen())
        enterFullScreen();
    timer.start(m_mainView->interval());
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
    stopFollowing();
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
    if (!m_mainView->rollOnce()) {
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
        stopScrolling();
    }
    repaintViews();
}

void RVMainWindow::slot_changeRollProess(qreal length)
{
    const int value = int(length);
    ui->verticalScrollBar_roll->setValue(value);
    subWindow->scrollBar()->setValue(value);
    if (length == qreal(ui->verticalScrollBar_roll->maximum())) {
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
        stopScrolling();
    }
}

// Speed: the counter's sign is the direction, each accepted step one rung of the view's ladder.

void RVMainWindow::on_actionUpspeed_triggered()
{
    ++speed;
    if (speed > 0) {
        if (m_mainView->canSpeedUp()) {
            m_mainView->setDirection(0);
            m_mainView->speedUp();
        } else {
            --speed;
        }
    }
    if (speed < 0) {
        if (m_mainView->canSpeedDown()) {
            m_mainView->setDirection(1);
            m_mainView->speedDown();
        } else {
            --speed;
        }
    }
    showSpeed();
    // The status line shows the counter; while paused nothing else would repaint it.
    repaintViews();
}

void RVMainWindow::on_actionDownspeed_triggered()
{
    --speed;
    if (speed > 0) {
        if (m_mainView->canSpeedDown()) {
            m_mainView->setDirection(0);
            m_mainView->speedDown();
        } else {
            ++speed;
        }
    }
    if (speed < 0) {
        if (m_mainView->canSpeedUp()) {
            m_mainView->setDirection(1);
            m_mainView->speedUp();
        } else {
            ++speed;
        }
    }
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
