#include "rvshowcontrol.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvshow.h"
#include "rvshowpanel.h"
#include "rvview.h"
#include "styleconfig.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor bandBackground(28, 28, 32);
const QColor bandInk(240, 240, 240);

// The operator's status band: light figures on an opaque dark bar of its own beside the script,
// so that it is readable on any script colours and never hides a line. Its font follows the
// height of the screen the window is on, as the operator's distance to it does; its height
// follows that font alone, so neither a changing figure nor a resized window moves the script
// twice. A text too wide for the bar is drawn smaller rather than making the window wider.
class StatusBand : public QLabel
{
public:
    StatusBand()
    {
        setObjectName(QStringLiteral("lb_showInfo"));
        setAlignment(Qt::AlignCenter);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    /// A fortieth of the screen's height, from 16 to 28 pixels.
    void fitTo(const QWidget *window)
    {
        const QScreen *screen = window->screen();
        const int pixels = std::clamp((screen ? screen->geometry().height() : 0) / 40, 16, 28);
        if (pixels == font().pixelSize())
            return;
        QFont band = font();
        band.setPixelSize(pixels);
        band.setBold(true);
        // Glyphs at whole pixels. FreeType keeps the fraction of a pixel a glyph was last drawn
        // at on the font file's face, and Qt loads the script's large glyphs (drawn as outlines)
        // with it: each new figure would shift the script's text a little against the strips
        // drawn before.
        band.setHintingPreference(QFont::PreferFullHinting);
        setFont(band);
        setFixedHeight(QFontMetrics(band).height() + pixels / 2);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Looked at on every resize: a window moved to a screen of another size is resized too.
        if (event->type() == QEvent::Resize) {
            if (const auto *window = qobject_cast<QWidget *>(watched))
                fitTo(window);
        }
        return QLabel::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), bandBackground);
        const QRect room = rect().adjusted(font().pixelSize() / 2, 0, -font().pixelSize() / 2, 0);
        QFont shown = font();
        while (shown.pixelSize() > 10 && QFontMetrics(shown).horizontalAdvance(text()) > room.width())
            shown.setPixelSize(shown.pixelSize() - 1);
        painter.setFont(shown);
        painter.setPen(bandInk);
        painter.drawText(room, Qt::AlignCenter,
                         QFontMetrics(shown).elidedText(text(), Qt::ElideRight, room.width()));
    }
};

} // namespace

RVShowControl::RVShowControl(RVShow *show, RVMainWindow *window)
    : QObject(window)
    , m_core(show)
    , m_window(window)
{
    for (const RVCommand command : remappable())
        m_keys.insert(int(command), defaultKeys(command));

    // The window puts the band and the menu where they belong.
    auto *band = new StatusBand;
    band->fitTo(window);
    window->installEventFilter(band);
    m_info = band;

    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("menuShow"));
    auto addCommand = [this](RVCommand command, bool checkable = false) {
        auto *action = new QAction(this);
        action->setObjectName(QStringLiteral("show_") + commandName(command));
        action->setCheckable(checkable);
        m_actions.insert(int(command), action);
        m_menu->addAction(action);
        if (checkable)
            connect(action, &QAction::toggled, this, [this](bool on) { m_core->setAutoPace(on); });
        else
            connect(action, &QAction::triggered, this,
                    [this, command] { m_window->runCommand(command, RVShow::Source::Menu); });
        return action;
    };
    addCommand(RVCommand::ShowPanel);
    m_menu->addSeparator();
    addCommand(RVCommand::PreviousSpeaker);
    addCommand(RVCommand::NextSpeaker);
    m_menu->addSeparator();
    addCommand(RVCommand::AutoPace, true);
    m_countdownAction = m_menu->addAction(QString());
    m_countdownAction->setObjectName(QStringLiteral("show_countdown"));
    m_countdownAction->setCheckable(true);
    m_runOutAction = m_menu->addAction(QString());
    m_runOutAction->setObjectName(QStringLiteral("show_runOut"));
    m_runOutAction->setCheckable(true);
    m_menu->addSeparator();
    addCommand(RVCommand::LeaveFullScreen);
    addCommand(RVCommand::Play);
    addCommand(RVCommand::Pause);

    loadSettings();
    connect(m_countdownAction, &QAction::toggled, this, [this](bool on) {
        m_core->setCountdownEnabled(on);
        saveSetting(QStringLiteral("countdown"), on);
    });
    connect(m_runOutAction, &QAction::toggled, this, [this](bool on) {
        m_core->setRunOut(on);
        saveSetting(QStringLiteral("runOut"), on);
    });
    connect(m_core, &RVShow::sig_optionsChanged, this, &RVShowControl::optionsChanged);
    m_core->setPartsProvider([this] { return partStarts(); });

    retranslate();
    // A new speed or mode shows in the band at once; the figures that move with the place and
    // the show clock, which runs on by itself, follow on the tick.
    auto showFigures = [this] {
        const QString info = infoText();
        if (info != m_info->text())
            m_info->setText(info);
    };
    connect(m_core, &RVShow::sig_speedChanged, this, showFigures);
    connect(m_core, &RVShow::sig_modeChanged, this, showFigures);
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, &RVShowControl::tick);
    m_tick.start();
}

RVShowControl::~RVShowControl()
{
    m_core->setPartsProvider({});
    delete m_menu;
    delete m_info;
}

void RVShowControl::optionsChanged()
{
    // The check marks show what the show does, whoever changed it.
    m_actions.value(int(RVCommand::AutoPace))->setChecked(m_core->autoPace());
    m_countdownAction->setChecked(m_core->countdownEnabled());
    m_runOutAction->setChecked(m_core->runOut());
    m_info->setText(infoText());
    emit sig_changed();
}

double RVShowControl::pixelsPerSecond() const
{
    return m_core->pixelsPerSecond();
}

bool RVShowControl::countdownEnabled() const
{
    return m_core->countdownEnabled();
}

bool RVShowControl::countingDown() const
{
    return m_core->mode() == RVShow::Mode::CountingDown;
}

bool RVShowControl::runOutEnabled() const
{
    return m_core->runOut();
}

void RVShowControl::tick()
{
    // A repaint of the window composes the prompter's viewport again: only for a new text.
    const QString info = infoText();
    if (info != m_info->text())
        m_info->setText(info);
    if (m_panel && m_panel->isVisible())
        m_panel->refresh();
}

// --- pacing ---------------------------------------------------------------------------------

void RVShowControl::setTargetSeconds(int seconds)
{
    m_core->setTargetSeconds(seconds);
    saveSetting(QStringLiteral("targetSeconds"), m_core->targetSeconds());
}

void RVShowControl::setTargetEndTime(const QTime &time)
{
    m_core->setTargetEndTime(time);
}

int RVShowControl::targetSeconds() const
{
    return m_core->targetSeconds();
}

bool RVShowControl::targetIsEndTime() const
{
    return m_core->targetIsEndTime();
}

QTime RVShowControl::targetEndTime() const
{
    return m_core->targetEndTime();
}

double RVShowControl::secondsToTarget() const
{
    return m_core->secondsToTarget();
}

void RVShowControl::setAutoPace(bool on)
{
    m_core->setAutoPace(on);
}

bool RVShowControl::autoPace() const
{
    return m_core->autoPace();
}

// --- figures --------------------------------------------------------------------------------

double RVShowControl::elapsedSeconds() const
{
    return m_core->elapsedSeconds();
}

double RVShowControl::secondsLeft() const
{
    return m_core->wholeSecondsLeft();
}

double RVShowControl::shareRead() const
{
    return m_core->shareRead();
}

RVShowPlan::ReadingUnits RVShowControl::readingUnits()
{
    const RVGraphicsTextItem *item = m_window->mainView()->prompterScene()->textItem();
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
    const RVGraphicsScene *scene = m_window->mainView()->prompterScene();
    const double textHeight = scene->contentHeight() - scene->topMargin();
    if (!scene->textItem() || textHeight <= 0)
        return 0;
    return readingUnits().total() * pixelsPerSecond() * 60.0 / textHeight;
}

QString RVShowControl::infoText()
{
    const QString separator = QStringLiteral("   ·   ");
    QStringList items;
    // The speed, the one time left and follow mode, as the view words them.
    items << m_window->mainView()->statusText();
    items << tr("elapsed %1").arg(RVShowPlan::clockText(std::floor(elapsedSeconds())));
    const int perMinute = int(std::lround(unitsPerMinute()));
    items << (readingUnits().byCharacters() ? tr("%1 characters/min") : tr("%1 words/min")).arg(perMinute);
    items << tr("%1% read").arg(int(std::floor(shareRead() * 100)));
    if (m_core->hasTarget()) {
        const QString target = m_core->targetIsEndTime()
            ? m_core->targetEndTime().toString(QStringLiteral("HH:mm"))
            : RVShowPlan::clockText(m_core->targetSeconds());
        const double ahead = m_core->secondsAhead();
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
