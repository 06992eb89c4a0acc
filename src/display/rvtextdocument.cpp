#include "rvtextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextFormat>
#include <QTextObjectInterface>

namespace {

// Stands in for Qt's image handler, which falls back to reading the named file itself when
// the document hands it no image.
class BlankImageHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat image = format.toImageFormat();
        auto side = [](bool has, qreal value) {
            if (!has || !(value > 0))
                return 0.0;
            return qMin(value, qreal(RVTextDocument::maxImageSide));
        };
        return QSizeF(side(image.hasProperty(QTextFormat::ImageWidth), image.width()),
                      side(image.hasProperty(QTextFormat::ImageHeight), image.height()));
    }

    void drawObject(QPainter *, const QRectF &, QTextDocument *, int, const QTextFormat &) override { }
};

} // namespace

RVTextDocument::RVTextDocument(QObject *parent)
    : QTextDocument(parent)
{
    documentLayout()->registerHandler(QTextFormat::ImageObject, new BlankImageHandler(this));
}

RVTextDocument::~RVTextDocument() = default;

QVariant RVTextDocument::loadResource(int type, const QUrl &name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    // A valid but empty value, so that no default resource provider is asked either.
    return QVariant(QByteArray());
}

#include "rvtextdocument.moc"
