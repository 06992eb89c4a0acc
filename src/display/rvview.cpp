#include "rvview.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvprompterhost.h"
#include "rvstripcache.h"
#include "rvviewportchoice.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSurfaceFormat>

#include <algorithm>
#include <climits>

namespace {

// Monotonic, so that motion survives midnight and clock changes.
qint64 steadyNanoseconds()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.nsecsElapsed();
}

// The status line: red text in this font, centred in a strip this tall, this far below the
// top of the view.
constexpr int statusFontPoints = 15;
constexpr qreal statusHeight = 17.0;
constexpr int statusTop = 2;

QFont statusFont()
{
    return QFont(QStringLiteral("宋体"), statusFontPoints);
}

int desktopHalfHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() / 2 : 0;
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

    m_leadLineVisible = false;
    m_leadLineY = desktopHalfHeight();
    m_speed = RVSpeed();
    m_rolling = false;
    m_mirror = false;

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new transform (the sub-screen's mirror) must not scroll the view to the scene's centre.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RVView::slot_rollValueChange);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &RVView::slot_range);
}

RVView::~RVView() = default;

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
    applyMaximum();
    setPosition(0);
    updateScene();
    emit sig_textShown();
}

void RVView::setRunOut(bool runOut)
{
    m_runOut = runOut;
    applyMaximum();
    if (m_position > m_maximum)
        setPosition(m_maximum);
}

void RVView::applyMaximum()
{
    // The text's bottom edge stops at the lead line.
    m_maximum = m_runOut ? std::max(0.0, m_scene->contentHeight() - m_leadLineY) : m_rangeMaximum;
}

void RVView::setMirror(bool mirror)
{
    m_mirror = mirror;
}

void RVView::setPosition(double y)
{
    if (y < 0 || y > m_maximum)
        return;
    m_position = y;
    m_scene->setTextOffset(y);
    emit sig_rollChange(m_position);
}

void RVView::scrollStep(double distance, int direction)
{
    double target;
    if (direction == 0)
        target = distance < m_maximum - m_position ? m_position + distance : m_maximum;
    else if (direction == 1)
        target = distance < m_position ? m_position - distance : 0;
    else
        return;
    m_position = target;
    setPosition(target);
}

void RVView::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_frameClockRunning = false;
}

qint64 RVView::now() const
{
    return m_clock ? m_clock() : steadyNanoseconds();
}

bool RVView::rollOnce()
{
    return roll(m_speed.step);
}

bool RVView::rollFrame()
{
    const qint64 time = now();
    if (!m_frameClockRunning) {
        m_lastFrame = time;
        m_frameClockRunning = true;
    }
    // A late or dropped frame moves further, never slower.
    const qint64 elapsed = qMax<qint64>(0, time - m_lastFrame);
    m_lastFrame = time;
    return roll(m_speed.pixelsPerSecond() * double(elapsed) / 1e9);
}

bool RVView::roll(double distance)
{
    const int direction = m_speed.direction;
    if (direction == 0 && m_position >= m_maximum) {
        m_remainingSeconds = 0;
        return false;
    }
    if (direction == 1 && m_position <= 0)
        return false;

    scrollStep(distance, direction);

    // The distance left at the current speed: steady while the speed is.
    const double left = direction == 0 ? double(verticalScrollBar()->maximum()) - m_position : m_position;
    const double estimate = left / m_speed.pixelsPerSecond();
    const int seconds = int(qBound(double(INT_MIN), estimate, double(INT_MAX)));
    if (seconds != 0)
        m_remainingSeconds = seconds;
    return true;
}

bool RVView::canRoll() const
{
    return m_maximum > m_position;
}

void RVView::pageUp()
{
    const int h = height();
    const double target = h < m_position ? m_position - h : 0;
    m_position = target;
    setPosition(target);
}

void RVView::pageDown()
{
    const int h = height();
    const double target = m_maximum - m_position > h ? m_position + h : m_maximum;
    m_position = target;
    setPosition(target);
}

void RVView::home()
{
    if (m_maximum < 0)
        return;
    setPosition(0);
}

void RVView::end()
{
    if (m_maximum < 0)
        return;
    setPosition(m_maximum);
}

void RVView::speedUp()
{
    if (m_speed.speedUp() && m_rolling) {
        if (RVPrompterHost *host = prompterHost())
            host->restartTimer();
    }
}

void RVView::speedDown()
{
    if (m_speed.speedDown() && m_rolling) {
        if (RVPrompterHost *host = prompterHost())
            host->restartTimer();
    }
}

bool RVView::canSpeedUp() const
{
    return m_speed.canSpeedUp();
}

bool RVView::canSpeedDown() const
{
    return m_speed.canSpeedDown();
}

void RVView::resetSpeed()
{
    m_speed.interval = RVSpeed::slowestInterval;
    if (m_rolling) {
        if (RVPrompterHost *host = prompterHost())
            host->restartTimer();
    }
}

int RVView::stepSpeedCounter(int counter, int delta)
{
    bool intervalChanged = false;
    const int next = m_speed.stepCounter(counter, delta, &intervalChanged);
    if (intervalChanged && m_rolling) {
        if (RVPrompterHost *host = prompterHost())
            host->restartTimer();
    }
    return next;
}

void RVView::pauseTimer()
{
    if (RVPrompterHost *host = prompterHost())
        host->stopTimer();
}

void RVView::startRolling()
{
    // The first frame moves by the time since now.
    m_lastFrame = now();
    m_frameClockRunning = true;
    m_rolling = true;
    verticalScrollBar()->setEnabled(false);
}

void RVView::stopRolling()
{
    m_frameClockRunning = false;
    m_rolling = false;
    verticalScrollBar()->setEnabled(false);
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
    m_leadLineVisible = visible;
}

void RVView::leadLineUp()
{
    if (m_leadLineY > 0)
        --m_leadLineY;
    if (m_runOut)
        applyMaximum();
}

void RVView::leadLineDown()
{
    if (m_leadLineY < height())
        ++m_leadLineY;
    if (m_runOut)
        applyMaximum();
}

void RVView::slot_range(int min, int max)
{
    Q_UNUSED(min);
    m_rangeMaximum = max;
    applyMaximum();
}

void RVView::slot_rollValueChange(int value)
{
    if (m_rolling)
        return;
    m_position = value;
    if (value >= 0 && value <= m_maximum) {
        m_scene->setTextOffset(value);
        emit sig_rollChange(value);
    }
    updateScene();
}

void RVView::drawForeground(QPainter *painter, const QRectF &rect)
{
    QGraphicsView::drawForeground(painter, rect);

    const qreal w = width();
    if (m_leadLineVisible) {
        painter->setPen(
            QPen(QBrush(Qt::green, Qt::SolidPattern), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QPointF right = mapToScene(QPoint(width(), m_leadLineY));
        const QPointF left = mapToScene(QPoint(0, m_leadLineY));
        const QLineF line(left, right);
        painter->drawLines(&line, 1);
    }

    painter->setPen(QColor(255, 0, 0, 255));
    painter->setFont(statusFont());
    const QPointF topLeft = mapToScene(QPoint(0, statusTop));
    painter->drawText(QRectF(topLeft.x(), topLeft.y(), w, statusHeight), Qt::AlignCenter, statusText());

    paintShowOverlay(painter, *this, m_showOverlay);
}

QString RVView::statusText() const
{
    const RVPrompterHost *host = prompterHost();
    QString text = tr("Current speed:") + QString::number(host ? host->speedNumber() : 0)
        + tr("; Remaining time:") + QString::number(m_remainingSeconds) + tr(" second");
    if (!m_followStatus.isEmpty())
        text += QStringLiteral("; ") + m_followStatus;
    return text;
}

void RVView::setFollowStatus(const QString &status)
{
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
