#include "rvgraphicstextitem.h"

#include "rvtextdocument.h"
#include "rvview.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextCursor>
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

} // namespace

void RVGraphicsTextItem::splitLongParagraphs(QTextDocument *doc)
{
    // Lists and tables draw their blocks themselves: a new block there would be a new item
    // or cell.
    if (!doc->rootFrame()->childFrames().isEmpty())
        return;
    QList<int> cuts;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.length() <= blockChars || block.textList())
            continue;
        const QString text = block.text();
        int from = 0;
        for (int at = blockChars; at < text.size(); ++at) {
            if (text.at(at) == QChar::LineSeparator && at - from >= blockChars) {
                cuts.append(block.position() + at);
                from = at + 1;
            }
        }
    }
    // From the end, so that the positions before each cut stay as they are. The line break
    // becomes a paragraph break with no margin or indent on either side of it: the lines
    // stand exactly where they stood.
    QTextCursor cursor(doc);
    for (auto it = cuts.crbegin(); it != cuts.crend(); ++it) {
        cursor.setPosition(*it + 1);
        const QTextCharFormat separator = cursor.charFormat();
        const QTextBlockFormat format = cursor.blockFormat();
        cursor.setPosition(*it, QTextCursor::KeepAnchor);
        QTextBlockFormat after = format;
        after.setTopMargin(0);
        after.setTextIndent(0);
        cursor.insertBlock(after, separator);
        QTextBlockFormat before = format;
        before.setBottomMargin(0);
        QTextCursor(cursor.block().previous()).setBlockFormat(before);
    }
}

void RVGraphicsTextItem::preparePiece(QTextDocument *doc, const QString &html, qreal width, bool first,
                                      bool last)
{
    // No layout until the seams are set: one pass per piece.
    doc->setPageSize(QSizeF(0, 0));
    doc->setUndoRedoEnabled(false);
    doc->setHtml(html);
    if (!last) {
        // A piece ends with the line break it was cut after, which would open an empty line.
        QTextCursor end(doc);
        end.movePosition(QTextCursor::End);
        if (doc->characterAt(end.position() - 1) == QChar::LineSeparator)
            end.deletePreviousChar();
    }
    splitLongParagraphs(doc);
    QTextFrame *root = doc->rootFrame();
    QTextFrameFormat frameFormat = root->frameFormat();
    if (!first) {
        // The piece goes on with the line after a line break: no margin above it, and the
        // paragraph's first-line indent is not repeated.
        frameFormat.setTopMargin(0);
        QTextCursor cursor(doc->begin());
        QTextBlockFormat format = cursor.blockFormat();
        format.setTopMargin(0);
        format.setTextIndent(0);
        cursor.setBlockFormat(format);
    }
    if (!last) {
        frameFormat.setBottomMargin(0);
        QTextCursor cursor(doc->lastBlock());
        QTextBlockFormat format = cursor.blockFormat();
        format.setBottomMargin(0);
        cursor.setBlockFormat(format);
    }
    root->setFrameFormat(frameFormat);
    doc->setTextWidth(width);
    // Lays out the whole piece now rather than on first sight.
    doc->documentLayout()->documentSize();
}

void RVGraphicsTextItem::clearPieces()
{
    for (Piece &piece : m_pieces) {
        if (piece.document != document())
            delete piece.document;
    }
    m_pieces.clear();
    m_height = 0;
}

void RVGraphicsTextItem::appendPiece(QTextDocument *doc)
{
    Piece piece;
    piece.document = doc;
    piece.top = m_height;
    piece.height = doc->size().height();
    m_height += piece.height;
    m_pieces.append(piece);
}

void RVGraphicsTextItem::setPieces(const QStringList &pieces, qreal width)
{
    prepareGeometryChange();
    clearPieces();
    const int count = int(pieces.size());
    for (int i = 0; i < count; ++i) {
        QTextDocument *doc = i == 0 ? document() : new RVTextDocument(this);
        preparePiece(doc, pieces.at(i), width, i == 0, i == count - 1);
        appendPiece(doc);
    }
}

void RVGraphicsTextItem::adoptPieces(const QList<QTextDocument *> &documents)
{
    if (documents.isEmpty())
        return;
    prepareGeometryChange();
    clearPieces();
    QTextDocument *previous = document();
    for (QTextDocument *doc : documents)
        doc->setParent(this);
    setDocument(documents.first());
    if (previous && previous != documents.first() && previous->parent() == this)
        delete previous;
    for (QTextDocument *doc : documents)
        appendPiece(doc);
}

QList<QTextDocument *> RVGraphicsTextItem::releasePieces()
{
    prepareGeometryChange();
    QList<QTextDocument *> documents;
    if (m_pieces.isEmpty()) {
        documents.append(document());
    } else {
        documents.reserve(m_pieces.size());
        for (const Piece &piece : std::as_const(m_pieces))
            documents.append(piece.document);
    }
    m_pieces.clear();
    m_height = 0;
    m_single = Piece();
    setDocument(new RVTextDocument(this));
    for (QTextDocument *doc : std::as_const(documents))
        doc->setParent(nullptr);
    return documents;
}

int RVGraphicsTextItem::pieceCount() const
{
    return m_pieces.isEmpty() ? 1 : int(m_pieces.size());
}

QTextDocument *RVGraphicsTextItem::pieceDocument(int index) const
{
    return m_pieces.isEmpty() ? document() : m_pieces.at(index).document;
}

qreal RVGraphicsTextItem::pieceTop(int index) const
{
    return m_pieces.isEmpty() ? 0 : m_pieces.at(index).top;
}

QRectF RVGraphicsTextItem::boundingRect() const
{
    if (m_pieces.isEmpty())
        return QGraphicsTextItem::boundingRect();
    return QRectF(0, 0, m_pieces.first().document->size().width(), m_height);
}

bool RVGraphicsTextItem::isPlainFlow(Piece &piece)
{
    QTextDocument *doc = piece.document;
    if (doc->revision() == piece.revision && doc->pageSize() == piece.pageSize)
        return piece.plainFlow;
    piece.revision = doc->revision();
    piece.pageSize = doc->pageSize();
    piece.blockRects.clear();
    // Tables, floats, lists and rules are drawn by Qt's own painting; the prompter's rich text
    // has none of them.
    bool plain = doc->rootFrame()->childFrames().isEmpty() && doc->rootFrame()->frameFormat().border() == 0
        && doc->pageSize().width() > 0;
    for (QTextBlock block = doc->begin(); plain && block.isValid(); block = block.next()) {
        if (block.textList()
            || block.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            plain = false;
    }
    piece.plainFlow = plain;
    return plain;
}

QRectF RVGraphicsTextItem::blockRect(Piece &piece, const QTextBlock &block)
{
    // QTextLayout::boundingRect walks every line, so it is taken once per layout.
    auto it = piece.blockRects.constFind(block.blockNumber());
    if (it != piece.blockRects.constEnd())
        return *it;
    const QRectF rect = block.layout()->boundingRect();
    piece.blockRects.insert(block.blockNumber(), rect);
    return rect;
}

void RVGraphicsTextItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    // A view that composed this frame from cached strips has the text already.
    if (const auto *view = widget ? qobject_cast<const RVView *>(widget->parentWidget()) : nullptr;
        view && view->lastFrameFromStrips())
        return;
    const QRectF clip = option->exposedRect;
    if (m_pieces.isEmpty()) {
        m_single.document = document();
        paintDocument(m_single, painter, clip, Layers::Single, option, widget);
        return;
    }
    // The first piece reaching the clip, then down to its bottom.
    int first = 0;
    if (clip.isValid()) {
        auto it = std::upper_bound(m_pieces.cbegin(), m_pieces.cend(), clip.top(),
                                   [](qreal y, const Piece &piece) { return y < piece.top; });
        first = qMax(0, int(it - m_pieces.cbegin()) - 1);
    }
    // Backgrounds first, as in one document: glyphs reaching over a seam stay visible.
    for (const Layers layers : { Layers::Background, Layers::Text }) {
        for (int i = first; i < m_pieces.size(); ++i) {
            Piece &piece = m_pieces[i];
            if (clip.isValid() && piece.top > clip.bottom())
                break;
            painter->save();
            painter->translate(0, piece.top);
            paintDocument(piece, painter, clip.isValid() ? clip.translated(0, -piece.top) : clip, layers,
                          option, widget);
            painter->restore();
        }
    }
}

void RVGraphicsTextItem::paintDocument(Piece &piece, QPainter *painter, const QRectF &clip, Layers layers,
                                       const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    QTextDocument *doc = piece.document;
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    // Finishes any pending layout, so the facts below hold.
    layout->documentSize();
    const bool single = layers == Layers::Single;
    if (!isPlainFlow(piece)) {
        if (layers == Layers::Background)
            return;
        if (single) {
            QGraphicsTextItem::paint(painter, option, widget);
            return;
        }
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, defaultTextColor());
        if (clip.isValid()) {
            painter->save();
            painter->setClipRect(clip, Qt::IntersectClip);
            context.clip = clip;
        }
        layout->draw(painter, context);
        if (clip.isValid())
            painter->restore();
        return;
    }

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
    if (background != Qt::NoBrush && layers != Layers::Text) {
        const QPointF origin = frameRect.topLeft()
            + QPointF(frameFormat.leftMargin() + frameFormat.border(),
                      frameFormat.topMargin() + frameFormat.border());
        const QRectF gradientRect(0, 0, painter->device()->width(), painter->device()->height());
        // A piece's background stays on the piece, or it would cover the one above.
        QRectF fill = clip;
        if (!single)
            fill = clip.isValid() ? clip & QRectF(QPointF(0, 0), doc->size())
                                  : QRectF(QPointF(0, 0), doc->size());
        fillBackground(painter, fill, background, origin, gradientRect);
    }
    if (layers == Layers::Background) {
        painter->restore();
        return;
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
            const QRectF r = blockRect(piece, block).translated(offset + block.layout()->position());
            if (r.bottom() < clip.top())
                lo = mid + 1;
            else
                hi = mid;
        }
    }
    for (QTextBlock block = doc->findBlockByNumber(lo); block.isValid(); block = block.next()) {
        const QRectF r = blockRect(piece, block).translated(offset + block.layout()->position());
        if (clip.isValid() && r.top() > clip.bottom())
            break;
        paintBlock(piece, painter, block, offset, clip, lineClip);
    }
    painter->restore();
}

void RVGraphicsTextItem::paintBlock(Piece &piece, QPainter *painter, const QTextBlock &block,
                                    const QPointF &offset, const QRectF &clip, const QRectF &lineClip)
{
    QTextLayout *tl = block.layout();
    const QRectF r = blockRect(piece, block).translated(offset + tl->position());
    if (!block.isVisible() || (clip.isValid() && (r.bottom() < clip.y() || r.top() > clip.bottom())))
        return;

    const QBrush background = block.blockFormat().background();
    if (background != Qt::NoBrush)
        fillBackground(painter, r, background, r.topLeft());

    const QPen oldPen = painter->pen();
    painter->setPen(defaultTextColor());

    // Lines are picked against the clip as the document layout picks them. Qt's own drawing
    // lets the block's glyphs go afterwards: kept, every block ever drawn would hold them.
    tl->draw(painter, offset, {}, lineClip);
    painter->setPen(oldPen);
}
