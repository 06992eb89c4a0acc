#include "scriptdocument.h"

#include "scriptmarkup.h"
#include "styleconfig.h"

#include <QHash>

#include <algorithm>

namespace {
const QString separator = QStringLiteral("[roler_split]");
const QString lineBreak = QStringLiteral("<br>&nbsp;&nbsp;");
// QString::replace moves the tail of the string once per batch of matches when the
// replacement is longer, which turns quadratic on long scripts; this builds a new string.
QString replacedAll(const QString &text, const QString &before, const QString &after)
{
    qsizetype at = text.indexOf(before);
    if (at < 0)
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 4);
    qsizetype from = 0;
    while (at >= 0) {
        result += QStringView(text).mid(from, at - from);
        result += after;
        from = at + before.size();
        at = text.indexOf(before, from);
    }
    result += QStringView(text).mid(from);
    return result;
}
// True when no text of the list occurs inside another and no two overlap (an end of one
// being the start of another).
bool overlapFree(const QList<QString> &texts)
{
    for (const QString &a : texts) {
        for (const QString &b : texts) {
            if (&a == &b)
                continue;
            if (b.contains(a))
                return false;
            for (qsizetype n = 1; n < std::min(a.size(), b.size()); ++n) {
                if (QStringView(a).right(n) == QStringView(b).left(n))
                    return false;
            }
        }
    }
    return true;
}

// The text cut at every occurrence of any of the cuts, found left to right, keeping empty pieces;
// with views, the pieces point into text rather than copy it.
QStringList cutAtAny(const QString &text, const QList<QString> &cuts, bool views)
{
    auto piece = [&](qsizetype from, qsizetype size) {
        return views ? QString::fromRawData(text.constData() + from, size) : text.mid(from, size);
    };
    QStringList pieces;
    QList<qsizetype> next(cuts.size(), -2); // -2: not searched yet, -1: none left
    qsizetype from = 0;
    for (;;) {
        qsizetype nearest = -1;
        qsizetype length = 0;
        for (qsizetype k = 0; k < cuts.size(); ++k) {
            if (next[k] == -2 || (next[k] >= 0 && next[k] < from))
                next[k] = text.indexOf(cuts.at(k), from);
            if (next[k] >= 0 && (nearest < 0 || next[k] < nearest)) {
                nearest = next[k];
                length = cuts.at(k).size();
            }
        }
        if (nearest < 0)
            break;
        pieces.append(piece(from, nearest - from));
        from = nearest + length;
    }
    pieces.append(piece(from, text.size() - from));
    return pieces;
}
} // namespace

ScriptDocument::ScriptDocument() = default;

RichTextStyle RichTextStyle::current()
{
    const StyleConfig *config = StyleConfig::instance();
    RichTextStyle style;
    style.backgroundColor = config->backgroundColor;
    style.lineHeight = config->lineHeight;
    style.fontFamily = config->fontFamily;
    style.fontSize = config->fontSize;
    style.alignment = config->alignment;
    style.roleColors = config->roleColors;
    return style;
}

QString ScriptDocument::buildRichText(const RichTextStyle &style)
{
    // What only looks like markup is escaped first, so that it shows as typed.
    splitRoles(ScriptMarkup::literalized(m_text), style.roleColors);
    return buildHtml(style);
}

// Markers are found in the order the repeated "earliest key, remove it, search again" passes
// would find them, but in one sweep: after a marker is removed, only the few characters
// before the join can start a new occurrence, so the scan backs up by the longest key less
// one and goes on. Removing a marker can join text into another key; the rescan finds it as
// the passes would.
//
// Empty keys are not markers (an empty key would match everywhere and remove nothing): the
// search and the replacement skip them, and text before the first marker takes the colour of
// the smallest non-empty key. Pieces beyond the last segment (the script holds "[roler_split]"
// itself, or one key contains another) are added to the last segment's text, so no script
// text disappears from the prompter.
void ScriptDocument::splitRoles(const QString &script, const QMap<QString, QColor> &roles, bool views)
{
    m_segments.clear();

    QList<QString> keys;
    QList<QColor> colors;
    int longest = 0;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        keys.append(it.key());
        colors.append(it.value());
        longest = std::max(longest, int(it.key().size()));
    }

    // The work text is `left` followed by script[right...]; scanning happens at `pos`.
    // While pos has reached the end of `left`, the next marker is the nearest of each key's
    // next occurrence in the untouched rest of the script (cached per key). After a removal
    // the scan backs up over the join, character by character, until it is past `left` again.
    bool startsWithMarker = false;
    if (!keys.isEmpty()) {
        QString left;
        left.reserve(script.size());
        qsizetype right = 0;
        qsizetype pos = 0;
        const qsizetype total = script.size();
        QList<qsizetype> next(keys.size(), -2); // -2: not searched yet, -1: none left
        auto charAt = [&](qsizetype i) -> QChar {
            return i < left.size() ? left.at(i) : script.at(right + (i - left.size()));
        };
        auto workSize = [&]() { return left.size() + (total - right); };
        auto matchesAt = [&](qsizetype at, const QString &key) {
            if (at + key.size() > workSize())
                return false;
            for (qsizetype k = 0; k < key.size(); ++k) {
                if (charAt(at + k) != key.at(k))
                    return false;
            }
            return true;
        };
        for (;;) {
            int found = -1;
            if (pos < left.size()) {
                for (int k = 0; k < keys.size(); ++k) {
                    if (matchesAt(pos, keys.at(k))) {
                        found = k;
                        break;
                    }
                }
                if (found < 0) {
                    ++pos;
                    continue;
                }
            } else {
                qsizetype nearest = -1;
                for (int k = 0; k < keys.size(); ++k) {
                    if (next[k] == -2 || (next[k] >= 0 && next[k] < right))
                        next[k] = script.indexOf(keys.at(k), right);
                    if (next[k] >= 0 && (nearest < 0 || next[k] < nearest)) {
                        nearest = next[k];
                        found = k;
                    }
                }
                if (found < 0)
                    break;
                left += QStringView(script).mid(right, nearest - right);
                right = nearest;
                pos = left.size();
            }
            if (pos == 0)
                startsWithMarker = true;
            m_segments.append(RoleSegment { QString(), colors.at(found) });
            const qsizetype length = keys.at(found).size();
            const qsizetype fromLeft = std::min<qsizetype>(length, std::max<qsizetype>(0, left.size() - pos));
            left.remove(pos, fromLeft);
            right += length - fromLeft;
            pos = std::max<qsizetype>(0, pos - (longest - 1));
        }
    }

    if (!startsWithMarker) {
        const QColor front = colors.isEmpty() ? QColor(Qt::white) : colors.first();
        m_segments.prepend(RoleSegment { QString(), front });
    }

    QStringList pieces;
    QList<QString> cuts = keys;
    cuts.append(separator);
    if (overlapFree(cuts)) {
        // No key overlaps another key or the separator, so replacing them key after key and
        // cutting at the separator cuts at exactly these occurrences: cut in one sweep.
        pieces = cutAtAny(script, cuts, views);
    } else {
        QString marked = script;
        for (const QString &key : std::as_const(keys))
            marked = replacedAll(marked, key, separator);
        pieces = marked.split(separator);
    }

    qsizetype first = 0;
    if (pieces.first().isEmpty())
        first = 1;
    for (qsizetype i = first; i < pieces.size(); ++i) {
        const qsizetype segment = i - first;
        if (segment < m_segments.size())
            m_segments[segment].text = pieces.at(i);
        else
            m_segments.last().text += pieces.at(i);
    }
}

QString ScriptDocument::takeRichText(const RichTextStyle &style)
{
    // The segments point into the text instead of holding a second copy of it; they go first.
    const QString literal = ScriptMarkup::literalized(m_text);
    splitRoles(literal, style.roleColors, true);
    QString html = htmlOf(style, &m_segments);
    m_segments = {};
    return html;
}

QString ScriptDocument::buildHtml(const RichTextStyle &style) const
{
    return htmlOf(style, nullptr);
}

QString ScriptDocument::htmlOf(const RichTextStyle &style, QList<RoleSegment> *consume) const
{
    const QList<RoleSegment> &segments = consume ? *consume : m_segments;
    const QString alignWord = style.alignment == 1 ? QStringLiteral("left")
        : style.alignment == 2                     ? QStringLiteral("right")
                                                   : QStringLiteral("center");
    const QString body
        = QStringLiteral("<body bgcolor=\"%1\">").arg(StyleConfig::colorToHex(style.backgroundColor));
    // Each placeholder is filled into the result of the one before, as QString::arg chains do.
    const QString paragraph
        = QStringLiteral("<p align = \"%1\" style=\"text-indent: 2em;font-family:%2; font-size:%3pt; "
                         "line-height:%4%;\">&nbsp;&nbsp;")
              .arg(alignWord)
              .arg(style.fontFamily)
              .arg(style.fontSize)
              .arg(style.lineHeight);

    qsizetype size = htmlHead.size() + body.size() + paragraph.size() + htmlTail.size();
    for (const RoleSegment &segment : segments)
        size += segment.text.size() * 2 + 48;
    QString html;
    html.reserve(size);
    html += htmlHead;
    html += body;
    html += paragraph;
    // Scripts hold a handful of role colours and many segments: format each colour once.
    QHash<QRgb, QString> spanStarts;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const RoleSegment &segment = segments.at(i);
        const QRgb key = segment.color.isValid() ? segment.color.rgba() : 0;
        auto start = spanStarts.constFind(key);
        if (start == spanStarts.constEnd()) {
            start = spanStarts.insert(key,
                                      QStringLiteral("<span style=\"color:")
                                          + StyleConfig::colorToText(segment.color) + QStringLiteral(";\">"));
        }
        html += *start;
        // A line feed ends a line, and so does a carriage return without one (old Mac files);
        // the carriage return of CR LF stays in the text before its break.
        const QString broken = ScriptMarkup::withBreakOpportunities(segment.text);
        const QStringView text(broken);
        const qsizetype n = text.size();
        qsizetype from = 0;
        for (qsizetype at = 0; at < n; ++at) {
            const QChar c = text.at(at);
            if (c == QLatin1Char('\n')
                || (c == QLatin1Char('\r') && (at + 1 == n || text.at(at + 1) != QLatin1Char('\n')))) {
                html += text.mid(from, at - from);
                html += lineBreak;
                from = at + 1;
            }
        }
        html += text.mid(from);
        html += QStringLiteral("</span>");
        // What is in the rich text already need not be held twice.
        if (consume)
            (*consume)[i].text = QString();
    }
    html += htmlTail;
    return html;
}
