// Show control's speaker parts and bookmarks.
#include "rvshowcontrol.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvshow.h"
#include "rvview.h"
#include "scriptdocument.h"
#include "styleconfig.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Stands where a part starts while the parts are measured; never part of a script's text.
const QChar partSentinel(0xE000);

} // namespace

// --- speakers and bookmarks -----------------------------------------------------------------

void RVShowControl::scriptShown()
{
    // Clearing the flag makes the next parts() call measure again even when the text item is still
    // the same object.
    m_partsValid = false;
    m_unitsValid = false;
}

// Returns the kept list while both the text item and the valid flag stand. Otherwise the script is
// measured in a scratch document and each start is mapped into the prompter's. The reference is to
// the member list, which the next measuring clears and refills.
const QList<RVShowControl::Part> &RVShowControl::parts()
{
    const RVGraphicsTextItem *item = m_window->mainView()->prompterScene()->textItem();
    if (item == m_partsFor && item && m_partsValid)
        return m_parts;
    // Set before the early returns, so an item without role keys is not measured again at every
    // call.
    m_partsValid = true;
    m_partsFor = item;
    m_parts.clear();
    // Raised even when the list ends up empty, so the speaker panel notices that its rows are
    // outdated.
    ++m_partsGeneration;
    if (!item)
        return m_parts;

    const QMap<QString, QColor> &roles = StyleConfig::instance()->roleColors;
    QStringList keys;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (!it.key().isEmpty())
            keys << it.key();
    }
    if (keys.isEmpty())
        return m_parts;
    const QString script = m_core->scriptText();
    const QList<RVShowPlan::Marker> markers = RVShowPlan::findMarkers(script, keys);

    // The same rich text with a sentinel where each part starts: its place in the text as
    // shown is the place of the part in the prompter's document.
    const bool startsWithMarker = !markers.isEmpty() && markers.first().position == 0;
    QString marked;
    marked.reserve(script.size() + markers.size() + 1);
    if (!startsWithMarker)
        marked += partSentinel;
    qsizetype from = 0;
    QStringList partKeys;
    if (!startsWithMarker)
        partKeys << keys.first();
    // Each sentinel goes right behind its marker. For "[a]Hi[b]Yo" with markers at 0 and 5, the
    // first pass copies "[a]" and sets from to 3, the second copies "Hi[b]" and sets it to 8, and
    // "Yo" follows after the loop.
    for (const RVShowPlan::Marker &marker : markers) {
        const qsizetype end = marker.position + marker.key.size();
        marked += QStringView(script).mid(from, end - from);
        marked += partSentinel;
        from = end;
        partKeys << marker.key;
    }
    marked += QStringView(script).mid(from);
    ScriptDocument measure;
    measure.setText(marked);
    QTextDocument shown;
    shown.setHtml(measure.buildRichText());
    // Raw text keeps one character per document position, separators and no-break spaces included,
    // so an index in it is a position.
    const QString raw = shown.toRawText();

    QList<qsizetype> starts;
    for (qsizetype at = raw.indexOf(partSentinel); at >= 0; at = raw.indexOf(partSentinel, at + 1))
        starts << at;

    // Offsets in the prompter's documents, which may be stacked pieces.
    const int pieces = std::max(1, item->pieceCount());
    QList<qsizetype> pieceStart;
    qsizetype total = 0;
    for (int i = 0; i < pieces; ++i) {
        pieceStart << total;
        // characterCount() includes the closing paragraph end, which is left out here: counts of
        // 101 and 51 give starts 0 and 100.
        total += item->pieceDocument(i)->characterCount() - 1;
    }

    for (int k = 0; k < starts.size() && k < partKeys.size(); ++k) {
        const qsizetype next = k + 1 < starts.size() ? starts.at(k + 1) : raw.size();
        QString words = raw.mid(starts.at(k) + 1, next - starts.at(k) - 1);
        words.replace(QChar(0x2028), QLatin1Char(' ')).replace(QChar(0xA0), QLatin1Char(' '));
        words = words.simplified();
        // Text before the first marker is a part only when it has something to read.
        if (k == 0 && !startsWithMarker && words.isEmpty())
            continue;
        // The k sentinels ahead of this one are absent from the prompter's text: a third sentinel
        // at 82 means offset 80.
        const qsizetype offset = starts.at(k) - k;
        // Looks back from the last piece for the one that starts at or before the offset; with
        // starts 0 and 100, offset 99 is in piece 0 and 100 in piece 1.
        int piece = pieces - 1;
        while (piece > 0 && pieceStart.at(piece) > offset)
            --piece;
        const QTextDocument *document = item->pieceDocument(piece);
        const int local
            = int(std::clamp<qsizetype>(offset - pieceStart.at(piece), 0, document->characterCount() - 1));
        const QTextBlock block = document->findBlock(local);
        // The height adds up from piece top, block top and line top; the line counts when a
        // speaker starts inside a wrapped paragraph.
        double y = item->pieceTop(piece);
        if (block.isValid()) {
            y += document->documentLayout()->blockBoundingRect(block).top();
            const QTextLayout *layout = block.layout();
            const QTextLine line
                = layout ? layout->lineForTextPosition(local - block.position()) : QTextLine();
            if (line.isValid())
                y += line.y();
        }
        Part part;
        part.key = partKeys.at(k);
        part.color = roles.value(part.key);
        part.textY = y;
        part.firstWords = words.left(60);
        m_parts << part;
    }
    return m_parts;
}

QList<double> RVShowControl::partStarts()
{
    QList<double> starts;
    for (const Part &part : parts())
        starts << part.textY;
    return starts;
}

double RVShowControl::partPosition(const Part &part) const
{
    return m_core->partPlace(part.textY);
}

// The index counts from 0 in the list parts() returns, as the speaker panel stores it.
void RVShowControl::jumpToPart(int index)
{
    m_core->jumpToPart(index, RVShow::Source::ShowControl);
}

void RVShowControl::previousSpeaker()
{
    m_core->previousSpeaker(RVShow::Source::ShowControl);
}

void RVShowControl::nextSpeaker()
{
    m_core->nextSpeaker(RVShow::Source::ShowControl);
}

void RVShowControl::setBookmark(int number)
{
    m_core->setBookmark(number, RVShow::Source::ShowControl);
}

void RVShowControl::jumpToBookmark(int number)
{
    m_core->jumpToBookmark(number, RVShow::Source::ShowControl);
}
