#include "rvshowcontrol.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvshowpanel.h"
#include "rvsubview.h"
#include "rvview.h"
#include "scriptdocument.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString showGroup = QStringLiteral("show");
const QString keysGroup = QStringLiteral("showKeys");
// Stands where a part starts while the parts are measured; never part of a script's text.
const QChar partSentinel(0xE000);

qint64 steadyNow()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

double pixelsPerSecondOfCounter(int magnitude)
{
    if (magnitude < 60)
        return RVShowPlan::levelPixelsPerSecond(60 - magnitude, 1.0);
    return RVShowPlan::levelPixelsPerSecond(0, 1.0 + 0.1 * (magnitude - 60));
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
    const RVView *view = mainView();
    return RVShowPlan::levelPixelsPerSecond(view->interval(), view->step());
}

// --- keys -----------------------------------------------------------------------------------

QString RVShowControl::commandName(Command command)
{
    switch (command) {
    case PreviousSpeaker:
        return QStringLiteral("previousSpeaker");
    case NextSpeaker:
        return QStringLiteral("nextSpeaker");
    case AutoPace:
        return QStringLiteral("autoPace");
    case LeaveFullScreen:
        return QStringLiteral("leaveFullScreen");
    case MainLeadLine:
        return QStringLiteral("mainLeadLine");
    case PresenterLeadLine:
        return QStringLiteral("presenterLeadLine");
    case MainMirror:
        return QStringLiteral("mainMirror");
    case PresenterScreen:
        return QStringLiteral("presenterScreen");
    case Play:
        return QStringLiteral("play");
    case Pause:
        return QStringLiteral("pause");
    case ShowPanel:
        return QStringLiteral("showPanel");
    case CommandCount:
        break;
    }
    return QString();
}

QString RVShowControl::commandText(Command command) const
{
    switch (command) {
    case PreviousSpeaker:
        return tr("Previous speaker");
    case NextSpeaker:
        return tr("Next speaker");
    case AutoPace:
        return tr("Auto pace");
    case LeaveFullScreen:
        return tr("Leave full screen, keep the place");
    case MainLeadLine:
        return tr("Main lead line on/off");
    case PresenterLeadLine:
        return tr("Presenter's lead line on/off");
    case MainMirror:
        return tr("Main mirror on/off");
    case PresenterScreen:
        return tr("Presenter's screen on/off");
    case Play:
        return tr("Play");
    case Pause:
        return tr("Pause");
    case ShowPanel:
        return tr("Show control…");
    case CommandCount:
        break;
    }
    return QString();
}

QList<QKeySequence> RVShowControl::defaultKeys(Command command)
{
    switch (command) {
    case PreviousSpeaker:
        return { QKeySequence(Qt::Key_P) };
    case NextSpeaker:
        return { QKeySequence(Qt::Key_N) };
    case AutoPace:
        return { QKeySequence(Qt::Key_A) };
    case LeaveFullScreen:
        return { QKeySequence(Qt::Key_W) };
    case MainLeadLine:
        return { QKeySequence(Qt::Key_L) };
    case PresenterLeadLine:
        return { QKeySequence(Qt::Key_K) };
    case MainMirror:
        return { QKeySequence(Qt::Key_M) };
    case PresenterScreen:
        return { QKeySequence(Qt::Key_S) };
    case Play:
        // Presentation clickers send F5 to start a show, "." and "b" to blank it.
        return { QKeySequence(Qt::Key_F5) };
    case Pause:
        return { QKeySequence(Qt::Key_Period), QKeySequence(Qt::Key_B) };
    case ShowPanel:
        return { QKeySequence(Qt::Key_T) };
    case CommandCount:
        break;
    }
    return {};
}

namespace {

// Keys of the prompter's own table act whatever modifiers are held; these keep their meaning.
bool isPrompterKey(int key)
{
    switch (key) {
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Escape:
    case Qt::Key_D:
    case Qt::Key_F:
    case Qt::Key_Space:
    case Qt::Key_Return:
        return true;
    default:
        return false;
    }
}

bool isMenuShortcut(const QKeyCombination &combination)
{
    static const QList<QKeySequence> menuKeys
        = { QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_F1),
            QKeySequence(Qt::CTRL | Qt::Key_Comma), QKeySequence(Qt::Key_F11) };
    for (const QKeySequence &sequence : menuKeys) {
        if (sequence[0] == combination)
            return true;
    }
    return false;
}

QKeyCombination combinationOf(const QKeyEvent *event)
{
    return QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
}

} // namespace

QString RVShowControl::keyProblem(Command command, const QList<QKeySequence> &keys) const
{
    for (const QKeySequence &sequence : keys) {
        if (sequence.isEmpty())
            continue;
        const QString name = sequence.toString(QKeySequence::NativeText);
        if (sequence.count() != 1)
            return tr("%1: one key (with modifiers) per entry.").arg(name);
        const QKeyCombination combination = sequence[0];
        const int key = combination.key();
        if (isPrompterKey(key))
            return tr("%1 is a key of the prompter's own and keeps its meaning.").arg(name);
        if (isMenuShortcut(combination))
            return tr("%1 is a menu shortcut.").arg(name);
        const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
        if (key >= Qt::Key_1 && key <= Qt::Key_9 && (mods == Qt::NoModifier || mods == Qt::ControlModifier))
            return tr("%1 sets or jumps to a bookmark.").arg(name);
        for (int c = 0; c < CommandCount; ++c) {
            if (c == command)
                continue;
            for (const QKeySequence &other : m_keys.value(c)) {
                if (!other.isEmpty() && other[0] == combination)
                    return tr("%1 is already the key of \"%2\".").arg(name, commandText(Command(c)));
            }
        }
    }
    return QString();
}

bool RVShowControl::setKeys(Command command, const QList<QKeySequence> &keys)
{
    if (!keyProblem(command, keys).isEmpty())
        return false;
    QList<QKeySequence> kept;
    for (const QKeySequence &sequence : keys) {
        if (!sequence.isEmpty())
            kept.append(sequence);
    }
    m_keys.insert(command, kept);
    saveKeys();
    updateActionTexts();
    emit sig_changed();
    return true;
}

QString RVShowControl::setAllKeys(const QHash<int, QList<QKeySequence>> &keys)
{
    const QHash<int, QList<QKeySequence>> before = m_keys;
    // Checked against the new map as a whole, so two commands may swap their keys.
    m_keys = keys;
    for (int c = 0; c < CommandCount; ++c) {
        const QString problem = keyProblem(Command(c), m_keys.value(c));
        if (!problem.isEmpty()) {
            m_keys = before;
            return problem;
        }
    }
    saveKeys();
    updateActionTexts();
    emit sig_changed();
    return QString();
}

bool RVShowControl::handleKey(QKeyEvent *event)
{
    const QKeyCombination combination = combinationOf(event);
    const int key = combination.key();
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
        if (mods == Qt::ControlModifier) {
            setBookmark(key - Qt::Key_0);
            return true;
        }
        if (mods == Qt::NoModifier) {
            jumpToBookmark(key - Qt::Key_0);
            return true;
        }
    }
    for (int c = 0; c < CommandCount; ++c) {
        for (const QKeySequence &sequence : m_keys.value(c)) {
            if (!sequence.isEmpty() && sequence[0] == combination) {
                run(Command(c));
                return true;
            }
        }
    }
    return false;
}

void RVShowControl::run(Command command)
{
    Ui::RVMainWindow *ui = m_window->form();
    switch (command) {
    case PreviousSpeaker:
        previousSpeaker();
        break;
    case NextSpeaker:
        nextSpeaker();
        break;
    case AutoPace:
        setAutoPace(!autoPace());
        break;
    case LeaveFullScreen:
        m_window->leaveFullScreenKeepingPlace();
        break;
    case MainLeadLine:
        ui->actionMainLeadLine->toggle();
        break;
    case PresenterLeadLine:
        ui->actionSubLeader->toggle();
        break;
    case MainMirror:
        ui->actionMainMirror->toggle();
        break;
    case PresenterScreen:
        ui->actionSubEnable->toggle();
        break;
    case Play:
        if (m_window->isScriptLoaded() && !mainView()->isRolling() && !countingDown())
            m_window->startScrolling();
        break;
    case Pause:
        if (countingDown())
            paused();
        else if (mainView()->isRolling())
            ui->actionPause->trigger();
        break;
    case ShowPanel:
        showPanel();
        break;
    case CommandCount:
        break;
    }
}

void RVShowControl::retranslate()
{
    m_menu->setTitle(tr("Show"));
    m_countdownAction->setText(tr("Countdown 3, 2, 1 when starting from the top"));
    m_runOutAction->setText(tr("Run out to the lead line and mark the end"));
    updateActionTexts();
    if (m_panel)
        m_panel->retranslate();
}

void RVShowControl::updateActionTexts()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QStringList names;
        for (const QKeySequence &sequence : m_keys.value(it.key()))
            names << sequence.toString(QKeySequence::NativeText);
        // A menu shows what follows the tab as the entry's key.
        QString text = commandText(Command(it.key()));
        if (!names.isEmpty())
            text += QLatin1Char('\t') + names.join(QStringLiteral(", "));
        it.value()->setText(text);
    }
}

// --- settings -------------------------------------------------------------------------------

void RVShowControl::loadSettings()
{
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.beginGroup(showGroup);
    m_countdownAction->setChecked(settings.value(QStringLiteral("countdown"), false).toBool());
    m_runOutAction->setChecked(settings.value(QStringLiteral("runOut"), false).toBool());
    const int seconds = settings.value(QStringLiteral("targetSeconds"), 0).toInt();
    m_targetSeconds = std::clamp(seconds, 0, 24 * 3600);
    settings.endGroup();

    settings.beginGroup(keysGroup);
    QHash<int, QList<QKeySequence>> keys = m_keys;
    for (int c = 0; c < CommandCount; ++c) {
        const QString name = commandName(Command(c));
        if (settings.contains(name))
            keys.insert(
                c, QKeySequence::listFromString(settings.value(name).toString(), QKeySequence::PortableText));
    }
    settings.endGroup();
    // A map that clashes (edited by hand, or sent by a peer) leaves the keys as they were.
    const QHash<int, QList<QKeySequence>> before = m_keys;
    m_keys = keys;
    for (int c = 0; c < CommandCount; ++c) {
        if (!keyProblem(Command(c), m_keys.value(c)).isEmpty()) {
            m_keys = before;
            break;
        }
    }
}

void RVShowControl::saveSetting(const QString &key, const QVariant &value)
{
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.setValue(showGroup + QLatin1Char('/') + key, value);
}

void RVShowControl::saveKeys()
{
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.beginGroup(keysGroup);
    for (int c = 0; c < CommandCount; ++c)
        settings.setValue(commandName(Command(c)),
                          QKeySequence::listToString(m_keys.value(c), QKeySequence::PortableText));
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
    m_info->setText(infoText());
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
    const double faster = view->canSpeedUp() ? factor * pixelsPerSecondOfCounter(counter + 1) : 0;
    const double slower = view->canSpeedDown() ? factor * pixelsPerSecondOfCounter(counter - 1) : 0;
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
        if (item) {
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

// --- speakers and bookmarks -----------------------------------------------------------------

void RVShowControl::scriptShown()
{
    m_partsValid = false;
    m_unitsValid = false;
}

const QList<RVShowControl::Part> &RVShowControl::parts()
{
    const RVGraphicsTextItem *item = mainView()->prompterScene()->textItem();
    if (item == m_partsFor && item && m_partsValid)
        return m_parts;
    m_partsValid = true;
    m_partsFor = item;
    m_parts.clear();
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
    const QString script = m_window->scriptText();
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
        const qsizetype offset = starts.at(k) - k;
        int piece = pieces - 1;
        while (piece > 0 && pieceStart.at(piece) > offset)
            --piece;
        const QTextDocument *document = item->pieceDocument(piece);
        const int local
            = int(std::clamp<qsizetype>(offset - pieceStart.at(piece), 0, document->characterCount() - 1));
        const QTextBlock block = document->findBlock(local);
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

double RVShowControl::partPosition(const Part &part) const
{
    const RVView *view = mainView();
    const double target = std::round(view->prompterScene()->topMargin() + part.textY - view->leadLineY());
    return std::clamp(target, 0.0, std::max(0.0, view->maximum()));
}

void RVShowControl::jumpToPart(int index)
{
    const QList<Part> &list = parts();
    if (index < 0 || index >= list.size())
        return;
    mainView()->setPosition(partPosition(list.at(index)));
    repaint();
}

int RVShowControl::currentPartIndex()
{
    const QList<Part> &list = parts();
    const double position = mainView()->position();
    int current = -1;
    for (int i = 0; i < list.size(); ++i) {
        if (partPosition(list.at(i)) <= position + 1.0)
            current = i;
    }
    return current;
}

void RVShowControl::previousSpeaker()
{
    const int current = currentPartIndex();
    if (current > 0)
        jumpToPart(current - 1);
}

void RVShowControl::nextSpeaker()
{
    const int current = currentPartIndex();
    if (current + 1 < parts().size())
        jumpToPart(current + 1);
}

void RVShowControl::setBookmark(int number)
{
    if (number >= 1 && number <= 9)
        m_bookmarks[number - 1] = mainView()->position();
}

void RVShowControl::jumpToBookmark(int number)
{
    if (number < 1 || number > 9 || std::isnan(m_bookmarks[number - 1]))
        return;
    RVView *view = mainView();
    view->setPosition(std::clamp(m_bookmarks[number - 1], 0.0, std::max(0.0, view->maximum())));
    repaint();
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
