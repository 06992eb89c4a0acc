#pragma once

#include "rvprompterhost.h"

#include <QList>
#include <QObject>
#include <QString>

class QGraphicsItem;
class QPainter;
class QRectF;

// Stand-ins shared by the display tests and the display benchmark.

// Stands in for the main window: counts what the views ask of it.
class TestHost : public RVPrompterHost
{
public:
    int speed = 30;
    int restarts = 0;
    int stops = 0;
    QList<int> keys;
    QList<Qt::MouseButton> clicks;

    int speedNumber() const override { return speed; }
    void prompterKeyPress(QKeyEvent *event) override;
    void prompterMousePress(Qt::MouseButton button) override { clicks.append(button); }
    void restartTimer() override { ++restarts; }
    void stopTimer() override { ++stops; }
};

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
