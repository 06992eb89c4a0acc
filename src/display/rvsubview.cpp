#include "rvsubview.h"
#include "ui_rvsubview.h"

#include "rvview.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>

RVSubView::RVSubView(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RVSubView)
{
    ui->setupUi(this);
    m_scrollBar = ui->verticalScrollBar;
    // The position bar follows the place for whoever reads it, but the glass shows the script
    // alone, across the whole width.
    m_scrollBar->setEnabled(false);
    m_scrollBar->hide();
}

RVSubView::~RVSubView()
{
    delete ui;
}

void RVSubView::addView(QWidget *view)
{
    // No frame round the script either: on black glass its grey line is all one would see.
    if (auto *frame = qobject_cast<QFrame *>(view))
        frame->setFrameShape(QFrame::NoFrame);
    ui->verticalLayout->addWidget(view);
}

bool RVSubView::switchOn(RVView *subScreenView, RVView *mainView, QWidget *warningParent)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    const int w = desktop.width();
    const int h = desktop.height();
    if (h <= 0 || w / h < 2) {
        QMessageBox::warning(warningParent, QCoreApplication::translate("RVMainWindow", "warning"),
                             QCoreApplication::translate("RVMainWindow", "sub-screen not open!"),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return false;
    }

    setGeometry(desktop.left() + w / 2, desktop.top(), w / 2, h);
    showFullScreen();

    if (!subScreenView || !mainView)
        return true;
    subScreenView->setScene(mainView->scene());
    const qreal halfWidth = subScreenView->width() / 2;
    const qreal halfHeight = subScreenView->height() / 2;
    QTransform mirror;
    mirror.translate(halfWidth, halfHeight);
    mirror.rotate(-180, Qt::YAxis);
    mirror.translate(-halfWidth, -halfHeight);
    subScreenView->setTransform(mirror);
    return true;
}

void RVSubView::switchOff()
{
    if (isVisible())
        hide();
}
