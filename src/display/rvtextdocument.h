#pragma once

#include <QStringList>
#include <QTextDocument>

// The document behind the prompter's text item. Script text arrives as markup from files and
// from remote peers, so nothing it names is ever fetched: images, style sheets and every other
// resource load as nothing, and images take only their declared (bounded) size, drawn empty.
class RVTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit RVTextDocument(QObject *parent = nullptr);
    ~RVTextDocument() override;

    /// The largest width or height an image may claim in the layout, in pixels.
    static constexpr int maxImageSide = 2048;
    /// How deep elements may nest before further start tags are left out.
    static constexpr int maxNesting = 256;

    /// html that Qt lays out in bounded time: start tags beyond the nesting limit are left out
    /// (Qt's parser takes time growing with the square of the nesting depth), and tables are
    /// flattened into lines of text. html itself when there is nothing to change.
    static QString boundedMarkup(const QString &html);

    /// html cut into pieces that each lay out well below the height where Qt's text layout
    /// stops working (its fixed-point coordinates end at about 8.4 million pixels). Pieces are
    /// cut after line breaks, each re-opening the elements open at the cut, so that they show
    /// the same lines stacked; a stretch with no line break that is too tall by itself is cut
    /// in its text. One piece, html itself, when its estimated height at width stays below
    /// limit. The estimate errs on the tall side.
    static QStringList splitMarkup(const QString &html, qreal width, qreal limit);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
