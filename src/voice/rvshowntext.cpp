/*
 * Translates between heights on the text item, character positions in the joined text of all
 * pieces, and indexes into the word list. A reading is made in order: collect() copies the text
 * out of the documents, analyse() works on that copy alone, and adopt() puts the result in place.
 * Later lookups ask the documents' layouts for lines, so positions are meaningful only while the
 * documents hold the text that was collected. Pieces do not own their documents, and each lookup
 * checks that the document still exists.
 */
#include "rvshowntext.h"

#include "rvgraphicstextitem.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

void RVShownText::clear()
{
    // Assigned rather than cleared: a cleared list keeps (or, when shared, allocates anew)
    // its capacity.
    m_pieces = {};
    m_words = {};
    m_allWords = 0;
    m_text.clear();
}

RVShownText::Reading RVShownText::collect(const RVGraphicsTextItem *item)
{
    Reading reading;
    if (!item)
        return reading;
    for (int i = 0; i < item->pieceCount(); ++i) {
        QTextDocument *doc = item->pieceDocument(i);
        // The offset is taken before this piece's text is added, so it equals the length of all
        // earlier pieces.
        reading.pieces.append({ doc, item->pieceTop(i), int(reading.text.size()) });
        // Raw text keeps one character per document position.
        reading.text += doc->toRawText();
    }
    return reading;
}

void RVShownText::analyse(Reading &reading)
{
    reading.words = RVScriptWords::split(reading.text);
    reading.allWords = RVScriptWords::countAllWords(reading.text);
}

// Pieces, text and words are replaced together, since word positions count from the offsets of the
// same reading.
void RVShownText::adopt(Reading &&reading)
{
    m_pieces = std::move(reading.pieces);
    m_text = std::move(reading.text);
    m_words = std::move(reading.words);
    m_allWords = reading.allWords;
}

void RVShownText::read(const RVGraphicsTextItem *item)
{
    Reading reading = collect(item);
    analyse(reading);
    adopt(std::move(reading));
}

// Picks the last piece starting at or before position: with offsets 0 and 100, 99 is in piece 0
// and 100 in piece 1. Without pieces it still returns 0, so callers must check the list
// themselves.
int RVShownText::pieceOf(int position) const
{
    int piece = 0;
    while (piece + 1 < m_pieces.size() && m_pieces.at(piece + 1).offset <= position)
        ++piece;
    return piece;
}

QRectF RVShownText::lineBox(int position, double *along) const
{
    // Set first, so that every early return leaves a defined value; those returns give a null
    // rectangle.
    if (along)
        *along = 0;
    if (m_pieces.isEmpty())
        return QRectF();
    const Piece &piece = m_pieces.at(pieceOf(position));
    if (!piece.document)
        return QRectF();
    // Positions are narrowed twice: from the whole text to the document here, then to the block,
    // which is what its layout counts in.
    const int local = position - piece.offset;
    const QTextBlock block = piece.document->findBlock(local);
    const QTextLayout *layout = block.layout();
    if (!block.isValid() || !layout || layout->lineCount() == 0)
        return QRectF();
    const QTextLine line = layout->lineForTextPosition(local - block.position());
    if (!line.isValid())
        return QRectF();
    // Covers the text only, not the full width available, so along is a share of the written line:
    // with left 20 and width 200, x 70 gives 0.25.
    const QRectF box = line.naturalTextRect();
    if (along && box.width() > 0) {
        const qreal x = line.cursorToX(local - block.position());
        *along = std::clamp((x - box.left()) / box.width(), 0.0, 1.0);
    }
    const qreal top = piece.top + layout->position().y() + line.y();
    return QRectF(layout->position().x() + box.left(), top, box.width(), line.height());
}

// Returns the start of the last line whose top is at or above y; a height above the first line
// gives the start of the first piece.
int RVShownText::positionAt(qreal y) const
{
    if (m_pieces.isEmpty())
        return -1;
    int p = 0;
    while (p + 1 < m_pieces.size() && m_pieces.at(p + 1).top <= y)
        ++p;
    const Piece &piece = m_pieces.at(p);
    if (!piece.document)
        return -1;
    const qreal local = y - piece.top;
    int best = piece.offset;
    for (QTextBlock block = piece.document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = layout->position().y() + line.y();
            // Relies on lines coming from top to bottom: with tops 0, 30 and 60, a local height of
            // 45 stops at the third line and returns the second.
            if (top > local)
                return best;
            best = piece.offset + block.position() + line.textStart();
        }
    }
    return best;
}

int RVShownText::wordAt(qreal y) const
{
    const int position = positionAt(y);
    if (position < 0 || m_words.isEmpty())
        return -1;
    // Skips words that end at or before position, so a word running across it is still found: for
    // position 10, a word covering 4 to 9 is passed over and one covering 8 to 12 is taken. Beyond
    // the last word, the last one is returned.
    const auto found
        = std::lower_bound(m_words.cbegin(), m_words.cend(), position,
                           [](const RVScriptWord &w, int p) { return w.position + w.length <= p; });
    return found == m_words.cend() ? int(m_words.size()) - 1 : int(found - m_words.cbegin());
}

// Adds up the lines of every block before the one holding position, then the line's zero-based
// number in its own block: 10 lines in earlier pieces, 3 in earlier blocks and the second line
// give 14.
int RVShownText::lineNumber(int position) const
{
    int lines = 0;
    const int target = pieceOf(position);
    for (int p = 0; p <= target && p < m_pieces.size(); ++p) {
        const Piece &piece = m_pieces.at(p);
        if (!piece.document)
            return lines;
        for (QTextBlock block = piece.document->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *layout = block.layout();
            if (!layout)
                continue;
            const int local = position - piece.offset - block.position();
            // The piece has to match too, because local is only meaningful within the piece that
            // holds position.
            if (p == target && local >= 0 && local < block.length()) {
                const QTextLine line
                    = layout->lineForTextPosition(std::min(local, std::max(0, block.length() - 1)));
                return lines + (line.isValid() ? line.lineNumber() : 0);
            }
            lines += layout->lineCount();
        }
    }
    return lines;
}
