#include "rvsubview.h"
#include "ui_rvsubview.h"

#include "rvview.h"

#include <QCoreApplication>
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
    // The position bar only shows where the text is; it cannot be dragged.
    m_scrollBar->setEnabled(false);
}

RVSubView::~RVSubView()
{
    delete ui;
}

void RVSubView::addView(QWidget *view)
{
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
