#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QFont;

// What the prompter does to script markup before Qt lays it out: plain string work, with the
// font and resolution handed in, so it needs no application.
namespace RVMarkup {

/// The largest width or height an image may claim in the layout, in pixels.
constexpr int maxImageSide = 2048;
/// How deep elements may nest before further start tags are left out.
constexpr int maxNesting = 256;

/// html that Qt lays out in bounded time: start tags beyond the nesting limit are left out
/// (Qt's parser takes time growing with the square of the nesting depth), and tables are
/// flattened into lines of text. html itself when there is nothing to change.
QString boundedMarkup(const QString &html);

/// html cut into pieces that each lay out well below the height where Qt's text layout
/// stops working (its fixed-point coordinates end at about 8.4 million pixels). Pieces are
/// cut after line breaks, each re-opening the elements open at the cut, so that they show
/// the same lines stacked; a stretch with no line break that is too tall by itself is cut
/// in its text. One piece, html itself, when its estimated height at width stays below
/// limit. The estimate errs on the tall side; font is the document's default font and
/// dotsPerInch the resolution its points are laid out at. With maxChars, a piece also ends at
/// the last line break before its document would hold more than that many characters (unless
/// it has none), so that no piece costs much to lay out.
QStringList splitMarkup(const QString &html, qreal width, qreal limit, const QFont &font, qreal dotsPerInch,
                        qsizetype maxChars = 0);
/// Where splitMarkup cuts: piece i is prefix + html[from, to) + suffix, the elements open at
/// its start re-opened and those open at its end closed.
struct Cut
{
    qsizetype from = 0;
    qsizetype to = 0;
    QString prefix;
    QString suffix;

    QString text(const QString &html) const;
};
/// The cuts of splitMarkup, without copying the pieces: a caller can make each piece when it
/// needs it and let the text go as it goes.
QList<Cut> cutMarkup(const QString &html, qreal width, qreal limit, const QFont &font, qreal dotsPerInch,
                     qsizetype maxChars = 0);

} // namespace RVMarkup
