#include "rvgraphicstextitem.h"

#include "rvtextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>

RVGraphicsTextItem::RVGraphicsTextItem()
{
    setDocument(new RVTextDocument(this));
    // Without it every paint gets the whole item as its exposed rectangle.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption, true);
}

RVGraphicsTextItem::~RVGraphicsTextItem() = default;

namespace {

void fillBackground(QPainter *painter, const QRectF &rect, QBrush brush, const QPointF &origin,
                    const QRectF &gradientRect = QRectF())
{
    painter->save();
    if (brush.style() >= Qt::LinearGradientPattern && brush.style() <= Qt::ConicalGradientPattern) {
        if (!gradientRect.isNull()) {
            QTransform m;
            m.translate(gradientRect.left(), gradientRect.top());
            m.scale(gradientRect.width(), gradientRect.height());
            brush.setTransform(m);
            const_cast<QGradient *>(brush.gradient())->setCoordinateMode(QGradient::LogicalMode);
        }
    } else {
        painter->setBrushOrigin(origin);
    }
    painter->fillRect(rect, brush);
    painter->restore();
}

// The height the layout engine uses to decide whether a line lies above the clip.
qreal lineExtent(const QTextLine &line)
{
    return line.ascent() + line.descent() + (line.leadingIncluded() ? qMax(qreal(0), line.leading()) : 0);
}

} // namespace

bool RVGraphicsTextItem::isPlainFlow()
{
    QTextDocument *doc = document();
    if (doc->revision() == m_revision && doc->pageSize() == m_pageSize)
        return m_plainFlow;
    m_revision = doc->revision();
    m_pageSize = doc->pageSize();
    m_blockRects.clear();
    // Tables, floats, lists and rules are drawn by Qt's own painting; the prompter's rich text
    // has none of them.
    m_plainFlow = doc->rootFrame()->childFrames().isEmpty() && doc->rootFrame()->frameFormat().border() == 0
        && doc->pageSize().width() > 0;
    for (QTextBlock block = doc->begin(); m_plainFlow && block.isValid(); block = block.next()) {
        if (block.textList()
            || block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            m_plainFlow = false;
    }
    return m_plainFlow;
}

QRectF RVGraphicsTextItem::blockRect(const QTextBlock &block)
{
    // QTextLayout::boundingRect walks every line, so it is taken once per layout.
    auto it = m_blockRects.constFind(block.blockNumber());
    if (it != m_blockRects.constEnd())
        return *it;
    const QRectF rect = block.layout()->boundingRect();
    m_blockRects.insert(block.blockNumber(), rect);
    return rect;
}

void RVGraphicsTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // Finishes any pending layout, so the facts below hold.
    layout->documentSize();
    if (!isPlainFlow()) {
        QGraphicsTextItem::paint(painter, option, widget);
        return;
    }

    const QRectF clip = option->exposedRect;
    QTextFrame *root = doc->rootFrame();
    const QRectF frameRect = layout->frameBoundingRect(root);
    const QPointF offset = frameRect.topLeft().toPoint();
    if (clip.isValid()
        && (offset.y() > clip.bottom() || offset.y() + frameRect.height() < clip.top()
            || offset.x() > clip.right() || offset.x() + frameRect.width() < clip.left()))
        return;

    painter->save();
    if (clip.isValid())
        painter->setClipRect(clip, Qt::IntersectClip);

    const QTextFrameFormat frameFormat = root->frameFormat();
    const QBrush background = frameFormat.background();
    if (background != Qt::NoBrush) {
        const QPointF origin = frameRect.topLeft()
            + QPointF(frameFormat.leftMargin() + frameFormat.border(),
                      frameFormat.topMargin() + frameFormat.border());
        const QRectF gradientRect(0, 0, painter->device()->width(), painter->device()->height());
        fillBackground(painter, clip, background, origin, gradientRect);
    }

    // Lines are picked against the clip and the root frame, as the document layout does.
    QRectF lineClip = frameRect.adjusted(frameFormat.leftMargin(), 0, -frameFormat.rightMargin(), 0);
    if (clip.isValid())
        lineClip &= clip;

    // Blocks of the root frame are stacked top to bottom: find the first one reaching the clip.
    int lo = 0;
    int hi = doc->blockCount();
    if (clip.isValid()) {
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const QTextBlock block = doc->findBlockByNumber(mid);
            const QRectF r = blockRect(block).translated(offset + block.layout()->position());
            if (r.bottom() < clip.top())
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    for (QTextBlock block = doc->findBlockByNumber(lo); block.isValid(); block = block.next()) {
        const QRectF r = blockRect(block).translated(offset + block.layout()->position());
        if (clip.isValid() && r.top() > clip.bottom())
            break;
        paintBlock(painter, block, offset, clip, lineClip);
    }
    painter->restore();
}

void RVGraphicsTextItem::paintBlock(QPainter *painter, const QTextBlock &block, const QPointF &offset,
                                    const QRectF &clip, const QRectF &lineClip)
{
    QTextLayout *tl = block.layout();
    const QRectF r = blockRect(block).translated(offset + tl->position());
    if (!block.isVisible() || (clip.isValid() && (r.bottom() < clip.y() || r.top() > clip.bottom())))
        return;

    const QBrush background = block.blockFormat().background();
    if (background != Qt::NoBrush)
        fillBackground(painter, r, background, r.topLeft());

    const QPen oldPen = painter->pen();
    painter->setPen(defaultTextColor());

    const QPointF position = offset + tl->position();
    const int count = tl->lineCount();
    int first = 0;
    int last = count;
    if (lineClip.isValid()) {
        const qreal top = lineClip.y() - position.y();
        const qreal bottom = top + lineClip.height();
        // Lines wholly above the clip: the last of them is drawn too, as Qt does.
        int lo = 0;
        int hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            const QTextLine line = tl->lineAt(mid);
            if (line.y() + lineExtent(line) < top)
                lo = mid + 1;
            else
                hi = mid;
        }
        first = qMax(0, lo - 1);
        lo = first;
        hi = count;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (tl->lineAt(mid).y() > bottom)
                hi = mid;
            else
                lo = mid + 1;
        }
        last = lo;
    }
    for (int i = first; i < last; ++i)
        tl->lineAt(i).draw(painter, position);
    painter->setPen(oldPen);
}
