#pragma once

#include <QGraphicsScene>

class RVGraphicsTextItem;

// The prompter scene: one text item that scrolling moves, mirrored on request. Keys and
// clicks on it go to the window that drives the prompter.
class RVGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    RVGraphicsScene();
    ~RVGraphicsScene() override;

    /// Replaces the text item by a new one showing html laid out at width (not yet added).
    void setTextItem(const QString &html, qreal width, bool mirrored);
    void addTextItem();
    /// Puts the text item's top edge at topMargin - y.
    void setTextOffset(qreal y);

    RVGraphicsTextItem *textItem() const { return m_textItem; }
    double contentHeight() const { return m_contentHeight; }
    int topMargin() const { return m_topMargin; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    RVGraphicsTextItem *m_textItem = nullptr;
    double m_contentHeight = 0;
    int m_topMargin = 0;
};
