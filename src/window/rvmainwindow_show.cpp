// How the main window follows the show: check marks, the speed label, the screens' switches
// and the requests the show leaves to the window.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvshowcontrol.h"
#include "rvsubview.h"
#include "rvview.h"

#include <QStatusBar>

void RVMainWindow::connectShow()
{
    connect(m_core, &RVShow::sig_modeChanged, this, &RVMainWindow::modeChanged);
    connect(m_core, &RVShow::sig_speedChanged, this, &RVMainWindow::showSpeed);
    connect(m_core, &RVShow::sig_displayChanged, this, &RVMainWindow::displayChanged);
    connect(m_core, &RVShow::sig_request, this, &RVMainWindow::showRequest);
    connect(m_core, &RVShow::sig_bookmark, this, &RVMainWindow::bookmarkUsed);
    // A new end (run-out, a lead line moved, a resize) is the bars' new range.
    connect(m_core, &RVShow::sig_changed, this, [this] {
        if (ui->verticalScrollBar_roll->maximum() != int(m_core->end()))
            setScrollRanges();
    });
    displayChanged();
}

void RVMainWindow::displayChanged()
{
    // The check marks say what the screens show, whoever switched them.
    ui->actionMainLeadLine->setChecked(m_core->isOn(RVShow::Switch::MainLeadLine));
    ui->actionSubLeader->setChecked(m_core->isOn(RVShow::Switch::PresenterLeadLine));
    ui->actionMainMirror->setChecked(m_core->isOn(RVShow::Switch::MainMirror));
    // The presenter's screen mirrors what the main one shows: it reads mirrored exactly while
    // the main screen does not.
    ui->actionSubMirror->setChecked(!m_core->isOn(RVShow::Switch::MainMirror));

    const bool mirror = m_core->isOn(RVShow::Switch::MainMirror);
    if (m_mainView->mirror() != mirror) {
        m_mainView->setMirror(mirror);
        showScript(RichText::Keep, ReadingPlace::Exact);
    }

    const bool presenter = m_core->isOn(RVShow::Switch::PresenterScreen);
    if (presenter && !subWindow->isVisible()) {
        if (!subWindow->switchOn(m_subScreenView, m_mainView, this)) {
            m_core->setSwitch(RVShow::Switch::PresenterScreen, false, RVShow::Source::Core);
            return;
        }
    } else if (!presenter && subWindow->isVisible()) {
        subWindow->switchOff();
    }
    ui->actionSubEnable->setChecked(presenter);
}

void RVMainWindow::showRequest(RVCommand command, RVShow::Source source)
{
    Q_UNUSED(source);
    switch (command) {
    case RVCommand::Follow:
        if (ui->actionFollow->isEnabled())
            ui->actionFollow->toggle();
        break;
    case RVCommand::LeaveFullScreen:
        leaveFullScreenKeepingPlace();
        break;
    case RVCommand::ShowPanel:
        if (m_show)
            m_show->showPanel();
        break;
    default:
        break;
    }
}

void RVMainWindow::bookmarkUsed(int number, bool set, bool done)
{
    if (set)
        statusBar()->showMessage(tr("Bookmark %1 set.").arg(number), 3000);
    else if (done)
        statusBar()->showMessage(tr("Jumped to bookmark %1.").arg(number), 3000);
    else
        statusBar()->showMessage(tr("Bookmark %1 is not set.").arg(number), 3000);
}

void RVMainWindow::leaveFullScreenKeepingPlace()
{
    if (!isFullScreen())
        return;
    // The view's height changes; its place, speed and scrolling do not.
    showMaximized();
    ui->toolBar->show();
    ui->menuBar->show();
}
