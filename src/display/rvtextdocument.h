#pragma once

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

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
