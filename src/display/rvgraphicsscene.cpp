#include "rvgraphicsscene.h"

#include "rvgraphicstextitem.h"
#include "rvmarkup.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>

RVGraphicsScene::RVGraphicsScene()
    : QGraphicsScene(nullptr)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    m_topMargin = screen ? screen->virtualGeometry().height() / 2 : 0;
}

RVGraphicsScene::~RVGraphicsScene() = default;

void RVGraphicsScene::newTextItem()
{
    delete m_textItem;
    m_textItem = nullptr;
    ++m_generation;
    m_strips.clear();
    m_textItem = new RVGraphicsTextItem;
}

void RVGraphicsScene::adoptTextItem(const QList<QTextDocument *> &documents, bool mirrored)
{
    newTextItem();
    m_textItem->adoptPieces(documents);
    placeTextItem(mirrored);
}

void RVGraphicsScene::setTextItem(const QString &html, qreal width, bool mirrored)
{
    newTextItem();
    const QString bounded = RVMarkup::boundedMarkup(html);
    // The text item's document lays out in the application's font at the primary screen's
    // resolution.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QStringList pieces
        = RVMarkup::splitMarkup(bounded, width, RVGraphicsTextItem::pieceHeight, QGuiApplication::font(),
                                screen ? screen->logicalDotsPerInchY() : 96.0);
    if (pieces.size() > 1) {
        m_textItem->setPieces(pieces, width);
    } else {
        // No layout until the long paragraph is cut into blocks; then once, at the width.
        m_textItem->document()->setPageSize(QSizeF(0, 0));
        m_textItem->setHtml(bounded);
        RVGraphicsTextItem::splitLongParagraphs(m_textItem->document());
        m_textItem->setTextWidth(width);
        // Qt lays a changed document out bit by bit as it is shown and tells the item its size
        // later; the height is needed now.
        QAbstractTextDocumentLayout *layout = m_textItem->document()->documentLayout();
        emit layout->documentSizeChanged(layout->documentSize());
    }
    placeTextItem(mirrored);
}

void RVGraphicsScene::placeTextItem(bool mirrored)
{
    const QRectF bounds = m_textItem->boundingRect();
    const qreal w = bounds.width();
    const qreal h = bounds.height();
    if (mirrored) {
        QTransform transform;
        transform.translate(w * 0.5, h * 0.5);
        transform.rotate(180, Qt::YAxis);
        transform.translate(w * -0.5, h * -0.5);
        m_textItem->setTransform(transform);
    }
    m_textItem->setPos(0, 0);
    m_contentHeight = m_topMargin + h;
}

void RVGraphicsScene::addTextItem()
{
    if (m_textItem)
        addItem(m_textItem);
}

void RVGraphicsScene::setTextOffset(qreal y)
{
    if (m_textItem)
        m_textItem->setPos(0, m_topMargin - y);
}

void RVGraphicsScene::keyPressEvent(QKeyEvent *event)
{
    // Keys steer the prompter; the text item never sees them. A key the prompter does not use
    // stops here too: the view would hand it to its own hidden scroll bar, and a step of that
    // bar jumps the text.
    emit sig_keyPressed(event);
    event->accept();
}

void RVGraphicsScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        emit sig_mousePressed(event->button());
    QGraphicsScene::mousePressEvent(event);
}

void RVGraphicsScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    Q_UNUSED(rect);
    // Only through a view's OpenGL viewport; a scene rendered into an image has no context of
    // its own, and the current one may belong to another widget.
    QPaintEngine *engine = painter->paintEngine();
    QOpenGLContext *context = QOpenGLContext::currentContext();
    if (!engine || engine->type() != QPaintEngine::OpenGL2 || !context)
        return;
    painter->beginNativePainting();
    QOpenGLFunctions *gl = context->functions();
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->glEnable(GL_LINE_SMOOTH);
    gl->glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    painter->endNativePainting();
}
