#pragma once

#include <QGraphicsTextItem>
#include <QHash>
#include <QRectF>
#include <QSizeF>

class QTextBlock;

// The one item that shows the whole script in the prompter scene. It paints only what is
// exposed: the script is one long paragraph, and Qt's own painting walks every line of a
// paragraph for each frame, so a frame would cost more the longer the script.
class RVGraphicsTextItem : public QGraphicsTextItem
{
public:
    RVGraphicsTextItem();
    ~RVGraphicsTextItem() override;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    bool isPlainFlow();
    QRectF blockRect(const QTextBlock &block);
    void paintBlock(QPainter *painter, const QTextBlock &block, const QPointF &offset, const QRectF &clip,
                    const QRectF &lineClip);

    // What the cached facts were computed for.
    int m_revision = -1;
    QSizeF m_pageSize;
    bool m_plainFlow = false;
    QHash<int, QRectF> m_blockRects;
};
