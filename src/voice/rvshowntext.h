#pragma once

#include "rvscriptwords.h"

#include <QList>
#include <QPointer>
#include <QRectF>

class QTextDocument;
class RVGraphicsTextItem;

// The script's words as the prompter shows them, and where each one stands on the text
// item: the line that holds it, and how far along that line it is.
class RVShownText
{
public:
    struct Piece
    {
        QPointer<QTextDocument> document;
        qreal top = 0;
        int offset = 0; // position of the piece's first character in the whole text
    };
    /// What read() finds, taken in two halves so that the long one can run on another thread.
    struct Reading
    {
        QList<Piece> pieces;
        QString text;
        QList<RVScriptWord> words;
        int allWords = 0;
    };
    /// The item's pieces and text, on the item's thread.
    static Reading collect(const RVGraphicsTextItem *item);
    /// The words of the collected text, on any thread.
    static void analyse(Reading &reading);
    void adopt(Reading &&reading);

    /// Reads the words of the item's text (all of its stacked pieces).
    void read(const RVGraphicsTextItem *item);
    void clear();

    const QList<RVScriptWord> &words() const { return m_words; }
    int wordCount() const { return int(m_words.size()); }
    /// The shown text, one character per document position, pieces one after the other.
    const QString &text() const { return m_text; }
    /// Words in any language, English or not (see RVScriptWords::countAllWords).
    int allWordCount() const { return m_allWords; }

    /// The line box holding the character at position, in item coordinates; along is how far
    /// into the line the character starts (0 at its start, towards 1 at its end).
    QRectF lineBox(int position, double *along = nullptr) const;
    /// The character position at item height y (the nearest line), -1 without text.
    int positionAt(qreal y) const;
    /// The word whose line is at item height y: the first word at or after the line's start.
    int wordAt(qreal y) const;
    /// The number of lines above the one holding position, counted over all pieces.
    int lineNumber(int position) const;

private:
    int pieceOf(int position) const;

    QList<Piece> m_pieces;
    QList<RVScriptWord> m_words;
    int m_allWords = 0;
    QString m_text;
};
