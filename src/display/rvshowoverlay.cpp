#include "rvshowoverlay.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvview.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QColor inkFor(const QColor &background)
{
    return background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

void paintShowOverlay(QPainter *painter, const RVView &view, const RVShowOverlay &overlay)
{
    if (overlay.countdown <= 0 && !overlay.endMark)
        return;
    const RVGraphicsScene *scene = qobject_cast<RVGraphicsScene *>(view.scene());
    const RVGraphicsTextItem *item = scene ? scene->textItem() : nullptr;

    // The text reads mirrored when exactly one of the view and the text item mirrors it.
    const bool viewMirrored = view.transform().m11() < 0;
    const bool itemMirrored = item && item->transform().m11() < 0;
    const int w = view.viewport()->width();
    const int h = view.viewport()->height();

    painter->save();
    painter->resetTransform();
    if (viewMirrored != itemMirrored) {
        painter->translate(w, 0);
        painter->scale(-1, 1);
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor background = view.backgroundBrush().color();
    const QColor ink = inkFor(background);

    if (overlay.countdown > 0) {
        QFont font;
        font.setPixelSize(std::max(24, h / 3));
        font.setBold(true);
        const QString digit = QString::number(overlay.countdown);
        QPainterPath path;
        const QFontMetricsF metrics(font);
        const qreal x = (w - metrics.horizontalAdvance(digit)) / 2.0;
        const qreal y = (h + metrics.capHeight()) / 2.0;
        path.addText(QPointF(x, y), font, digit);
        painter->setPen(QPen(inkFor(ink), std::max(2.0, font.pixelSize() / 40.0)));
        painter->setBrush(ink);
        painter->drawPath(path);
    }

    if (overlay.endMark && item) {
        // Just below the last line, moving with the text.
        const qreal bottom = overlay.textBottom >= 0 ? overlay.textBottom : item->boundingRect().height();
        const qreal sceneBottom = item->pos().y() + bottom;
        const int top = view.mapFromScene(QPointF(0, sceneBottom)).y() + 12;
        const int barHeight = std::max(6, h / 90);
        if (top < h && top + barHeight > 0) {
            const QRect bar(w / 4, top, w / 2, barHeight);
            painter->fillRect(bar, ink);
            QFont font;
            font.setPixelSize(std::max(14, h / 24));
            font.setBold(true);
            // Glyphs at whole pixels. FreeType keeps the fraction of a pixel a glyph was last
            // drawn at on the font file's face, and Qt loads the script's large glyphs (drawn as
            // outlines) with it: a mark at a fraction would shift the text drawn after it.
            font.setHintingPreference(QFont::PreferFullHinting);
            painter->setFont(font);
            painter->setPen(ink);
            const QRect label(0, top + barHeight + 4, w, font.pixelSize() * 3 / 2);
            painter->drawText(label, Qt::AlignHCenter | Qt::AlignTop, RVView::tr("END"));
        }
    }
    painter->restore();
}
