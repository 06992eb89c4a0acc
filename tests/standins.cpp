/*
 * Counts paint events, paints a graphics item without a view and generates a script with role
 * markers.
 */
#include "standins.h"

#include <QEvent>
#include <QGraphicsItem>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

bool PaintCounter::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++count;
    // False passes the event on, so the widget still paints.
    return false;
}

void paintExposed(QPainter &painter, QGraphicsItem *item, const QRectF &exposed)
{
    QStyleOptionGraphicsItem option;
    option.exposedRect = exposed & item->boundingRect();
    painter.translate(0, -exposed.top());
    item->paint(&painter, &option, nullptr);
}

QString rolesScript()
{
    QString text;
    const QString roles[]
        = { QStringLiteral("[roler_A]"), QStringLiteral("[roler_B]"), QStringLiteral("[roler_C]") };
    for (int i = 0; i < 120; ++i) {
        if (i % 10 == 0)
            text += roles[(i / 10) % 3];
        text += QStringLiteral("Line %1 of the long test script.\n").arg(i);
    }
    return text;
}
