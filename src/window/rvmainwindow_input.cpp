// Keyboard, wheel and mouse control of the main window.
#include "rvmainwindow.h"

#include "rvshowcontrol.h"
#include "rvview.h"
#include "ui_rvmainwindow.h"

#include <QKeyEvent>
#include <QWheelEvent>

void RVMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!scriptLoaded)
        return; // swallowed: nothing reacts before a script is open

    // Only the key code counts, so Shift, Control or Alt held down change nothing.
    switch (event->key()) {
    case Qt::Key_Plus:
        on_actionUpspeed_triggered();
        break;
    case Qt::Key_Minus:
        on_actionDownspeed_triggered();
        break;
    case Qt::Key_PageUp:
        m_mainView->pageUp();
        repaintViews();
        break;
    case Qt::Key_PageDown:
        m_mainView->pageDown();
        repaintViews();
        break;
    case Qt::Key_Home:
        m_mainView->home();
        repaintViews();
        break;
    case Qt::Key_End:
        m_mainView->end();
        repaintViews();
        break;
    case Qt::Key_Escape:
        on_actionStop_triggered();
        leaveFullScreen();
        break;
    case Qt::Key_D:
        m_mainView->leadLineUp();
        m_subScreenView->leadLineUp();
        repaintViews();
        break;
    case Qt::Key_F:
        m_mainView->leadLineDown();
        m_subScreenView->leadLineDown();
        repaintViews();
        break;
    case Qt::Key_Space:
        if (m_mainView->isRolling())
            on_actionPause_triggered();
        else
            startScrolling();
        break;
    case Qt::Key_Return:
        reverseDirection();
        break;
    case Qt::Key_V:
        if (ui->actionFollow->isEnabled())
            ui->actionFollow->toggle();
        break;
    default:
        // Show control's keys come beside the table above, never in place of it.
        if (!(m_show && m_show->handleKey(event)))
            QWidget::keyPressEvent(event);
        break;
    }
}

void RVMainWindow::wheelEvent(QWheelEvent *event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // Touchpads open and close a gesture with events that carry no movement.
    if (delta == 0 && (event->phase() == Qt::ScrollBegin || event->phase() == Qt::ScrollEnd))
        return;
    if (delta > 0)
        on_actionUpspeed_triggered();
    else
        on_actionDownspeed_triggered();
}

void RVMainWindow::prompterKeyPress(QKeyEvent *event)
{
    keyPressEvent(event);
    // A key the prompter does not use stops here: the view would hand it to its own hidden
    // scroll bar, and a step of that bar jumps the text to the bar's value.
    event->accept();
}

void RVMainWindow::prompterMousePress(Qt::MouseButton button)
{
    if (button == Qt::LeftButton) {
        if (!escapedFullScreen)
            togglePlayback();
    } else if (button == Qt::RightButton) {
        reverseDirection();
    }
}
