#include "rvview.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvshow.h"
#include "rvshowplan.h"
#include "rvstripcache.h"
#include "rvviewportchoice.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSurfaceFormat>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace {

int desktopHalfHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() / 2 : 0;
}

bool holdsText(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace() && c != QChar::LineSeparator && c != QChar::ObjectReplacementCharacter)
            return true;
    }
    return false;
}

// The bottom of the last line of doc that holds text, from the document's top; -1 for none.
qreal lastTextLineBottom(const QTextDocument *doc)
{
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    for (QTextBlock block = doc->lastBlock(); block.isValid(); block = block.previous()) {
        const QTextLayout *lines = block.layout();
        if (!lines || !holdsText(block.text()))
            continue;
        const QString text = block.text();
        const qreal top = layout->blockBoundingRect(block).top();
        for (int i = lines->lineCount() - 1; i >= 0; --i) {
            const QTextLine line = lines->lineAt(i);
            if (holdsText(QStringView(text).mid(line.textStart(), line.textLength())))
                return top + line.y() + line.height();
        }
    }
    return -1;
}

} // namespace

RVView::RVView(QWidget *parent)
    : QGraphicsView(parent)
{
    setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    if (RVViewportChoice::current() == RVViewportChoice::Kind::OpenGL) {
        auto *glWidget = new QOpenGLWidget;
        QSurfaceFormat format = glWidget->format();
        // Four samples for smooth edges.
        format.setSamples(4);
        glWidget->setFormat(format);
        setViewport(glWidget);
    }
    // Otherwise the raster viewport QGraphicsView makes by itself.

    setRenderHint(QPainter::Antialiasing, false);
    setRenderHint(QPainter::TextAntialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);

    verticalScrollBar()->setEnabled(false);

    // Not a child of the view: the sub-screen view may show this scene for the rest of the run.
    m_scene = new RVGraphicsScene;
    setScene(m_scene);

    m_mirror = false;

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new transform (the sub-screen's mirror) must not scroll the view to the scene's centre.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // A scene shorter than the view starts at the top of every view showing it, so the first
    // line is at the lead line on both screens, not centred in each by its own height.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &RVView::slot_range);

    m_ownShow = new RVShow(this);
    const int half = desktopHalfHeight();
    m_ownShow->setLeadLineY(half, half, RVShow::Source::Core);
    setShow(m_ownShow, Role::Main);
}

RVView::~RVView() = default;

void RVView::setShow(RVShow *show, Role role)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_showConnections))
        disconnect(connection);
    m_showConnections.clear();
    m_show = show;
    m_role = role;
    if (m_ownShow && show != m_ownShow) {
        delete m_ownShow;
        m_ownShow = nullptr;
    }
    // What either screen draws of the show besides the text: its lead line, the countdown and
    // the end mark.
    m_showConnections << connect(show, &RVShow::sig_displayChanged, this, [this] { repaintOwn(); });
    m_showConnections << connect(show, &RVShow::sig_countdownChanged, this, [this] { repaintOwn(); });
    m_showConnections << connect(show, &RVShow::sig_optionsChanged, this, [this] { repaintOwn(); });
    if (role == Role::Main) {
        m_showConnections << connect(show, &RVShow::sig_placeChanged, this,
                                     [this](double place, RVShow::Source) { placeChanged(place); });
        show->setMainViewHeight(height());
        reportExtent();
    } else {
        show->setPresenterViewHeight(height());
    }
}

void RVView::setClock(Clock clock)
{
    m_show->setClock(std::move(clock));
}

void RVView::repaintOwn()
{
    viewport()->update();
}

void RVView::placeChanged(double place)
{
    m_scene->setTextOffset(place);
    emit sig_rollChange(place);
    // One scene: every view showing it repaints.
    m_scene->update();
}

void RVView::setRichText(const QString &html)
{
    m_scene->setTextItem(html, textWidth(), m_mirror);
    showNewText();
}

void RVView::setLaidOutText(const QList<QTextDocument *> &documents)
{
    m_scene->adoptTextItem(documents, m_mirror);
    showNewText();
}

void RVView::showNewText()
{
    // The scene's own rectangle, so that every view showing the scene scrolls alike.
    m_scene->setSceneRect(0, 0, width(), m_scene->contentHeight());
    m_scene->addTextItem();
    m_rangeMaximum = m_scene->contentHeight();
    if (m_role == Role::Main) {
        reportExtent();
        m_show->setPlace(0, RVShow::Source::Layout);
        // The new item starts at its own origin: put it where the place says, also at 0.
        placeChanged(m_show->place());
    }
    updateScene();
    emit sig_textShown();
}

double RVView::textBottom() const
{
    const RVGraphicsTextItem *item = m_scene->textItem();
    if (!item)
        return 0;
    const int pieces = std::max(1, item->pieceCount());
    for (int i = pieces - 1; i >= 0; --i) {
        const qreal bottom = lastTextLineBottom(item->pieceDocument(i));
        if (bottom >= 0)
            return item->pieceTop(i) + bottom;
    }
    return 0;
}

void RVView::reportExtent()
{
    if (m_role != Role::Main)
        return;
    RVShow::Extent extent;
    extent.contentHeight = m_scene->contentHeight();
    extent.textBottom = textBottom();
    extent.topMargin = m_scene->topMargin();
    extent.rangeEnd = m_rangeMaximum;
    extent.pageHeight = height();
    m_show->setExtent(extent);
}

void RVView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (m_role == Role::Main)
        m_show->setMainViewHeight(height());
    else
        m_show->setPresenterViewHeight(height());
    reportExtent();
}

void RVView::setRunOut(bool runOut)
{
    m_show->setRunOut(runOut);
}

bool RVView::runOut() const
{
    return m_show->runOut();
}

RVShowOverlay RVView::showOverlay() const
{
    RVShowOverlay overlay;
    overlay.countdown = m_show->countdownNumber();
    overlay.endMark = m_show->endMark();
    overlay.textBottom = m_show->extent().textBottom;
    return overlay;
}

void RVView::setMirror(bool mirror)
{
    m_mirror = mirror;
}

void RVView::setPosition(double y)
{
    if (y < 0 || y > maximum())
        return;
    m_show->setPlace(y, RVShow::Source::Operator);
}

void RVView::scrollStep(double distance, int direction)
{
    if (direction == 0)
        m_show->setPlace(position() + distance, RVShow::Source::Operator);
    else if (direction == 1)
        m_show->setPlace(position() - distance, RVShow::Source::Operator);
}

bool RVView::rollOnce()
{
    if (!canRoll() && direction() == 0)
        return false;
    if (direction() == 1 && position() <= 0)
        return false;
    scrollStep(m_show->speed().step, direction());
    return true;
}

bool RVView::rollFrame()
{
    const double before = position();
    m_show->advance();
    // The frame that reaches the end still moved the text; the one after it does not.
    return position() != before || m_show->isRolling();
}

bool RVView::canRoll() const
{
    return maximum() > position();
}

void RVView::pageUp()
{
    m_show->pageUp(RVShow::Source::Operator);
}

void RVView::pageDown()
{
    m_show->pageDown(RVShow::Source::Operator);
}

void RVView::home()
{
    m_show->home(RVShow::Source::Operator);
}

void RVView::end()
{
    m_show->toEnd(RVShow::Source::Operator);
}

void RVView::speedUp()
{
    if (canSpeedUp())
        m_show->stepSpeed(1, RVShow::Source::Operator);
}

void RVView::speedDown()
{
    if (canSpeedDown())
        m_show->stepSpeed(-1, RVShow::Source::Operator);
}

bool RVView::canSpeedUp() const
{
    return m_show->speed().canSpeedUp();
}

bool RVView::canSpeedDown() const
{
    return m_show->speed().canSpeedDown();
}

void RVView::resetSpeed()
{
    m_show->resetSpeed(RVShow::Source::Operator);
}

int RVView::interval() const
{
    return m_show->speed().interval;
}

double RVView::step() const
{
    return m_show->speed().step;
}

double RVView::pixelsPerSecond() const
{
    return m_show->pixelsPerSecond();
}

void RVView::startRolling()
{
    m_show->roll(RVShow::Source::Operator);
}

void RVView::stopRolling()
{
    m_show->pause(RVShow::Source::Operator);
}

bool RVView::isRolling() const
{
    return m_show->isRolling();
}

double RVView::position() const
{
    return m_show->place();
}

double RVView::maximum() const
{
    return m_show->end();
}

int RVView::direction() const
{
    return m_show->speed().direction;
}

void RVView::setDirection(int direction)
{
    if (direction != this->direction())
        m_show->reverse(RVShow::Source::Operator);
}

int RVView::remainingSeconds() const
{
    return m_show->wholeSecondsLeft();
}

void RVView::updateScene()
{
    m_scene->update();
}

double RVView::textWidth() const
{
    return width();
}

void RVView::setLeadLineVisible(bool visible)
{
    m_show->setSwitch(m_role == Role::Main ? RVShow::Switch::MainLeadLine : RVShow::Switch::PresenterLeadLine,
                      visible, RVShow::Source::Operator);
}

bool RVView::leadLineVisible() const
{
    return m_show->isOn(m_role == Role::Main ? RVShow::Switch::MainLeadLine
                                             : RVShow::Switch::PresenterLeadLine);
}

void RVView::leadLineUp()
{
    const int y = leadLineY();
    if (y <= 0)
        return;
    if (m_role == Role::Main)
        m_show->setLeadLineY(y - 1, m_show->presenterLeadLineY(), RVShow::Source::Operator);
    else
        m_show->setLeadLineY(m_show->leadLineY(), y - 1, RVShow::Source::Operator);
}

void RVView::leadLineDown()
{
    const int y = leadLineY();
    if (y >= height())
        return;
    if (m_role == Role::Main)
        m_show->setLeadLineY(y + 1, m_show->presenterLeadLineY(), RVShow::Source::Operator);
    else
        m_show->setLeadLineY(m_show->leadLineY(), y + 1, RVShow::Source::Operator);
}

int RVView::leadLineY() const
{
    return m_role == Role::Main ? m_show->leadLineY() : m_show->presenterLeadLineY();
}

void RVView::slot_range(int min, int max)
{
    Q_UNUSED(min);
    m_rangeMaximum = max;
    reportExtent();
}

void RVView::slot_rollValueChange(int value)
{
    if (isRolling())
        return;
    if (value >= 0 && value <= maximum())
        m_show->setPlace(value, RVShow::Source::PositionBar);
    updateScene();
}

void RVView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);

    if (leadLineVisible()) {
        painter->setPen(
            QPen(QBrush(Qt::green, Qt::SolidPattern), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const int y = leadLineY();
        const QPointF right = mapToScene(QPoint(width(), y));
        const QPointF left = mapToScene(QPoint(0, y));
        const QLineF line(left, right);
        painter->drawLines(&line, 1);
    }

    // The status is the operator's band beside the view, never drawn over the script.
    paintShowOverlay(painter, *this, showOverlay());
}

QString RVView::statusText() const
{
    QString text = tr("Current speed:") + QString::number(m_show->speedNumber()) + tr("; Remaining time:")
        + RVShowPlan::clockText(remainingSeconds());
    if (!m_followStatus.isEmpty())
        text += QStringLiteral("; ") + m_followStatus;
    return text;
}

void RVView::setFollowStatus(const QString &status)
{
    // Shown in the operator's band, which reads it on its next tick: nothing to repaint here.
    m_followStatus = status;
}

bool RVView::usesOpenGL() const
{
    return qobject_cast<QOpenGLWidget *>(viewport()) != nullptr;
}

void RVView::drawBackground(QPainter *painter, const QRectF &rect)
{
    // The text item leaves the frame to the strips when they are drawn (see its paint).
    m_lastFrameFromStrips = paintFromStrips(painter, rect);
    // A composed frame covers the whole viewport: the widget's own fill before it is wasted.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, m_lastFrameFromStrips);
    if (!m_lastFrameFromStrips)
        QGraphicsView::drawBackground(painter, rect);
}

namespace {

// Whether a transform keeps rows as rows: at most a left-right flip and a horizontal shift
// (a mirror built by rotating about the y axis leaves rounding dust in the other terms).
bool keepsRows(const QTransform &t)
{
    return t.type() <= QTransform::TxScale && qAbs(t.m12()) < 1e-9 && t.m21() == 0 && t.m22() == 1.0
        && qAbs(t.m13()) < 1e-12 && t.m23() == 0 && t.m33() == 1.0 && qAbs(qAbs(t.m11()) - 1.0) < 1e-12;
}

} // namespace

bool RVView::paintFromStrips(QPainter *painter, const QRectF &exposedScene)
{
    auto *shown = qobject_cast<RVGraphicsScene *>(scene());
    if (!m_stripsEnabled || !shown)
        return false;
    const RVGraphicsTextItem *item = shown->textItem();
    const QBrush background = backgroundBrush();
    if (!item || item->scene() != shown || !item->isVisible() || background.style() != Qt::SolidPattern
        || !background.isOpaque() || viewport()->devicePixelRatioF() != 1.0)
        return false;
    const QTransform view = viewportTransform();
    if (!keepsRows(view) || !keepsRows(item->transform()) || view.dy() != std::floor(view.dy()))
        return false;

    // Device x of an item point, and the device row of the item's top edge.
    const QPointF pos = item->pos();
    RVStripCache::Setup setup;
    setup.item = item;
    setup.generation = shown->generation();
    setup.width = viewport()->width();
    setup.background = background.color().rgb();
    // The view's own transform as it is, less its whole-pixel vertical shift, so that a strip
    // is exactly what the view draws there, moved by whole rows.
    const QTransform rows(view.m11(), view.m12(), view.m13(), view.m21(), view.m22(), view.m23(), view.m31(),
                          0, view.m33());
    setup.mapping = item->transform() * QTransform::fromTranslate(pos.x(), 0) * rows;
    setup.hints = renderHints();
    // Whole rows: a strip is a copy of what the view would draw at a whole-pixel place.
    const int top = int(std::floor(pos.y() + view.dy() + 0.5));

    RVStripCache &cache = shown->stripCache();
    const int count = RVStripCache::stripCount(item->boundingRect().height());
    const QRect exposed = view.mapRect(exposedScene).toAlignedRect() & viewport()->rect();
    const int strip = RVStripCache::stripHeight;
    const int first = qMax(0, int(std::floor(double(exposed.top() - top) / strip)));
    const int last = qMin(count - 1, int(std::floor(double(exposed.bottom() - top) / strip)));

    // In viewport pixels; the painter is already clipped to what is exposed.
    painter->save();
    painter->resetTransform();
    // The strips hold their own background: only the rows beyond the text need it. They get it
    // from a strip of background alone, as a large fill is spread over threads by Qt's raster
    // engine, which costs more than the copy.
    const int coveredTop = last >= first ? top + first * strip : exposed.bottom() + 1;
    const int coveredBottom = last >= first ? top + (last + 1) * strip : exposed.bottom() + 1;
    if (m_backgroundStrip.width() != setup.width || m_backgroundStrip.pixel(0, 0) != setup.background) {
        m_backgroundStrip = QImage(qMax(1, setup.width), strip, QImage::Format_RGB32);
        m_backgroundStrip.fill(setup.background);
    }
    auto fillRows = [&](int from, int to) {
        for (int y = from; y < to; y += strip) {
            const int rows = qMin(strip, to - y);
            painter->drawImage(QRect(0, y, setup.width, rows), m_backgroundStrip,
                               QRect(0, 0, setup.width, rows));
        }
    };
    fillRows(exposed.top(), qMin(coveredTop, exposed.bottom() + 1));
    fillRows(qMax(coveredBottom, exposed.top()), exposed.bottom() + 1);
    for (int i = first; i <= last; ++i)
        painter->drawImage(QPoint(0, top + i * strip), cache.strip(setup, i));
    painter->restore();

    // The way the text travels decides which strips are drawn ahead; the presenter's view
    // learns it from the frames, as it never scrolls by itself.
    if (setup == m_lastSetup && top != m_lastTop)
        m_stripsAhead = top < m_lastTop ? 1 : -1;
    m_lastTop = top;
    m_lastSetup = setup;
    m_firstStrip = first;
    m_lastStrip = qMax(first, last);
    if (!m_prefetchQueued) {
        m_prefetchQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { prefetchStrips(); }, Qt::QueuedConnection);
    }
    return true;
}

void RVView::prefetchStrips()
{
    m_prefetchQueued = false;
    auto *shown = qobject_cast<RVGraphicsScene *>(scene());
    if (!shown || !shown->textItem() || m_lastSetup.item != shown->textItem()
        || m_lastSetup.generation != shown->generation())
        return;
    RVStripCache &cache = shown->stripCache();
    const int count = RVStripCache::stripCount(shown->textItem()->boundingRect().height());
    // Ahead of the reading place in the direction of travel first, then one behind.
    const int ahead = m_stripsAhead;
    const int edge = ahead > 0 ? m_lastStrip : m_firstStrip;
    const int behind = ahead > 0 ? m_firstStrip : m_lastStrip;
    const int candidates[] = { edge + ahead, edge + 2 * ahead, behind - ahead };
    for (const int i : candidates) {
        if (i < 0 || i >= count || cache.contains(m_lastSetup, i))
            continue;
        // One strip at a time, so input and the next frame are not held up.
        cache.strip(m_lastSetup, i);
        m_prefetchQueued = true;
        QMetaObject::invokeMethod(
            this, [this] { prefetchStrips(); }, Qt::QueuedConnection);
        return;
    }
}
