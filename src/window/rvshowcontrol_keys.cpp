// Show control's keys and the settings it keeps in config.ini.
#include "rvshowcontrol.h"

#include "rvmainwindow.h"
#include "rvshowpanel.h"
#include "rvview.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"

#include <QAction>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>

#include <algorithm>

namespace {

const QString showGroup = QStringLiteral("show");
const QString keysGroup = QStringLiteral("showKeys");

// Opening a config.ini that is a FIFO or a device would block the program: such a file is left alone.
bool configUsable()
{
    const QFileInfo info(StyleConfig::instance()->configPath);
    return !info.exists() || info.isFile();
}

} // namespace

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
    if (!configUsable())
        return;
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
    if (!configUsable())
        return;
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.setValue(showGroup + QLatin1Char('/') + key, value);
}

void RVShowControl::saveKeys()
{
    if (!configUsable())
        return;
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.beginGroup(keysGroup);
    for (int c = 0; c < CommandCount; ++c)
        settings.setValue(commandName(Command(c)),
                          QKeySequence::listToString(m_keys.value(c), QKeySequence::PortableText));
}
