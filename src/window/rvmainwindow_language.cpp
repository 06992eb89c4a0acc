#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

// Placeholder until the interface languages land: the start-up step only switches the
// sub-screen on.
void RVMainWindow::initLanguage(int)
{
    ui->actionSubEnable->setChecked(true);
}

void RVMainWindow::on_actionEnglish_toggled(bool) { }

void RVMainWindow::on_actionJapanese_triggered(bool) { }

void RVMainWindow::on_actionChinese_triggered(bool) { }
