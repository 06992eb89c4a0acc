/*
 * Decides which parts of a script count as markup and rewrites the text to match. analyse() reads
 * a tag at each '<' and gives the known ones a fate, in text order; literalized() and
 * escapedAsLiteral() then walk the text alongside that list, so both follow the same rule. The
 * first keeps real markup and escapes or drops the rest, while the second escapes just what the
 * first would have taken for markup. withBreakOpportunities() works on rich text instead and puts
 * zero-width spaces into long unbroken runs. The only lasting data are two lookup tables, filled
 * at first use and constant afterwards.
 */
#include "scriptmarkup.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace ScriptMarkup {

namespace {

// The entities Qt's rich text knows (those of HTML 4, and apos).
const QSet<QString> &knownEntities()
{
    // Built once, on the first call; C++ makes that initialisation safe when a worker thread and
    // the window thread get here together. Lookups are case-sensitive, since "Dagger" and "dagger"
    // are different characters.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *name :
             { "AElig",   "Aacute",  "Acirc",  "Agrave",  "Alpha",    "Aring",  "Atilde", "Auml",   "Beta",
               "Ccedil",  "Chi",     "Dagger", "Delta",   "ETH",      "Eacute", "Ecirc",  "Egrave", "Epsilon",
               "Eta",     "Euml",    "Gamma",  "Iacute",  "Icirc",    "Igrave", "Iota",   "Iuml",   "Kappa",
               "Lambda",  "Mu",      "Ntilde", "Nu",      "OElig",    "Oacute", "Ocirc",  "Ograve", "Omega",
               "Omicron", "Oslash",  "Otilde", "Ouml",    "Phi",      "Pi",     "Prime",  "Psi",    "Rho",
               "Scaron",  "Sigma",   "THORN",  "Tau",     "Theta",    "Uacute", "Ucirc",  "Ugrave", "Upsilon",
               "Uuml",    "Xi",      "Yacute", "Yuml",    "Zeta",     "aacute", "acirc",  "acute",  "aelig",
               "agrave",  "alefsym", "alpha",  "amp",     "and",      "ang",    "aring",  "asymp",  "atilde",
               "auml",    "bdquo",   "beta",   "brvbar",  "bull",     "cap",    "ccedil", "cedil",  "cent",
               "chi",     "circ",    "clubs",  "cong",    "copy",     "crarr",  "cup",    "curren", "dArr",
               "dagger",  "darr",    "deg",    "delta",   "diams",    "divide", "eacute", "ecirc",  "egrave",
               "empty",   "emsp",    "ensp",   "epsilon", "equiv",    "eta",    "eth",    "euml",   "euro",
               "exist",   "fnof",    "forall", "frac12",  "frac14",   "frac34", "frasl",  "gamma",  "ge",
               "gt",      "hArr",    "harr",   "hearts",  "hellip",   "iacute", "icirc",  "iexcl",  "igrave",
               "image",   "infin",   "int",    "iota",    "iquest",   "isin",   "iuml",   "kappa",  "lArr",
               "lambda",  "lang",    "laquo",  "larr",    "lceil",    "ldquo",  "le",     "lfloor", "lowast",
               "loz",     "lrm",     "lsaquo", "lsquo",   "lt",       "macr",   "mdash",  "micro",  "middot",
               "minus",   "mu",      "nabla",  "nbsp",    "ndash",    "ne",     "ni",     "not",    "notin",
               "nsub",    "ntilde",  "nu",     "oacute",  "ocirc",    "oelig",  "ograve", "oline",  "omega",
               "omicron", "oplus",   "or",     "ordf",    "ordm",     "oslash", "otilde", "otimes", "ouml",
               "para",    "part",    "permil", "perp",    "phi",      "pi",     "piv",    "plusmn", "pound",
               "prime",   "prod",    "prop",   "psi",     "quot",     "rArr",   "radic",  "rang",   "raquo",
               "rarr",    "rceil",   "rdquo",  "real",    "reg",      "rfloor", "rho",    "rlm",    "rsaquo",
               "rsquo",   "sbquo",   "scaron", "sdot",    "sect",     "shy",    "sigma",  "sigmaf", "sim",
               "spades",  "sub",     "sube",   "sum",     "sup",      "sup1",   "sup2",   "sup3",   "supe",
               "szlig",   "tau",     "there4", "theta",   "thetasym", "thinsp", "thorn",  "tilde",  "times",
               "trade",   "uArr",    "uacute", "uarr",    "ucirc",    "ugrave", "uml",    "upsih",  "upsilon",
               "uuml",    "weierp",  "xi",     "yacute",  "yen",      "yuml",   "zeta",   "zwj",    "zwnj",
               "apos" })
            set.insert(QLatin1String(name));
        return set;
    }();
    return names;
}

// Decides what analyse() does with a start tag: a Holder has to wait for its close tag, a Void
// element is complete by itself, and a SiblingClosed one stands with or without a close tag.
enum class Kind { Holder, Void, SiblingClosed };

// The elements Qt's rich text knows. Holders hold text up to their close tag, so one left
// open would take over the rest of the script; void elements hold nothing; the others end
// where a sibling starts or their parent ends.
const QHash<QString, Kind> &knownElements()
{
    // The keys are lower case, as readTag() returns its names, so tags match in whatever case they
    // were typed.
    static const QHash<QString, Kind> elements = [] {
        QHash<QString, Kind> map;
        for (const char *name :
             { "a",    "address", "b",     "big",    "blockquote", "caption", "center", "cite",
               "code", "dfn",     "div",   "dl",     "em",         "font",    "h1",     "h2",
               "h3",   "h4",      "h5",    "h6",     "i",          "kbd",     "nobr",   "ol",
               "pre",  "s",       "samp",  "script", "small",      "span",    "strong", "style",
               "sub",  "sup",     "table", "title",  "tt",         "u",       "ul",     "var" })
            map.insert(QLatin1String(name), Kind::Holder);
        for (const char *name : { "br", "hr", "img", "meta", "link" })
            map.insert(QLatin1String(name), Kind::Void);
        for (const char *name : { "p", "li", "dt", "dd", "tr", "td", "th", "thead", "tbody", "tfoot", "html",
                                  "head", "body", "qt" })
            map.insert(QLatin1String(name), Kind::SiblingClosed);
        return map;
    }();
    return elements;
}

// No tag of a script is this long; the bound keeps a '<' without its '>' from costing more
// than this much reading.
constexpr qsizetype maxTagLength = 1024;

// ASCII letters only: a '<' followed by a digit, a space or an accented letter does not start a
// tag.
bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isAttributeNameChar(QChar c)
{
    return isNameChar(c) || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':')
        || c == QLatin1Char('.');
}

// One tag as readTag() found it. The name may be filled in even when the tag turns out to be
// malformed, so check end before using the rest.
struct Tag
{
    qsizetype start = 0;
    // Offset just past the closing '>'.
    qsizetype end = -1; // -1: no tag
    QString name; // lower case; empty for comments and declarations
    bool closing = false;
    bool sized = false; // an img with a width or height
};

// Where "-->" lies after each comment opening, found once for the whole text.
struct CommentEnds
{
    qsizetype next = -2; // -2: not searched yet, -1: none left
    // Calls must come with growing offsets, as analyse() makes them. A close found earlier is
    // reused while it still lies at or after `from`, and once none is left the text is not
    // searched again, so many unclosed comment openings do not each cost a scan to the end.
    qsizetype find(QStringView text, qsizetype from)
    {
        if (next == -1)
            return -1;
        if (next < from) {
            next = text.indexOf(u"-->", from);
            if (next < 0)
                return -1;
        }
        return next;
    }
};

// Reads the tag whose '<' is at `at`. A return before end is set means that the characters there
// are not a well-formed tag. The element name is not checked against the known ones here;
// analyse() does that.
Tag readTag(QStringView text, qsizetype at, CommentEnds *comments)
{
    Tag tag;
    tag.start = at;
    const qsizetype n = text.size();
    // Bounds tags and declarations; a comment may be longer, as its end is searched for in the
    // whole text.
    const qsizetype limit = std::min(n, at + maxTagLength);
    qsizetype i = at + 1;
    if (i >= n)
        return tag;
    if (text.at(i) == QLatin1Char('!')) {
        if (text.mid(i, 3) == u"!--") {
            qsizetype close = -1;
            if (comments) {
                close = comments->find(text, i + 3);
            } else {
                close = text.indexOf(u"-->", i + 3);
            }
            if (close >= 0)
                tag.end = close + 3;
            return tag;
        }
        // A declaration runs to the next '>', but another '<' before it means that this one was
        // only text.
        for (qsizetype j = i + 1; j < limit; ++j) {
            if (text.at(j) == QLatin1Char('<'))
                return tag;
            if (text.at(j) == QLatin1Char('>')) {
                tag.end = j + 1;
                return tag;
            }
        }
        return tag;
    }
    if (text.at(i) == QLatin1Char('/')) {
        tag.closing = true;
        ++i;
    }
    if (i >= limit || !isNameStart(text.at(i)))
        return tag;
    const qsizetype nameStart = i;
    while (i < limit && isNameChar(text.at(i)))
        ++i;
    tag.name = text.mid(nameStart, i - nameStart).toString().toLower();
    auto skipSpaces = [&] {
        while (i < limit && text.at(i).isSpace())
            ++i;
    };
    // A close tag may have blanks after its name and nothing else; with an attribute it is not a
    // tag.
    if (tag.closing) {
        skipSpaces();
        if (i < limit && text.at(i) == QLatin1Char('>'))
            tag.end = i + 1;
        return tag;
    }
    // Each round reads one attribute, or ends the tag at '>' or at a slash directly followed by
    // '>'. Everything else returns with end still -1.
    for (;;) {
        const qsizetype beforeSpaces = i;
        skipSpaces();
        if (i >= limit)
            return tag;
        const QChar c = text.at(i);
        if (c == QLatin1Char('>')) {
            tag.end = i + 1;
            return tag;
        }
        if (c == QLatin1Char('/')) {
            if (i + 1 < limit && text.at(i + 1) == QLatin1Char('>'))
                tag.end = i + 2;
            return tag;
        }
        // An attribute must be set off from what stands before it.
        if (i == beforeSpaces || !isAttributeNameChar(c))
            return tag;
        const qsizetype attributeStart = i;
        while (i < limit && isAttributeNameChar(text.at(i)))
            ++i;
        const QStringView attribute = text.mid(attributeStart, i - attributeStart);
        // The presence of the attribute is enough; its value is not looked at.
        if (attribute.compare(u"width", Qt::CaseInsensitive) == 0
            || attribute.compare(u"height", Qt::CaseInsensitive) == 0)
            tag.sized = true;
        // Remembered because the blanks after the name may belong to an equals sign or may set off
        // the next attribute.
        const qsizetype afterName = i;
        skipSpaces();
        if (i < limit && text.at(i) == QLatin1Char('=')) {
            ++i;
            skipSpaces();
            if (i >= limit)
                return tag;
            const QChar quote = text.at(i);
            if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
                qsizetype close = i + 1;
                // Only the matching quote ends the value, so '<' and '>' may stand inside it.
                while (close < limit && text.at(close) != quote)
                    ++close;
                if (close >= limit)
                    return tag;
                i = close + 1;
            } else {
                // A slash does not end an unquoted value: one directly before the '>' is taken as
                // part of the value, and the '>' then ends the tag.
                const qsizetype valueStart = i;
                while (i < limit) {
                    const QChar v = text.at(i);
                    if (v.isSpace() || v == QLatin1Char('"') || v == QLatin1Char('\'')
                        || v == QLatin1Char('<') || v == QLatin1Char('>') || v == QLatin1Char('=')
                        || v == QLatin1Char('`'))
                        break;
                    ++i;
                }
                if (i == valueStart)
                    return tag;
            }
        } else {
            // Goes back to before the blanks. Otherwise the next round would start right at the
            // following attribute, see no blank before it and refuse the tag.
            i = afterName;
        }
    }
}

// Length of the entity starting with the '&' at `at` when Qt knows it, else 0.
qsizetype entityLength(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    qsizetype i = at + 1;
    if (i < n && text.at(i) == QLatin1Char('#')) {
        ++i;
        const bool hex = i < n && (text.at(i) == QLatin1Char('x') || text.at(i) == QLatin1Char('X'));
        if (hex)
            ++i;
        const qsizetype digitsStart = i;
        // At most eight digits are read, and the semicolon is required: "&#8212;" gives a length
        // of 7, the same without its semicolon gives 0.
        while (i < n && i - digitsStart < 8
               && (text.at(i).isDigit() || (hex && QStringLiteral("abcdefABCDEF").contains(text.at(i)))))
            ++i;
        if (i == digitsStart || i >= n || text.at(i) != QLatin1Char(';'))
            return 0;
        return i + 1 - at;
    }
    const qsizetype nameStart = i;
    // The longest name in the table has eight characters, so ten are enough, and a long word after
    // an '&' is given up early.
    while (i < n && i - nameStart < 10 && isNameChar(text.at(i)))
        ++i;
    if (i == nameStart || i >= n || text.at(i) != QLatin1Char(';'))
        return 0;
    if (!knownEntities().contains(text.mid(nameStart, i - nameStart).toString()))
        return 0;
    return i + 1 - at;
}

// Keep leaves the tag as markup, Literal makes it show as typed, and Drop takes the whole tag out
// of the text.
enum class Fate { Keep, Literal, Drop };

// The two lists run in parallel: the tag at an index has its fate at the same index, so they must
// grow together.
struct Analysis
{
    QList<Tag> tags; // every well-formed tag of a known element, and comments, in order
    QList<Fate> fates;
};

// Settles the fates in one pass, changing an earlier one when a close tag turns up. With b opened,
// i opened and b closed, both start tags begin as Literal; the close tag turns b to Keep, and i
// stays Literal.
Analysis analyse(QStringView text)
{
    Analysis result;
    CommentEnds comments;
    const QHash<QString, Kind> &elements = knownElements();
    QHash<QString, QList<qsizetype>> open; // per element, the start tags not yet closed
    // Counts sized images only: the test below drops an unsized one before it reaches the counter.
    int images = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('<')); at >= 0;
         at = text.indexOf(QLatin1Char('<'), at + 1)) {
        Tag tag = readTag(text, at, &comments);
        if (tag.end < 0)
            continue;
        if (tag.name.isEmpty()) {
            result.tags.append(tag);
            result.fates.append(Fate::Keep);
            // The search resumes right after the tag, so a '<' inside a comment or a quoted value
            // is not read as a tag of its own.
            at = tag.end - 1;
            continue;
        }
        const auto element = elements.constFind(tag.name);
        // Unknown elements get no entry, and literalized() escapes a '<' that has none.
        if (element == elements.constEnd())
            continue;
        const qsizetype index = result.tags.size();
        Fate fate = Fate::Keep;
        if (tag.closing) {
            // A close tag pairs with the latest open start of the same name, whatever other
            // elements were opened in between. Void elements are not entered in `open`, so a close
            // tag for one comes out literal.
            QList<qsizetype> &starts = open[tag.name];
            if (starts.isEmpty()) {
                fate = Fate::Literal;
            } else {
                result.fates[starts.last()] = Fate::Keep;
                starts.removeLast();
            }
        } else if (*element == Kind::Void) {
            // An image names nothing that is ever fetched: it is a blank of its declared size,
            // and without one it shows nothing. Qt's layout slows down with many of them.
            if (tag.name == QLatin1String("img") && (!tag.sized || ++images > maxImages))
                fate = Fate::Drop;
        } else {
            // Elements that need no close tag are entered too, so that a close tag typed for one
            // finds its partner and is kept.
            open[tag.name].append(index);
            // A holder stays literal unless a close tag turns up for it.
            if (*element == Kind::Holder)
                fate = Fate::Literal;
        }
        result.tags.append(tag);
        result.fates.append(fate);
        at = tag.end - 1;
    }
    return result;
}

} // namespace

// Returns the offset just past the tag at `at`, or -1 when there is none or `at` is out of range.
// A well-formed tag counts whatever its name.
qsizetype tagEnd(QStringView text, qsizetype at)
{
    if (at < 0 || at >= text.size() || text.at(at) != QLatin1Char('<'))
        return -1;
    return readTag(text, at, nullptr).end;
}

QString literalized(const QString &script)
{
    const QStringView text(script);
    const Analysis analysis = analyse(text);
    QString result; // sized at the first change
    qsizetype next = 0; // the next tag of the analysis
    const qsizetype n = text.size();
    // Each change moves it to 1 or more, so a 0 at the end proves that nothing was replaced.
    qsizetype from = 0; // start of the stretch copied as it is
    // Copies the untouched stretch before a change. It does not move `from`, so each caller has to
    // set it past what was replaced.
    auto flush = [&](qsizetype to) { result += text.mid(from, to - from); };
    for (qsizetype at = 0; at < n; ++at) {
        const QChar c = text.at(at);
        if (c == QLatin1Char('<')) {
            // Passes the entries of tags that the walk has already jumped over.
            while (next < analysis.tags.size() && analysis.tags.at(next).start < at)
                ++next;
            if (next < analysis.tags.size() && analysis.tags.at(next).start == at) {
                const Tag &tag = analysis.tags.at(next);
                const Fate fate = analysis.fates.at(next);
                if (fate == Fate::Keep) {
                    // Stops on the tag's last character, as the loop steps on by itself. The tag
                    // is not copied here: it stays part of the pending stretch.
                    at = tag.end - 1;
                    continue;
                }
                if (fate == Fate::Drop) {
                    flush(at);
                    from = tag.end;
                    at = tag.end - 1;
                    continue;
                }
            }
            // Only the '<' is replaced. The rest of the tag is walked as ordinary text, so its
            // tabs and ampersands are treated as well.
            flush(at);
            result += QStringLiteral("&lt;");
            from = at + 1;
        } else if (c == QLatin1Char('&')) {
            const qsizetype length = entityLength(text, at);
            if (length > 0) {
                // A known entity stays as markup, so a script can write a character by its name.
                at += length - 1;
                continue;
            }
            // A lone '&' before a blank shows as typed anyway; one before a word could be read
            // as the start of an entity.
            if (at + 1 < n && (isNameChar(text.at(at + 1)) || text.at(at + 1) == QLatin1Char('#'))) {
                // "R&D" is escaped here, while "R & D" stays as it is.
                flush(at);
                result += QStringLiteral("&amp;");
                from = at + 1;
            }
        } else if (c == QLatin1Char('\t')) {
            flush(at);
            result += QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
            from = at + 1;
        }
    }
    // Nothing to change: the script itself, shared, instead of a copy as large.
    if (from == 0)
        return script;
    flush(n);
    return result;
}

// Prepares foreign text, such as a PDF's, so that literalized() finds no markup in it. What
// literalized() would itself turn into text, such as an unpaired b, a lone '&' or a tab, is left
// alone.
QString escapedAsLiteral(const QString &text)
{
    const QStringView view(text);
    const Analysis analysis = analyse(view);
    QString result;
    result.reserve(text.size() + 16);
    qsizetype next = 0;
    for (qsizetype at = 0; at < view.size(); ++at) {
        const QChar c = view.at(at);
        if (c == QLatin1Char('<')) {
            while (next < analysis.tags.size() && analysis.tags.at(next).start < at)
                ++next;
            // Everything the rule would take for markup: kept tags, and images it would drop.
            if (next < analysis.tags.size() && analysis.tags.at(next).start == at
                && analysis.fates.at(next) != Fate::Literal) {
                // Escaping the '<' is enough to undo the tag. The walk goes on inside it, so
                // entities in its attributes are escaped too.
                result += QStringLiteral("&lt;");
                continue;
            }
        } else if (c == QLatin1Char('&') && entityLength(view, at) > 0) {
            // Escaping the ampersand makes the entity show as it was typed: "&copy;" appears as
            // those six characters, not as the sign.
            result += QStringLiteral("&amp;");
            continue;
        }
        result += c;
    }
    return result;
}

// Counts the characters since the last blank or line break and puts a zero-width space after every
// maxUnbroken of them. If that limit were 4, "abcdefghi" would be split after "d" and after "h".
QString withBreakOpportunities(const QString &text)
{
    const QStringView html(text);
    QString result; // sized at the first change
    const qsizetype n = html.size();
    qsizetype run = 0;
    qsizetype from = 0;
    for (qsizetype at = 0; at < n; ++at) {
        const QChar c = html.at(at);
        if (c == QLatin1Char('<')) {
            // Tags are stepped over uncounted, so a break cannot land inside one. The count goes
            // on across them, because a word that is partly bold is still one word to the layout.
            const qsizetype end = tagEnd(html, at);
            if (end > 0) {
                if (html.mid(at, 3).compare(u"<br", Qt::CaseInsensitive) == 0)
                    run = 0;
                at = end - 1;
                continue;
            }
        } else if (c == QLatin1Char('&')) {
            // Jumps to the semicolon, so an entity counts as one character and is not cut in two.
            // Without a semicolon within 12 characters, the '&' counts by itself.
            const qsizetype semicolon = html.mid(at, 12).indexOf(QLatin1Char(';'));
            if (semicolon > 0)
                at += semicolon;
        } else if (c.isSpace() && c != QChar::Nbsp) {
            // A line can already wrap here. A non-breaking space offers no such place and is
            // counted like a letter.
            run = 0;
            continue;
        }
        // Never between the two halves of a surrogate pair.
        if (++run >= maxUnbroken && !c.isHighSurrogate()) {
            // A capacity of 0 means that nothing has been written yet. Each break uses up at least
            // maxUnbroken characters, so this one reservation covers them all.
            if (result.capacity() == 0)
                result.reserve(n + n / maxUnbroken + 16);
            // When the limit falls on a high surrogate, the run goes one over and the break
            // follows the low half.
            result += html.mid(from, at + 1 - from);
            result += QChar(0x200B);
            from = at + 1;
            run = 0;
        }
    }
    if (from == 0)
        return text;
    result += html.mid(from);
    return result;
}

} // namespace ScriptMarkup
