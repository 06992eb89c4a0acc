// The main window as a desktop program: menu shortcuts, the full-screen command, the window
// titles and icon, the remembered language and the help window.
#include "rvmainwindow.h"
#include "ui_rvmainwindow.h"

#include "rvapplication.h"
#include "rvpaths.h"
#include "rvregularfile.h"
#include "rvsubview.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>

void RVMainWindow::setUpDesktop()
{
    setWindowIcon(RVApplication::programIcon());
    subWindow->setWindowIcon(RVApplication::programIcon());

    m_actionFullScreen = new QAction(this);
    m_actionFullScreen->setObjectName(QStringLiteral("actionFullScreen"));
    ui->menuControl->addSeparator();
    ui->menuControl->addAction(m_actionFullScreen);
    connect(m_actionFullScreen, &QAction::triggered, this, &RVMainWindow::toggleFullScreen);

    // None of these keys is one of the prompter's own (+, -, the paging keys, Escape, D, F,
    // Space, Return), which act whatever modifier is held.
    ui->actionOpenfile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ui->actionQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ui->actionHelp->setShortcut(QKeySequence(Qt::Key_F1));
    ui->actionConfig->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_actionFullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    // Full screen hides the menu bar, and a hidden menu's shortcuts would go with it.
    addActions({ ui->actionOpenfile, ui->actionQuit, ui->actionHelp, ui->actionConfig, m_actionFullScreen });

    // Only the operator's choice is remembered: triggered() is not emitted for the start-up
    // language, which is applied by calling the handlers.
    connect(ui->actionEnglish->actionGroup(), &QActionGroup::triggered, this,
            &RVMainWindow::rememberLanguage);
}

void RVMainWindow::retranslateDesktop()
{
    m_actionFullScreen->setText(tr("Full screen"));
    // The form's own title, not the window's: that one already names the previous script.
    const QString program = QCoreApplication::translate("RVMainWindow", "Rolvane1.2");
    setWindowTitle(m_scriptName.isEmpty() ? program : m_scriptName + QStringLiteral(" \u2014 ") + program);
    subWindow->setWindowTitle(QCoreApplication::translate("RVSubView", "Form"));
}

void RVMainWindow::placeBeside(QWidget *window) const
{
    // Inside the main window's right-hand side, below its menu and tool bars: the menus stay
    // in reach and the script's start stays in view on the left.
    const QRect frame = geometry();
    const int top = frame.top() + (menuBar()->isVisible() ? menuBar()->height() : 0)
        + (ui->toolBar->isVisible() ? ui->toolBar->height() : 0) + 24;
    const int left = std::max(frame.left(), frame.right() - window->width() - 24);
    window->move(left, std::max(frame.top(), top));
}

void RVMainWindow::toggleFullScreen()
{
    if (isFullScreen())
        leaveFullScreen();
    else
        enterFullScreen();
}

void RVMainWindow::showHelp()
{
    const QString folder = RVPaths::dataFolder(QStringLiteral("doc"));
    // Windows keeps a compiled help file; the desktop opens it.
    const QString chm = folder + QStringLiteral("/help.chm");
    if (QFileInfo::exists(chm)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(chm));
        return;
    }
    QString help = folder + QStringLiteral("/help.") + languageName() + QStringLiteral(".html");
    if (!QFileInfo::exists(help))
        help = folder + QStringLiteral("/help.html");
    if (!QFileInfo::exists(help)) {
        QMessageBox::warning(this, tr("warning"), tr("The help file %1 was not found.").arg(help));
        return;
    }
    // A FIFO or a device would block the window for good.
    QString notRegular;
    if (!RVRegularFile::check(help, &notRegular)) {
        statusBar()->showMessage(notRegular);
        return;
    }

    // A window of our own: a browser may be missing or refuse to start (Chromium as root).
    if (!m_help) {
        m_help = new QTextBrowser(this);
        m_help->setObjectName(QStringLiteral("helpWindow"));
        m_help->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
        m_help->setAttribute(Qt::WA_DeleteOnClose);
        m_help->setOpenExternalLinks(true);
        m_help->resize(900, 720);
        placeBeside(m_help);
    }
    m_help->setSearchPaths({ folder });
    m_help->setSource(QUrl::fromLocalFile(help));
    const QString title = m_help->documentTitle();
    m_help->setWindowTitle(title.isEmpty() ? tr("Help") : title);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}
