#include "rvstripcache.h"

#include <QGraphicsItem>
#include <QStyleOptionGraphicsItem>

#include <cmath>

bool RVStripCache::Setup::operator==(const Setup &other) const
{
    return item == other.item && generation == other.generation && width == other.width
        && background == other.background && mapping == other.mapping && hints == other.hints;
}

namespace {

// The rows of image below the first `spare` ones, sharing its pixels: a copy would hold a
// second strip's worth of memory while each strip is drawn.
QImage middleRows(QImage image, int spare)
{
    auto *owner = new QImage(std::move(image));
    return QImage(
        owner->constBits() + qsizetype(spare) * owner->bytesPerLine(), owner->width(),
        RVStripCache::stripHeight, owner->bytesPerLine(), owner->format(),
        [](void *info) { delete static_cast<QImage *>(info); }, owner);
}

} // namespace

int RVStripCache::stripCount(qreal itemHeight)
{
    return itemHeight > 0 ? int(std::ceil(itemHeight / stripHeight)) : 0;
}

const QImage &RVStripCache::strip(const Setup &setup, int index)
{
    ++m_clock;
    for (Entry &entry : m_entries) {
        if (entry.index == index && entry.setup == setup) {
            entry.used = m_clock;
            return entry.image;
        }
    }
    // Strips of an item that is gone can never be shown again.
    m_entries.removeIf([&](const Entry &entry) {
        return entry.setup.item != setup.item || entry.setup.generation != setup.generation;
    });
    Entry entry;
    entry.setup = setup;
    entry.index = index;
    entry.image = render(setup, index);
    entry.used = m_clock;
    ++m_renders;
    m_entries.append(entry);
    trim();
    return m_entries.last().image;
}

bool RVStripCache::contains(const Setup &setup, int index) const
{
    for (const Entry &entry : m_entries) {
        if (entry.index == index && entry.setup == setup)
            return true;
    }
    return false;
}

void RVStripCache::clear()
{
    m_entries.clear();
}

void RVStripCache::setBudget(qsizetype bytes)
{
    m_budget = bytes;
    trim();
}

qsizetype RVStripCache::bytes() const
{
    qsizetype total = 0;
    for (const Entry &entry : m_entries)
        total += entry.image.sizeInBytes();
    return total;
}

void RVStripCache::trim()
{
    // The newest strip stays whatever the budget: a frame needs it now.
    while (m_entries.size() > 1 && bytes() > m_budget) {
        qsizetype oldest = 0;
        for (qsizetype i = 1; i < m_entries.size() - 1; ++i) {
            if (m_entries.at(i).used < m_entries.at(oldest).used)
                oldest = i;
        }
        m_entries.removeAt(oldest);
    }
}

QImage RVStripCache::render(const Setup &setup, int index)
{
    // Drawn with a few rows to spare above and below: Qt blends the first row of a glyph cut
    // by the edge of the device a little differently, and the strip's rows must be exactly
    // those a view draws where nothing is cut.
    const int spare = 8;
    QImage image(qMax(1, setup.width), stripHeight + 2 * spare, QImage::Format_RGB32);
    image.fill(setup.background);
    if (!setup.item)
        return middleRows(std::move(image), spare);

    const qreal top = qreal(index) * stripHeight - spare;
    {
        QPainter painter(&image);
        painter.setRenderHints(setup.hints);
        painter.setWorldTransform(setup.mapping * QTransform::fromTranslate(0, -top));
        // The band in item coordinates, with room for glyphs that reach over its edges: the
        // image's own bounds clip what lies outside.
        const QRectF device(0, top - stripHeight / 2, setup.width, stripHeight * 2);
        const QRectF exposed = setup.mapping.inverted().mapRect(device) & setup.item->boundingRect();
        QStyleOptionGraphicsItem option;
        option.state = QStyle::State_Enabled;
        option.rect = setup.item->boundingRect().toAlignedRect();
        option.exposedRect = exposed;
        const_cast<QGraphicsItem *>(setup.item)->paint(&painter, &option, nullptr);
    }
    return middleRows(std::move(image), spare);
}
