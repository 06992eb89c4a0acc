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

// Table structure: Qt's table layout doubles its work with each level of nesting and does not
// finish with huge paddings or spacings, so tables are flattened into the running text.
bool isTablePart(const QString &name)
{
    static const QStringList names { QStringLiteral("table"), QStringLiteral("tr"),
                                     QStringLiteral("td"),    QStringLiteral("th"),
                                     QStringLiteral("thead"), QStringLiteral("tbody"),
                                     QStringLiteral("tfoot"), QStringLiteral("caption"),
                                     QStringLiteral("col"),   QStringLiteral("colgroup") };
    return names.contains(name);
}

} // namespace

// Reads tags the way Qt's HTML parser does: spaces may follow '<', a word may be quoted,
// attributes follow a space after the name, a close tag closes the nearest open element of its
// name and is ignored without one. It counts at least as deep as Qt nests, so whatever it lets
// through stays within the limit.
QString RVTextDocument::boundedMarkup(const QString &html)
{
    QString result;
    bool dropped = false;
    qsizetype copiedUpTo = 0;
    QStringList open;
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
        // A word as Qt reads one: quoted, or up to a space, '=', '<', '>' or "/>".
        auto wordEnd = [&](qsizetype from, bool *quoted, bool *entity) {
            if (from < n && (html.at(from) == QLatin1Char('"') || html.at(from) == QLatin1Char('\''))) {
                *quoted = true;
                const qsizetype quote = html.indexOf(html.at(from), from + 1);
                return quote < 0 ? n : quote + 1;
            }
            while (from < n) {
                const QChar c = html.at(from);
                if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace()
                    || (c == QLatin1Char('/') && from + 1 < n && html.at(from + 1) == QLatin1Char('>')))
                    break;
                if (c == QLatin1Char('&'))
                    *entity = true;
                ++from;
            }
            return from;
        };
        bool quoted = false;
        bool entity = false;
        const qsizetype nameStart = at;
        at = wordEnd(at, &quoted, &entity);
        // Names Qt would decode (entities, quotes) are not trusted.
        const bool oddName = quoted || entity;
        const QString name = html.mid(nameStart, at - nameStart).toLower();
        // Attributes follow only after a space; quoted values may hold '<' and '>'.
        if (!closing && at < n && html.at(at).isSpace()) {
            for (;;) {
                at = skipSpaces(at);
                if (at >= n || html.at(at) == QLatin1Char('>') || html.at(at) == QLatin1Char('/'))
                    break;
                bool q = false;
                bool e = false;
                const qsizetype keyEnd = wordEnd(at, &q, &e);
                if (keyEnd == at)
                    break;
                at = skipSpaces(keyEnd);
                if (at < n && html.at(at) == QLatin1Char('=')) {
                    at = skipSpaces(at + 1);
                    at = wordEnd(at, &q, &e);
                }
            }
        }
        // The rest of the tag, up to the first '>'.
        bool selfClosed = false;
        while (at < n && html.at(at) != QLatin1Char('>')) {
            selfClosed = selfClosed || html.at(at) == QLatin1Char('/');
            ++at;
        }
        const qsizetype end = at < n ? at + 1 : n;
        pos = end;

        auto leaveOut = [&](QLatin1String replacement) {
            result += QStringView(html).mid(copiedUpTo, start - copiedUpTo);
            result += replacement;
            copiedUpTo = end;
            dropped = true;
        };
        if (!oddName && isTablePart(name)) {
            // Rows start a line and the table's end ends one; cells are set apart by a space.
            if (!closing && name == QLatin1String("tr"))
                leaveOut(QLatin1String("<br>"));
            else if (closing && name == QLatin1String("table"))
                leaveOut(QLatin1String("<br>"));
            else if (!closing && (name == QLatin1String("td") || name == QLatin1String("th")))
                leaveOut(QLatin1String(" "));
            else
                leaveOut(QLatin1String(""));
            continue;
        }
        if (closing) {
            const qsizetype index = open.lastIndexOf(name);
            if (index >= 0)
                open.resize(index);
            continue;
        }
        if (!oddName && (selfClosed || isVoidElement(name)))
            continue;
        if (!oddName && closesItsSibling(name) && !open.isEmpty() && open.last() == name)
            open.removeLast();
        if (oddName || open.size() >= maxNesting) {
            leaveOut(QLatin1String(""));
            continue;
        }
        open.append(name);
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
