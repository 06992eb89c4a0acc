#pragma once

#include "rvstripcache.h"

#include <QGraphicsScene>

class QTextDocument;
class RVGraphicsTextItem;

// The prompter scene: one text item that scrolling moves, mirrored on request. Keys and
// clicks on it are announced to whoever drives the prompter; the text item never sees them.
class RVGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    RVGraphicsScene();
    ~RVGraphicsScene() override;

    /// Replaces the text item by a new one showing html laid out at width (not yet added).
    void setTextItem(const QString &html, qreal width, bool mirrored);
    /// The same with documents laid out beforehand (RVLayoutJob), which the new item takes over.
    void adoptTextItem(const QList<QTextDocument *> &documents, bool mirrored);
    void addTextItem();
    /// Puts the text item's top edge at topMargin - y.
    void setTextOffset(qreal y);

    RVGraphicsTextItem *textItem() const { return m_textItem; }
    double contentHeight() const { return m_contentHeight; }
    int topMargin() const { return m_topMargin; }
    /// Counts the text items this scene has had; a cached strip of another one is stale.
    quint64 generation() const { return m_generation; }
    /// The pre-rendered strips that every view showing this scene composes its frames from.
    RVStripCache &stripCache() { return m_strips; }

signals:
    /// A key pressed while the scene has the focus; the event is accepted afterwards.
    void sig_keyPressed(QKeyEvent *event);
    /// The left or right mouse button pressed on the scene.
    void sig_mousePressed(Qt::MouseButton button);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void newTextItem();
    void placeTextItem(bool mirrored);

    RVGraphicsTextItem *m_textItem = nullptr;
    double m_contentHeight = 0;
    int m_topMargin = 0;
    quint64 m_generation = 0;
    RVStripCache m_strips;
};
