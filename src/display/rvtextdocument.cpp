#include "rvtextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <algorithm>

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

namespace {

bool isVoidElement(const QString &name)
{
    static const QStringList names {
        QStringLiteral("br"),   QStringLiteral("img"),   QStringLiteral("hr"),  QStringLiteral("meta"),
        QStringLiteral("link"), QStringLiteral("input"), QStringLiteral("col"), QStringLiteral("area"),
        QStringLiteral("base"), QStringLiteral("param"), QStringLiteral("wbr"), QStringLiteral("source")
    };
    return names.contains(name);
}

// Elements that an element of the same name closes when it starts.
bool closesItsSibling(const QString &name)
{
    static const QStringList names { QStringLiteral("p"),  QStringLiteral("li"),    QStringLiteral("dt"),
                                     QStringLiteral("dd"), QStringLiteral("tr"),    QStringLiteral("td"),
                                     QStringLiteral("th"), QStringLiteral("option") };
    return names.contains(name);
}

} // namespace

// Follows the way Qt's HTML parser reads tags: spaces may follow '<', a quote starts a quoted
// word, a close tag closes the nearest open element of its name and is ignored without one.
// It counts at least as deep as Qt nests, so whatever it lets through stays within the limits.
QString RVTextDocument::boundedMarkup(const QString &html)
{
    QString result;
    bool dropped = false;
    qsizetype copiedUpTo = 0;
    QStringList open;
    int tables = 0;
    const qsizetype n = html.size();
    qsizetype pos = 0;
    auto skipSpaces = [&](qsizetype at) {
        while (at < n && html.at(at).isSpace())
            ++at;
        return at;
    };
    while (pos < n) {
        const qsizetype start = html.indexOf(QLatin1Char('<'), pos);
        if (start < 0)
            break;
        qsizetype at = skipSpaces(start + 1);
        if (at < n && html.at(at) == QLatin1Char('!')) {
            const bool comment = QStringView(html).mid(at, 3) == QLatin1String("!--");
            const qsizetype close
                = comment ? html.indexOf(QLatin1String("-->"), at + 3) : html.indexOf(QLatin1Char('>'), at);
            pos = close < 0 ? n : close + (comment ? 3 : 1);
            continue;
        }
        const bool closing = at < n && html.at(at) == QLatin1Char('/');
        if (closing)
            at = skipSpaces(at + 1);
        // The tag name, as far as Qt's word reading goes.
        const qsizetype nameStart = at;
        bool oddName = at < n && (html.at(at) == QLatin1Char('"') || html.at(at) == QLatin1Char('\''));
        while (!oddName && at < n) {
            const QChar c = html.at(at);
            if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()
                || (c == QLatin1Char('/') && at + 1 < n && html.at(at + 1) == QLatin1Char('>')))
                break;
            if (c == QLatin1Char('&'))
                oddName = true;
            ++at;
        }
        const QString name = html.mid(nameStart, at - nameStart).toLower();
        // The end of the tag: quoted attribute values may hold '>'.
        bool selfClosed = false;
        bool wordStart = true;
        while (at < n && html.at(at) != QLatin1Char('>')) {
            const QChar c = html.at(at);
            if (wordStart && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
                const qsizetype quote = html.indexOf(c, at + 1);
                at = quote < 0 ? n : quote + 1;
                wordStart = false;
                continue;
            }
            wordStart = c.isSpace() || c == QLatin1Char('=');
            selfClosed = c == QLatin1Char('/');
            ++at;
        }
        const qsizetype end = at < n ? at + 1 : n;
        pos = end;

        if (closing) {
            const qsizetype index = open.lastIndexOf(name);
            if (index >= 0) {
                for (qsizetype i = index; i < open.size(); ++i)
                    tables -= open.at(i) == QLatin1String("table");
                open.resize(index);
            }
            continue;
        }
        if (!oddName && (selfClosed || isVoidElement(name)))
            continue;
        if (!oddName && closesItsSibling(name) && !open.isEmpty() && open.last() == name)
            open.removeLast();
        const bool table = name == QLatin1String("table");
        if (oddName || open.size() >= maxNesting || (table && tables >= maxTableNesting)) {
            result += QStringView(html).mid(copiedUpTo, start - copiedUpTo);
            copiedUpTo = end;
            dropped = true;
            continue;
        }
        open.append(name);
        tables += table;
    }
    if (!dropped)
        return html;
    result += QStringView(html).mid(copiedUpTo);
    return result;
}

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
