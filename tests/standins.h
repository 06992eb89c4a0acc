#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QGraphicsItem;
class QPainter;
class QRectF;

// Stand-ins shared by the display tests and the display benchmark.

// Counts the paint events of the widget it filters (a viewport).
class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Paints an item with painter as a view does, exposing only `exposed` (item coordinates),
// whose top lands at the painter's top.
void paintExposed(QPainter &painter, QGraphicsItem *item, const QRectF &exposed);

// 120 lines of script, a role marker (A, B, C in turn) every ten lines.
QString rolesScript();
