#include "standins.h"

#include <QEvent>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

void TestHost::prompterKeyPress(QKeyEvent *event)
{
    keys.append(event->key());
}

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++count;
    return false;
}

void paintExposed(QPainter &painter, QGraphicsItem *item, const QRectF &exposed)
{
    QStyleOptionGraphicsItem option;
    option.exposedRect = exposed & item->boundingRect();
    painter.translate(0, -exposed.top());
    item->paint(&painter, &option, nullptr);
}
