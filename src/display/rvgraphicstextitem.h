#pragma once

#include "rvshowplan.h"

#include <QGraphicsTextItem>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QTextBlock;
class QTextDocument;

// The one item that shows the whole script in the prompter scene. It paints only what is
// exposed: the script is one long paragraph, and Qt's own painting walks every line of a
// paragraph for each frame, so a frame would cost more the longer the script.
//
// A script too tall for one document (Qt's layout ends at about 8.4 million pixels) is laid
// out in several documents stacked top to bottom; the item covers them all, and document()
// is the first of them.
class RVGraphicsTextItem : public QGraphicsTextItem
{
public:
    RVGraphicsTextItem();
    ~RVGraphicsTextItem() override;

    /// How tall one document may be estimated before the text is laid out in pieces.
    static inline qreal pieceHeight = 4'000'000;

    /// Lays out the pieces of RVMarkup::splitMarkup at width, stacked: the seams keep the
    /// line spacing of one paragraph.
    void setPieces(const QStringList &pieces, qreal width);
    /// Shows documents made by preparePiece (on any thread, then moved to this item's), stacked
    /// in this order; the item takes them over.
    void adoptPieces(const QList<QTextDocument *> &documents);
    /// Gives up the documents shown, top to bottom, for the caller to delete, and is left with
    /// an empty one. Deleting a long text takes long: the caller can spread it over time.
    QList<QTextDocument *> releasePieces();
    /// Fills doc with one piece of html laid out at width; first and last tell where the piece
    /// lies, so that the seams keep the line spacing of one paragraph. Needs no item, so a
    /// worker thread can lay pieces out for adoptPieces.
    static void preparePiece(QTextDocument *doc, const QString &html, qreal width, bool first, bool last);
    /// Paragraphs longer than this are cut into blocks at line breaks.
    static inline int blockChars = 4096;
    /// Cuts doc's long paragraphs into blocks of about blockChars at their line breaks, with no
    /// margin or indent between them, so the lines stay where they are. A block shapes all of its
    /// text whenever a line of it is drawn, and the script is one long paragraph. Call it before
    /// the document is laid out.
    static void splitLongParagraphs(QTextDocument *doc);
    int pieceCount() const;
    QTextDocument *pieceDocument(int index) const;
    qreal pieceTop(int index) const;

    /// Words and characters to read, when counted beforehand (by the layout's worker).
    void setReadingUnits(const RVShowPlan::ReadingUnits &units) { m_readingUnits = units; }
    std::optional<RVShowPlan::ReadingUnits> readingUnits() const { return m_readingUnits; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    struct Piece
    {
        QTextDocument *document = nullptr;
        qreal top = 0;
        qreal height = 0;
        // What the cached facts were computed for.
        int revision = -1;
        QSizeF pageSize;
        bool plainFlow = false;
        QHash<int, QRectF> blockRects;
    };

    enum class Layers { Single, Background, Text };

    void clearPieces();
    void appendPiece(QTextDocument *doc);
    bool isPlainFlow(Piece &piece);
    QRectF blockRect(Piece &piece, const QTextBlock &block);
    void paintDocument(Piece &piece, QPainter *painter, const QRectF &clip, Layers layers,
                       const QStyleOptionGraphicsItem *option, QWidget *widget);
    void paintBlock(Piece &piece, QPainter *painter, const QTextBlock &block, const QPointF &offset,
                    const QRectF &clip, const QRectF &lineClip);

    // Empty while the text is one document.
    QList<Piece> m_pieces;
    Piece m_single;
    qreal m_height = 0;
    std::optional<RVShowPlan::ReadingUnits> m_readingUnits;
};
