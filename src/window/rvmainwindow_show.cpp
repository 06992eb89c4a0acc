// Show control's operations on the main window itself.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvview.h"

void RVMainWindow::leaveFullScreenKeepingPlace()
{
    if (!isFullScreen())
        return;
    // The view's height changes; its place, speed and scrolling do not.
    const double place = m_mainView->position();
    showMaximized();
    ui->toolBar->show();
    ui->menuBar->show();
    if (m_mainView->position() != place)
        m_mainView->setPosition(place);
}
