// Playback, speed, navigation and window modes of the main window: each is a command of the
// show, and the window follows what the show then says.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvmotion.h"
#include "rvshowcontrol.h"
#include "rvsubview.h"
#include "rvview.h"

#include <QScrollBar>
#include <QStatusBar>

void RVMainWindow::runCommand(RVCommand command, RVShow::Source source)
{
    m_core->run(command, source);
    // Escape (and the phone's stop) also brings back the window with its menus; the Stop
    // entry of the menus and tool bar leaves the window as it is.
    if (command == RVCommand::Stop && source != RVShow::Source::Menu)
        leaveFullScreen();
}

void RVMainWindow::stopScrolling()
{
    m_core->pause(RVShow::Source::Operator);
}

// Starting and pausing

void RVMainWindow::startScrolling()
{
    runCommand(RVCommand::Play);
}

void RVMainWindow::togglePlayback()
{
    runCommand(RVCommand::PlayPause);
}

void RVMainWindow::on_actionPause_triggered()
{
    runCommand(RVCommand::Pause, RVShow::Source::Menu);
}

void RVMainWindow::on_actionStop_triggered()
{
    runCommand(RVCommand::Stop, RVShow::Source::Menu);
}

void RVMainWindow::on_actionPlay_triggered()
{
    // The window's own play: ready in full screen, where Space, a click or a clicker starts.
    if (m_core->isLoaded() && m_core->place() < m_core->end() && !isFullScreen())
        enterFullScreen();
}

// The button has already triggered its default action when clicked() arrives.
void RVMainWindow::on_btn_playAndPause_clicked()
{
    QAction *current = ui->btn_playAndPause->defaultAction();
    if (current == ui->actionPlay && m_core->place() < m_core->end())
        ui->btn_playAndPause->setDefaultAction(ui->actionPause);
    else if (current == ui->actionPause)
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
}

void RVMainWindow::on_actionReset_triggered()
{
    m_core->home(RVShow::Source::Menu);
}

void RVMainWindow::modeChanged(RVShow::Mode mode, RVShow::Mode old, RVShow::Source source)
{
    Q_UNUSED(source);
    const bool running = mode == RVShow::Mode::Rolling || mode == RVShow::Mode::CountingDown;
    const bool wasRunning = old == RVShow::Mode::Rolling || old == RVShow::Mode::CountingDown;
    // At the end, at the top and when stopped the button offers play again.
    if (mode == RVShow::Mode::Ended || mode == RVShow::Mode::Stopped
        || (mode == RVShow::Mode::Paused && source == RVShow::Source::Core))
        ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
    // A show that starts goes full screen, whichever input started it; leaving full screen
    // with W keeps it rolling in the window.
    if (running && !wasRunning && !isFullScreen())
        enterFullScreen();
    // The timer and the voice would pull the text two ways.
    if (mode != RVShow::Mode::Following && ui->actionFollow->isChecked())
        ui->actionFollow->setChecked(false);
    if (!running) {
        // The bars followed by whole thumb pixels; now they show the place itself.
        const int value = int(m_core->place());
        ui->verticalScrollBar_roll->setValue(value);
        subWindow->scrollBar()->setValue(value);
    }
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
    const bool frameMotion = m_core->wantsFrames();
    writeBar(ui->verticalScrollBar_roll, m_mainBarWritten, value, frameMotion);
    writeBar(subWindow->scrollBar(), m_subBarWritten, value, frameMotion);
}

void RVMainWindow::positionBarMoved(int value)
{
    // The bar shows the place to the whole pixel: a value that is the place's own is the
    // bar following the show, not the operator moving it.
    if (value == int(m_core->place()) || m_core->isRolling())
        return;
    m_core->setPlace(value, RVShow::Source::PositionBar);
}

// Speed: the counter's sign is the direction, each accepted step one rung of the ladder.

void RVMainWindow::on_actionUpspeed_triggered()
{
    runCommand(RVCommand::Faster, RVShow::Source::Menu);
}

void RVMainWindow::on_actionDownspeed_triggered()
{
    runCommand(RVCommand::Slower, RVShow::Source::Menu);
}

void RVMainWindow::reverseDirection()
{
    runCommand(RVCommand::Reverse);
}

// Navigation

void RVMainWindow::on_actionPageUp_triggered()
{
    runCommand(RVCommand::PageUp, RVShow::Source::Menu);
}

void RVMainWindow::on_actionPageDown_triggered()
{
    runCommand(RVCommand::PageDown, RVShow::Source::Menu);
}

void RVMainWindow::on_actionHome_triggered()
{
    runCommand(RVCommand::Home, RVShow::Source::Menu);
}

void RVMainWindow::on_actionEnd_triggered()
{
    runCommand(RVCommand::End, RVShow::Source::Menu);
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
