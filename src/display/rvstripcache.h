#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QTransform>

class QGraphicsItem;

// Pre-rendered horizontal strips of the prompter's text item, shared by every view that shows
// the scene. A frame then composes a few strips instead of laying out glyphs, so its cost
// depends on the view's size, never on the script's length. Each strip holds the background
// too, so it is drawn exactly as the view would draw that band, and it is bounded: the least
// recently used strips go once the budget is spent.
class RVStripCache
{
public:
    static constexpr int stripHeight = 256;
    /// About three 1920 x 1080 screens' worth for each of two views.
    static constexpr qsizetype defaultBudget = qsizetype(48) * 1024 * 1024;

    /// What a strip was drawn for; a strip drawn for another setup is never handed out.
    struct Setup
    {
        const QGraphicsItem *item = nullptr;
        /// Changes whenever the scene gets a new text item.
        quint64 generation = 0;
        /// Width of the strip in device pixels.
        int width = 0;
        QRgb background = 0;
        /// Item to device mapping without the vertical offset: the item's own transform
        /// (mirror) followed by the view's horizontal mapping.
        QTransform mapping;
        QPainter::RenderHints hints;

        bool operator==(const Setup &other) const;
        bool operator!=(const Setup &other) const { return !(*this == other); }
    };

    RVStripCache() = default;

    /// How many strips cover an item of that height.
    static int stripCount(qreal itemHeight);

    /// Strip index of setup, drawn now if it is not cached.
    const QImage &strip(const Setup &setup, int index);
    bool contains(const Setup &setup, int index) const;
    void clear();

    void setBudget(qsizetype bytes);
    qsizetype budget() const { return m_budget; }
    qsizetype bytes() const;
    int size() const { return int(m_entries.size()); }
    /// Strips drawn since the cache was made (tests and benchmarks read it).
    int renderCount() const { return m_renders; }

    /// Draws strip index of setup into a new image, as a view would draw that band.
    static QImage render(const Setup &setup, int index);

private:
    struct Entry
    {
        Setup setup;
        int index = 0;
        QImage image;
        quint64 used = 0;
    };

    void trim();

    QList<Entry> m_entries;
    qsizetype m_budget = defaultBudget;
    quint64 m_clock = 0;
    int m_renders = 0;
};
