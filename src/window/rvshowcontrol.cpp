#include "rvshowcontrol.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvshowpanel.h"
#include "rvspeed.h"
#include "rvsubview.h"
#include "rvview.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

qint64 steadyNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

double nan()
{
    return std::numeric_limits<double>::quiet_NaN();
}

} // namespace

RVShowControl::RVShowControl(RVMainWindow *window)
    : QObject(window)
    , m_window(window)
{
    m_bookmarks.fill(nan());
    for (int c = 0; c < CommandCount; ++c)
        m_keys.insert(c, defaultKeys(Command(c)));

    Ui::RVMainWindow *ui = window->form();
    m_info = new QLabel(window);
    m_info->setObjectName(QStringLiteral("lb_showInfo"));
    m_info->setAlignment(Qt::AlignCenter);
    ui->verticalLayout_2->addWidget(m_info);

    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("menuShow"));
    ui->menuBar->insertMenu(ui->menuLangure->menuAction(), m_menu);
    auto addCommand = [this](Command command, bool checkable = false) {
        auto *action = new QAction(this);
        action->setObjectName(QStringLiteral("show_") + commandName(command));
        action->setCheckable(checkable);
        m_actions.insert(command, action);
        m_menu->addAction(action);
        if (checkable)
            connect(action, &QAction::toggled, this, [this](bool on) { setAutoPace(on); });
        else
            connect(action, &QAction::triggered, this, [this, command] { run(command); });
        return action;
    };
    addCommand(ShowPanel);
    m_menu->addSeparator();
    addCommand(PreviousSpeaker);
    addCommand(NextSpeaker);
    m_menu->addSeparator();
    addCommand(AutoPace, true);
    m_countdownAction = m_menu->addAction(QString());
    m_countdownAction->setObjectName(QStringLiteral("show_countdown"));
    m_countdownAction->setCheckable(true);
    m_runOutAction = m_menu->addAction(QString());
    m_runOutAction->setObjectName(QStringLiteral("show_runOut"));
    m_runOutAction->setCheckable(true);
    m_menu->addSeparator();
    addCommand(LeaveFullScreen);
    addCommand(Play);
    addCommand(Pause);

    loadSettings();
    connect(m_countdownAction, &QAction::toggled, this, [this](bool on) {
        saveSetting(QStringLiteral("countdown"), on);
        emit sig_changed();
    });
    connect(m_runOutAction, &QAction::toggled, this, [this](bool on) {
        mainView()->setRunOut(on);
        m_window->refreshScrollRanges();
        setOverlays();
        repaint();
        saveSetting(QStringLiteral("runOut"), on);
        emit sig_changed();
    });
    mainView()->setRunOut(m_runOutAction->isChecked());
    setOverlays();

    connect(mainView(), &RVView::sig_rollChange, this, [this](qreal position) {
        if (m_showStart >= 0 && m_endedAt < 0 && mainView()->direction() == 0
            && position >= mainView()->maximum())
            m_endedAt = now();
    });

    retranslate();
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, &RVShowControl::tick);
    m_tick.start();
}

RVShowControl::~RVShowControl() = default;

RVView *RVShowControl::mainView() const
{
    return m_window->mainView();
}

RVView *RVShowControl::subView() const
{
    return m_window->subScreenView();
}

void RVShowControl::repaint()
{
    mainView()->updateScene();
    if (m_window->subScreenWindow()->isVisible())
        subView()->updateScene();
}

void RVShowControl::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 RVShowControl::now() const
{
    return m_clock ? m_clock() : steadyNow();
}

double RVShowControl::pixelsPerSecond() const
{
    return mainView()->pixelsPerSecond();
}

// --- the show's course ----------------------------------------------------------------------

bool RVShowControl::holdForCountdown()
{
    if (countingDown()) {
        // Started again while counting: the operator stops the count.
        paused();
        return true;
    }
    if (m_countdownDone) {
        m_countdownDone = false;
        return false;
    }
    const RVView *view = mainView();
    if (!countdownEnabled() || view->position() > 0 || view->direction() != 0 || !view->canRoll())
        return false;
    m_countdownStart = now();
    setOverlays();
    repaint();
    return true;
}

void RVShowControl::finishCountdown()
{
    m_countdownStart = -1;
    setOverlays();
    m_countdownDone = true;
    m_window->startScrolling();
    m_countdownDone = false;
}

void RVShowControl::textStarted()
{
    if (m_showStart < 0 || m_endedAt >= 0) {
        m_showStart = now();
        m_endedAt = -1;
    }
}

void RVShowControl::showStopped()
{
    paused();
    m_showStart = -1;
    m_endedAt = -1;
}

void RVShowControl::paused()
{
    if (!countingDown())
        return;
    m_countdownStart = -1;
    setOverlays();
    repaint();
}

void RVShowControl::operatorChangedSpeed()
{
    if (!m_selfStepping)
        setAutoPace(false);
}

void RVShowControl::scriptOpened()
{
    m_bookmarks.fill(nan());
    showStopped();
}

void RVShowControl::setOverlays()
{
    RVShowOverlay overlay;
    if (countingDown())
        overlay.countdown = std::max<qint64>(1, 3 - (now() - m_countdownStart) / 1000);
    overlay.endMark = runOutEnabled();
    mainView()->setShowOverlay(overlay);
    subView()->setShowOverlay(overlay);
}

bool RVShowControl::countdownEnabled() const
{
    return m_countdownAction->isChecked();
}

bool RVShowControl::runOutEnabled() const
{
    return m_runOutAction->isChecked();
}

void RVShowControl::tick()
{
    if (countingDown()) {
        if (now() - m_countdownStart >= 3000) {
            finishCountdown();
        } else {
            const int shown = mainView()->showOverlay().countdown;
            setOverlays();
            if (mainView()->showOverlay().countdown != shown)
                repaint();
        }
    }
    sampleMotion();
    pace();
    // A repaint of the window composes the prompter's viewport again: only for a new text.
    const QString info = infoText();
    if (info != m_info->text())
        m_info->setText(info);
    if (m_panel && m_panel->isVisible())
        m_panel->refresh();
}

// --- pacing ---------------------------------------------------------------------------------

void RVShowControl::sampleMotion()
{
    const RVView *view = mainView();
    const qint64 t = now();
    if (!view->isRolling() || view->direction() != 0) {
        m_motion.clear();
        return;
    }
    const MotionSample sample { t, view->position(), pixelsPerSecond() };
    if (!m_motion.isEmpty()) {
        const MotionSample &last = m_motion.constLast();
        const double moved = sample.position - last.position;
        const double expected = last.pixelsPerSecond * (t - last.time) / 1000.0;
        // A jump (keys, bookmarks, a new text) is no motion: measure afresh from here.
        if (moved < 0 || moved > 3 * expected + 50)
            m_motion.clear();
    }
    m_motion.append(sample);
    while (m_motion.size() > 2 && t - m_motion.at(1).time >= 3000)
        m_motion.removeFirst();
}

double RVShowControl::motionFactor() const
{
    if (m_motion.size() < 2)
        return 1.0;
    const MotionSample &first = m_motion.constFirst();
    const MotionSample &last = m_motion.constLast();
    const qint64 span = last.time - first.time;
    if (span < 1000)
        return 1.0;
    // The levels' speeds over the same time, each for as long as it lasted.
    double nominal = 0;
    for (int i = 1; i < m_motion.size(); ++i)
        nominal
            += m_motion.at(i - 1).pixelsPerSecond * (m_motion.at(i).time - m_motion.at(i - 1).time) / 1000.0;
    if (nominal <= 0)
        return 1.0;
    return std::clamp((last.position - first.position) / nominal, 0.05, 4.0);
}

void RVShowControl::setTargetSeconds(int seconds)
{
    m_targetSeconds = std::clamp(seconds, 0, 24 * 3600);
    m_targetIsEndTime = false;
    saveSetting(QStringLiteral("targetSeconds"), m_targetSeconds);
    emit sig_changed();
}

void RVShowControl::setTargetEndTime(const QTime &time)
{
    m_targetIsEndTime = time.isValid();
    m_targetEndTime = time;
    if (!time.isValid())
        return;
    int ms = QTime::currentTime().msecsTo(time);
    if (ms < 0)
        ms += 24 * 3600 * 1000; // the next time that time of day comes
    m_endTimeAnchor = now();
    m_endTimeSeconds = ms / 1000.0;
    emit sig_changed();
}

double RVShowControl::secondsToTarget() const
{
    if (m_targetIsEndTime)
        return m_endTimeSeconds - (now() - m_endTimeAnchor) / 1000.0;
    if (m_targetSeconds <= 0)
        return 0;
    return m_targetSeconds - elapsedSeconds();
}

void RVShowControl::setAutoPace(bool on)
{
    QAction *action = m_actions.value(AutoPace);
    if (action->isChecked() != on) {
        action->setChecked(on); // comes back here through toggled
        return;
    }
    m_lastPaceStep = -1;
    m_info->setText(infoText());
    emit sig_changed();
}

bool RVShowControl::autoPace() const
{
    return m_actions.value(AutoPace)->isChecked();
}

void RVShowControl::stepSpeed(int delta)
{
    m_selfStepping = true;
    if (delta > 0)
        m_window->form()->actionUpspeed->trigger();
    else
        m_window->form()->actionDownspeed->trigger();
    m_selfStepping = false;
}

void RVShowControl::pace()
{
    const RVView *view = mainView();
    const bool hasTarget = m_targetIsEndTime || m_targetSeconds > 0;
    const int counter = m_window->speedCounter();
    if (!autoPace() || !hasTarget || !view->isRolling() || view->direction() != 0 || counter <= 0)
        return;
    // One rung at a time, so the presenter sees the speed change gently.
    const qint64 t = now();
    if (m_lastPaceStep >= 0 && t - m_lastPaceStep < 90)
        return;
    const double factor = motionFactor();
    const double faster = view->canSpeedUp() ? factor * RVSpeed::pixelsPerSecondAt(counter + 1) : 0;
    const double slower = view->canSpeedDown() ? factor * RVSpeed::pixelsPerSecondAt(counter - 1) : 0;
    const int step = RVShowPlan::paceStep(view->maximum() - view->position(), secondsToTarget(),
                                          factor * pixelsPerSecond(), faster, slower);
    if (step != 0) {
        stepSpeed(step);
        m_lastPaceStep = t;
    }
}

// --- figures --------------------------------------------------------------------------------

double RVShowControl::elapsedSeconds() const
{
    if (m_showStart < 0)
        return 0;
    return ((m_endedAt >= 0 ? m_endedAt : now()) - m_showStart) / 1000.0;
}

double RVShowControl::secondsLeft() const
{
    const RVView *view = mainView();
    const double pps = motionFactor() * pixelsPerSecond();
    const double distance = view->direction() == 0 ? view->maximum() - view->position() : view->position();
    return pps > 0 ? std::max(0.0, distance) / pps : 0;
}

double RVShowControl::shareRead() const
{
    const RVView *view = mainView();
    return view->maximum() > 0 ? std::clamp(view->position() / view->maximum(), 0.0, 1.0) : 0;
}

RVShowPlan::ReadingUnits RVShowControl::readingUnits()
{
    const RVGraphicsTextItem *item = mainView()->prompterScene()->textItem();
    if (item != m_unitsFor || !m_unitsValid) {
        m_unitsFor = item;
        m_unitsValid = true;
        m_units = {};
        if (item && item->readingUnits()) {
            m_units = *item->readingUnits();
        } else if (item) {
            const int pieces = std::max(1, item->pieceCount());
            for (int i = 0; i < pieces; ++i) {
                const RVShowPlan::ReadingUnits piece
                    = RVShowPlan::countReadingUnits(item->pieceDocument(i)->toRawText());
                m_units.words += piece.words;
                m_units.characters += piece.characters;
            }
        }
    }
    return m_units;
}

double RVShowControl::unitsPerMinute()
{
    const RVGraphicsScene *scene = mainView()->prompterScene();
    const double textHeight = scene->contentHeight() - scene->topMargin();
    if (!scene->textItem() || textHeight <= 0)
        return 0;
    return readingUnits().total() * pixelsPerSecond() * 60.0 / textHeight;
}

QString RVShowControl::infoText()
{
    const QString separator = QStringLiteral("   ·   ");
    QStringList items;
    items << tr("elapsed %1").arg(RVShowPlan::clockText(elapsedSeconds()));
    items << tr("left %1").arg(RVShowPlan::clockText(secondsLeft()));
    const int perMinute = int(std::lround(unitsPerMinute()));
    items << (readingUnits().byCharacters() ? tr("%1 characters/min") : tr("%1 words/min")).arg(perMinute);
    items << tr("%1% read").arg(int(std::floor(shareRead() * 100)));
    if (m_targetIsEndTime || m_targetSeconds > 0) {
        const QString target = m_targetIsEndTime ? m_targetEndTime.toString(QStringLiteral("HH:mm"))
                                                 : RVShowPlan::clockText(m_targetSeconds);
        const RVView *view = mainView();
        const double ahead = RVShowPlan::secondsAhead(view->maximum() - view->position(), secondsToTarget(),
                                                      motionFactor() * pixelsPerSecond());
        const QString by = RVShowPlan::clockText(std::fabs(ahead));
        items << (ahead >= 0 ? tr("target %1: %2 ahead") : tr("target %1: %2 behind")).arg(target, by);
    }
    if (autoPace())
        items << tr("auto pace");
    return items.join(separator);
}

// --- the panel ------------------------------------------------------------------------------

RVShowPanel *RVShowControl::panel()
{
    if (!m_panel)
        m_panel = new RVShowPanel(this, m_window);
    return m_panel;
}

void RVShowControl::showPanel()
{
    RVShowPanel *p = panel();
    p->refresh();
    p->show();
    p->raise();
}
