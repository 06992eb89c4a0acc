#include "rvmarkup.h"

#include <QFont>

#include <functional>

using namespace RVMarkup;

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

// A tag as Qt's HTML parser reads it.
struct Tag
{
    qsizetype end = 0; // just past the tag
    QString name; // lower case
    bool closing = false;
    bool selfClosed = false;
    bool comment = false; // a comment or declaration, which opens nothing
    bool oddName = false; // a name Qt would decode (entities, quotes), not to be trusted
};

// Reads tags the way Qt's HTML parser does: spaces may follow '<', a word may be quoted,
// attributes follow a space after the name, a close tag closes the nearest open element of its
// name and is ignored without one. start is the position of '<'.
Tag readTag(const QString &html, qsizetype start)
{
    Tag tag;
    const qsizetype n = html.size();
    auto skipSpaces = [&](qsizetype at) {
        while (at < n && html.at(at).isSpace())
            ++at;
        return at;
    };
    qsizetype at = skipSpaces(start + 1);
    if (at < n && html.at(at) == QLatin1Char('!')) {
        const bool comment = QStringView(html).mid(at, 3) == QLatin1String("!--");
        const qsizetype close
            = comment ? html.indexOf(QLatin1String("-->"), at + 3) : html.indexOf(QLatin1Char('>'), at);
        tag.end = close < 0 ? n : close + (comment ? 3 : 1);
        tag.comment = true;
        return tag;
    }
    tag.closing = at < n && html.at(at) == QLatin1Char('/');
    if (tag.closing)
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
    tag.oddName = quoted || entity;
    tag.name = html.mid(nameStart, at - nameStart).toLower();
    // Attributes follow only after a space; quoted values may hold '<' and '>'.
    if (!tag.closing && at < n && html.at(at).isSpace()) {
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
    while (at < n && html.at(at) != QLatin1Char('>')) {
        tag.selfClosed = tag.selfClosed || html.at(at) == QLatin1Char('/');
        ++at;
    }
    tag.end = at < n ? at + 1 : n;
    return tag;
}

} // namespace

// Counts at least as deep as Qt nests, so whatever it lets through stays within the limit.
QString RVMarkup::boundedMarkup(const QString &html)
{
    QString result;
    bool dropped = false;
    qsizetype copiedUpTo = 0;
    QStringList open;
    const qsizetype n = html.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype start = html.indexOf(QLatin1Char('<'), pos);
        if (start < 0)
            break;
        const Tag tag = readTag(html, start);
        const qsizetype end = tag.end;
        pos = end;
        if (tag.comment)
            continue;
        const bool closing = tag.closing;
        const bool selfClosed = tag.selfClosed;
        const bool oddName = tag.oddName;
        const QString &name = tag.name;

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

namespace {

// Elements that start a block of their own, each adding at least a line and its margins.
// The margins counted above and below each block, in pixels: more than the prompter's own
// markup or Qt's defaults give a block.
constexpr qreal blockMarginPx = 50;

bool startsBlock(const QString &name)
{
    static const QStringList names {
        QStringLiteral("p"),  QStringLiteral("div"),   QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"),    QStringLiteral("h5"),         QStringLiteral("h6"),
        QStringLiteral("li"), QStringLiteral("ul"),    QStringLiteral("ol"),         QStringLiteral("dl"),
        QStringLiteral("dt"), QStringLiteral("dd"),    QStringLiteral("blockquote"), QStringLiteral("pre"),
        QStringLiteral("hr"), QStringLiteral("center")
    };
    return names.contains(name);
}

// The largest value given to a style property anywhere in html (in tags or not: too tall an
// estimate is harmless), in pixels for lengths and in percent for proportions.
struct LargestValues
{
    qreal fontPx = 0;
    qreal lineHeightPx = 0;
    qreal lineHeightPercent = 100;
};

LargestValues largestValues(const QString &html, qreal pixelsPerPoint)
{
    LargestValues values;
    auto scan = [&](QLatin1String property, const std::function<void(qreal, QStringView)> &take) {
        const qsizetype n = html.size();
        for (qsizetype at = html.indexOf(property, 0, Qt::CaseInsensitive); at >= 0;
             at = html.indexOf(property, at + 1, Qt::CaseInsensitive)) {
            qsizetype i = at + property.size();
            while (i < n && (html.at(i).isSpace() || html.at(i) == QLatin1Char(':')))
                ++i;
            const qsizetype numberStart = i;
            while (i < n && (html.at(i).isDigit() || html.at(i) == QLatin1Char('.')))
                ++i;
            bool ok = false;
            const qreal number = QStringView(html).mid(numberStart, i - numberStart).toDouble(&ok);
            if (ok && number > 0)
                take(number, QStringView(html).mid(i, 2));
        }
    };
    scan(QLatin1String("font-size"), [&](qreal number, QStringView unit) {
        // Points unless said otherwise: the taller reading.
        const qreal px
            = unit.compare(QLatin1String("px"), Qt::CaseInsensitive) == 0 ? number : number * pixelsPerPoint;
        values.fontPx = qMax(values.fontPx, px);
    });
    scan(QLatin1String("line-height"), [&](qreal number, QStringView unit) {
        if (unit.startsWith(QLatin1Char('%')))
            values.lineHeightPercent = qMax(values.lineHeightPercent, number);
        else if (unit.compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
            values.lineHeightPx = qMax(values.lineHeightPx, number);
        else
            values.lineHeightPercent = qMax(values.lineHeightPercent, number * 100);
    });
    return values;
}

} // namespace

QString RVMarkup::Cut::text(const QString &html) const
{
    QString piece;
    piece.reserve(prefix.size() + (to - from) + suffix.size());
    piece += prefix;
    piece += QStringView(html).mid(from, to - from);
    piece += suffix;
    return piece;
}

QStringList RVMarkup::splitMarkup(const QString &html, qreal width, qreal limit, const QFont &font,
                                  qreal dotsPerInch, qsizetype maxChars)
{
    const QList<Cut> cuts = cutMarkup(html, width, limit, font, dotsPerInch, maxChars);
    // One piece is the text itself, shared.
    if (cuts.size() == 1 && cuts.first().prefix.isEmpty() && cuts.first().suffix.isEmpty())
        return { html };
    QStringList pieces;
    for (const Cut &cut : cuts)
        pieces.append(cut.text(html));
    return pieces;
}

namespace {

// The characters a document makes of html[from, to), text without tags: an entity is one.
// Every search stays inside the stretch (and an entity's name within 32 characters), so that
// counting all of a text's stretches is linear in its size.
qsizetype documentChars(const QString &html, qsizetype from, qsizetype to)
{
    const QStringView text = QStringView(html).mid(from, to - from);
    qsizetype chars = text.size();
    for (qsizetype amp = text.indexOf(QLatin1Char('&')); amp >= 0;
         amp = text.indexOf(QLatin1Char('&'), amp + 1)) {
        const qsizetype semicolon = text.mid(amp, 33).indexOf(QLatin1Char(';'));
        if (semicolon > 0)
            chars -= semicolon;
    }
    return chars;
}

} // namespace

QList<RVMarkup::Cut> RVMarkup::cutMarkup(const QString &html, qreal width, qreal limit, const QFont &font,
                                         qreal dotsPerInch, qsizetype maxChars)
{
    const qreal pixelsPerPoint = dotsPerInch / 72.0;
    const LargestValues values = largestValues(html, pixelsPerPoint);
    const qreal defaultPx
        = font.pixelSize() > 0 ? font.pixelSize() : qMax(qreal(1), font.pointSizeF()) * pixelsPerPoint;
    // Headings and <font size> reach three times the default size. Sizes beyond a few thousand
    // pixels are not drawn as text anyway, and would make a piece of every line.
    const qreal fontPx = qMin(qMax(values.fontPx, defaultPx * 3), qreal(16384));
    // A line's height with fallback fonts and leading stays below 1.6 em.
    const qreal pitch = qMax(fontPx * 1.6 * qMin(values.lineHeightPercent, qreal(1000)) / 100,
                             qMin(values.lineHeightPx, qreal(65536)));
    // A character takes at most 1.25 em; word wrapping leaves at worst half of a line empty.
    const qreal perChar = width > 0 ? pitch * 2 * fontPx * 1.25 / width : 0;
    const qreal perBlock = pitch + 2 * blockMarginPx;

    struct Open
    {
        QString name;
        QString tag;
    };
    QList<Open> open;
    QList<Cut> cuts;
    QString prefix;
    QString styleSheets;
    qsizetype pieceStart = 0;
    qreal used = 0;
    // The last place after a line break, with what was open there.
    qsizetype breakAt = -1;
    QList<Open> openAtBreak;
    qreal usedAtBreak = 0;
    // Characters the piece's document will hold, counted high (markup white space as
    // written).
    qsizetype chars = 0;
    qsizetype charsAtBreak = 0;

    auto cut = [&](qsizetype at, const QList<Open> &stack) {
        Cut piece { pieceStart, at, prefix, QString() };
        for (auto it = stack.crbegin(); it != stack.crend(); ++it)
            piece.suffix += QLatin1String("</") + it->name + QLatin1Char('>');
        cuts.append(std::move(piece));
        prefix = styleSheets;
        for (const Open &element : stack)
            prefix += element.tag;
        pieceStart = at;
        breakAt = -1;
    };
    auto cutAtBreak = [&]() {
        if (breakAt <= pieceStart)
            return false;
        cut(breakAt, openAtBreak);
        used -= usedAtBreak;
        chars -= charsAtBreak;
        return true;
    };

    const qsizetype n = html.size();
    qsizetype pos = 0;
    while (pos < n) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        const qsizetype textEnd = lt < 0 ? n : lt;
        while (perChar > 0 && pos < textEnd && used + (textEnd - pos) * perChar > limit) {
            if (cutAtBreak())
                continue;
            // Too tall without a line break: cut in the text, after a space where there is one,
            // never inside an entity or a character pair.
            qsizetype at = pos + qsizetype(qMax(qreal(0), (limit - used) / perChar));
            at = qBound(pos, at, textEnd);
            const qsizetype space = html.lastIndexOf(QLatin1Char(' '), at - 1);
            if (space >= pos && space >= at - 200)
                at = space + 1;
            const qsizetype amp = html.lastIndexOf(QLatin1Char('&'), at - 1);
            if (amp >= pos && amp >= at - 32 && html.indexOf(QLatin1Char(';'), amp) >= at)
                at = amp;
            if (at > pos && at < n && html.at(at).isLowSurrogate())
                --at;
            if (at <= pieceStart)
                at = qMin(textEnd, pieceStart + 1);
            used += (at - pos) * perChar;
            pos = at;
            cut(at, open);
            used = 0;
            chars = 0;
        }
        used += (textEnd - pos) * perChar;
        chars += documentChars(html, pos, textEnd);
        pos = textEnd;
        if (lt < 0)
            break;

        const Tag tag = readTag(html, lt);
        pos = tag.end;
        if (tag.comment)
            continue;
        const QString &name = tag.name;
        if (!tag.closing && !tag.oddName && name == QLatin1String("style")) {
            // Style sheets apply to the whole text, so every later piece gets them too.
            const qsizetype close = html.indexOf(QLatin1String("</style"), pos, Qt::CaseInsensitive);
            const qsizetype closeEnd = close < 0 ? -1 : html.indexOf(QLatin1Char('>'), close);
            pos = closeEnd < 0 ? n : closeEnd + 1;
            styleSheets += QStringView(html).mid(lt, pos - lt);
            continue;
        }
        if (tag.closing) {
            for (qsizetype i = open.size() - 1; i >= 0; --i) {
                if (open.at(i).name == name) {
                    open.resize(i);
                    break;
                }
            }
            continue;
        }
        if (name == QLatin1String("img"))
            used += maxImageSide + pitch;
        else if (name == QLatin1String("br"))
            used += pitch;
        else if (startsBlock(name))
            used += perBlock;
        if (name == QLatin1String("img") || name == QLatin1String("br") || startsBlock(name))
            ++chars;
        if (!tag.oddName && (tag.selfClosed || isVoidElement(name))) {
            if (name == QLatin1String("br")) {
                // The line that would take the piece past maxChars begins the next one.
                if (maxChars > 0 && chars > maxChars)
                    cutAtBreak();
                breakAt = pos;
                openAtBreak = open;
                usedAtBreak = used;
                charsAtBreak = chars;
            }
        } else {
            if (!tag.oddName && closesItsSibling(name) && !open.isEmpty() && open.last().name == name)
                open.removeLast();
            open.append(Open { name, html.mid(lt, pos - lt) });
        }
        while (used > limit && cutAtBreak()) { }
    }
    cuts.append(Cut { pieceStart, n, cuts.isEmpty() ? QString() : prefix, QString() });
    return cuts;
}
