#include "rvview.h"

#include "rvgraphicsscene.h"
#include "rvprompterhost.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSurfaceFormat>

#include <climits>

namespace {

// The time of the previous tick, one for the whole process. Monotonic, so that the estimate
// survives midnight and clock changes.
QElapsedTimer &previousTick()
{
    static QElapsedTimer timer;
    return timer;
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
    auto *glWidget = new QOpenGLWidget;
    QSurfaceFormat format = glWidget->format();
    format.setSamples(4);
    glWidget->setFormat(format);
    setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    setViewport(glWidget);

    setRenderHint(QPainter::Antialiasing, false);
    setRenderHint(QPainter::TextAntialiasing, true);
    setRenderHint(QPainter::SmoothPixmapTransform, false);

    verticalScrollBar()->setEnabled(false);

    // Not a child of the view: the sub-screen view may show this scene for the rest of the run.
    m_scene = new RVGraphicsScene;
    setScene(m_scene);

    m_leadLineVisible = false;
    m_step = 1.0;
    m_leadLineY = desktopHalfHeight();
    m_interval = 30;
    m_rolling = false;
    m_direction = 0;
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
    // The scene's own rectangle, so that every view showing the scene scrolls alike.
    m_scene->setSceneRect(0, 0, width(), m_scene->contentHeight());
    m_scene->addTextItem();
    m_maximum = m_scene->contentHeight();
    setPosition(0);
    updateScene();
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

bool RVView::rollOnce()
{
    QElapsedTimer &previous = previousTick();
    if (!previous.isValid())
        previous.start();

    if (m_direction == 0 && m_position >= m_maximum) {
        m_remainingSeconds = 0;
        return false;
    }
    if (m_direction == 1 && m_position <= 0)
        return false;

    scrollStep(m_step, m_direction);

    const double elapsed = double(previous.elapsed());
    const double estimate = (double(verticalScrollBar()->maximum()) - m_position) / m_step * elapsed / 1000.0;
    // A long pause over a long script must not overflow the conversion.
    const int seconds = int(qBound(double(INT_MIN), estimate, double(INT_MAX)));
    if (seconds != 0)
        m_remainingSeconds = seconds;

    previous.restart();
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
    if (m_interval >= 1) {
        --m_interval;
        if (m_rolling) {
            if (RVPrompterHost *host = prompterHost())
                host->restartTimer();
        }
    } else {
        m_step += 0.1;
    }
}

void RVView::speedDown()
{
    if (m_step > 1.0) {
        m_step -= 0.1;
    } else if (m_interval <= 50) {
        ++m_interval;
        if (m_rolling) {
            if (RVPrompterHost *host = prompterHost())
                host->restartTimer();
        }
    }
}

bool RVView::canSpeedUp() const
{
    return !(m_interval <= 1 && m_step >= 7.0);
}

bool RVView::canSpeedDown() const
{
    return !(m_interval >= 50 && m_step <= 1.0);
}

void RVView::resetSpeed()
{
    m_interval = 50;
    if (m_rolling) {
        if (RVPrompterHost *host = prompterHost())
            host->restartTimer();
    }
}

void RVView::pauseTimer()
{
    if (RVPrompterHost *host = prompterHost())
        host->stopTimer();
}

void RVView::startRolling()
{
    m_rolling = true;
    verticalScrollBar()->setEnabled(false);
}

void RVView::stopRolling()
{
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
}

void RVView::leadLineDown()
{
    if (m_leadLineY < height())
        ++m_leadLineY;
}

void RVView::slot_range(int min, int max)
{
    Q_UNUSED(min);
    m_maximum = max;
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
}

QString RVView::statusText() const
{
    const RVPrompterHost *host = prompterHost();
    return tr("Current speed:") + QString::number(host ? host->speedNumber() : 0) + tr("; Remaining time:")
        + QString::number(m_remainingSeconds) + tr(" second");
}
