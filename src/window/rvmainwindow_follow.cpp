// Follow mode in the main window: the switch, its availability and the status it shows.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvsubview.h"
#include "rvview.h"
#include "rvvoicefollower.h"

void RVMainWindow::setupFollow()
{
    // The follower gives the show a target; the show's frames move the text, and the views
    // follow the show.
    m_follower = new RVVoiceFollower(m_mainView, m_core, this);
    connect(m_follower, &RVVoiceFollower::sig_availabilityChanged, this, &RVMainWindow::updateFollowAction);
    updateFollowAction();
}

void RVMainWindow::setFollowRecording(const QString &path)
{
    m_follower->setRecording(path);
}

void RVMainWindow::updateFollowAction()
{
    if (!m_follower)
        return;
    const QString problem = m_follower->problem();
    // While it runs, or gets ready to, it can always be switched off.
    const bool running = m_follower->isActive() || m_follower->isPreparing();
    const bool usable = problem.isEmpty() || running;
    // It got ready and could not listen after all (the reason is the tool tip now).
    if (!running && ui->actionFollow->isChecked())
        ui->actionFollow->setChecked(false);
    ui->actionFollow->setEnabled(usable);
    if (usable) {
        ui->actionFollow->setToolTip(
            m_follower->recording().isEmpty()
                ? tr("Scroll with the presenter's voice (V)")
                : tr("Scroll with the recording \"%1\" (V)").arg(m_follower->recording()));
    } else {
        ui->actionFollow->setToolTip(problem);
    }
    const QString status = m_follower->isPreparing() ? tr("Follow: getting ready")
        : m_follower->isActive()                     ? tr("Follow: listening")
                                                     : QString();
    m_mainView->setFollowStatus(status);
    m_subScreenView->setFollowStatus(status);
    repaintViews();
}

void RVMainWindow::on_actionFollow_toggled(bool checked)
{
    if (checked) {
        if (!m_core->isLoaded()) {
            ui->actionFollow->setChecked(false);
            return;
        }
        // The timer and the voice would pull the text two ways.
        m_core->setFollowing(true, RVShow::Source::Follow);
        if (ui->btn_playAndPause->defaultAction() == ui->actionPause)
            ui->btn_playAndPause->setDefaultAction(ui->actionPlay);
        if (!m_follower->start())
            ui->actionFollow->setChecked(false);
    } else {
        m_follower->stop();
        m_core->setFollowing(false, RVShow::Source::Follow);
    }
    updateFollowAction();
}
