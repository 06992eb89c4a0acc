// Keyboard, wheel and mouse control of the main window: each input becomes a command.
#include "rvmainwindow.h"

#include "rvshowcontrol.h"
#include "ui_rvmainwindow.h"

#include <QKeyEvent>
#include <QWheelEvent>

void RVMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!m_core->isLoaded())
        return; // swallowed: nothing reacts before a script is open

    RVCommand command;
    if (m_show && m_show->commandForKey(event, &command)) {
        if (command == RVCommand::Follow && !ui->actionFollow->isEnabled())
            return;
        runCommand(command);
        return;
    }
    QWidget::keyPressEvent(event);
}

void RVMainWindow::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // Touchpads open and close a gesture with events that carry no movement.
    if (delta == 0 && (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd))
        return;
    runCommand(delta > 0 ? RVCommand::Faster : RVCommand::Slower);
}

void RVMainWindow::prompterKeyPress(QKeyEvent *event)
{
    keyPressEvent(event);
}

void RVMainWindow::prompterMousePress(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        if (!escapedFullScreen)
            runCommand(RVCommand::PlayPause);
    } else if (button == Qt::RightButton) {
        runCommand(RVCommand::Reverse);
    }
}
