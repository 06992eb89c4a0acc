#pragma once

#include "rvmarkup.h"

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
    static constexpr int maxImageSide = RVMarkup::maxImageSide;

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};
