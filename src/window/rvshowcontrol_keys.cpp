// Show control's keys and the settings it keeps in config.ini.
#include "rvshowcontrol.h"

#include "rvmainwindow.h"
#include "rvregularfile.h"
#include "rvshow.h"
#include "rvshowpanel.h"
#include "styleconfig.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>

#include <algorithm>

namespace {

// Holds the key map that turns key presses into commands, and reads and writes it with the show
// options. The constructor fills the map with the table's defaults, loadSettings lays the saved
// keys over them, and commandForKey looks presses up in the result. A changed map is accepted only
// if keyProblem finds nothing against it; then it is saved, the menu texts are rebuilt and
// sig_changed is emitted. keyProblem compares with the map in m_keys, so code that replaces
// several commands' keys must put the new map there first and restore the old one on a clash.
const QString showGroup = QStringLiteral("show");
const QString keysGroup = QStringLiteral("showKeys");

// Opening a config.ini that is a FIFO or a device would block the program: such a file is left
// alone (the style tells the user).
bool configUsable()
{
    // When this is false, loading leaves the defaults in place, and a later change still works in
    // the running program but is not written.
    return RVRegularFile::check(StyleConfig::instance()->configPath);
}

} // namespace

// --- keys -----------------------------------------------------------------------------------

const QList<RVCommand> &RVShowControl::remappable()
{
    // Built once from the command table, on first use, so the returned reference stays valid.
    static const QList<RVCommand> commands = [] {
        QList<RVCommand> list;
        for (const RVCommands::Entry &entry : RVCommands::table()) {
            if (entry.remappable)
                list << entry.command;
        }
        return list;
    }();
    return commands;
}

// The name is also the command's entry in config.ini and part of its action's object name: a
// renamed command no longer finds its saved keys.
QString RVShowControl::commandName(RVCommand command)
{
    return RVCommands::name(command);
}

QString RVShowControl::commandText(RVCommand command) const
{
    // keyProblem quotes these texts when a key is taken, so a command that becomes remappable
    // needs a case here, or the message names it with an empty string.
    switch (command) {
    case RVCommand::PreviousSpeaker:
        return tr("Previous speaker");
    case RVCommand::NextSpeaker:
        return tr("Next speaker");
    case RVCommand::AutoPace:
        return tr("Auto pace");
    case RVCommand::LeaveFullScreen:
        return tr("Leave full screen, keep the place");
    case RVCommand::MainLeadLine:
        return tr("Main lead line on/off");
    case RVCommand::PresenterLeadLine:
        return tr("Presenter's lead line on/off");
    case RVCommand::MainMirror:
        return tr("Main mirror on/off");
    case RVCommand::PresenterScreen:
        return tr("Presenter's screen on/off");
    case RVCommand::Play:
        return tr("Play");
    case RVCommand::Pause:
        return tr("Pause");
    case RVCommand::ShowPanel:
        return tr("Show control…");
    default:
        break;
    }
    return QString();
}

QList<QKeySequence> RVShowControl::defaultKeys(RVCommand command)
{
    return RVCommands::entry(command).defaultKeys;
}

QList<QKeySequence> RVShowControl::keys(RVCommand command) const
{
    // Only remappable commands have entries in m_keys; the others answer with the table's fixed
    // keys.
    if (RVCommands::entry(command).remappable)
        return m_keys.value(int(command));
    return defaultKeys(command);
}

namespace {

// Keys of the prompter's own table act whatever modifiers are held; these keep their meaning.
bool isPrompterKey(int key)
{
    for (const RVCommands::Entry &entry : RVCommands::table()) {
        if (entry.match != RVCommands::KeyMatch::AnyModifiers)
            continue;
        for (const QKeySequence &sequence : entry.defaultKeys) {
            if (sequence[0].key() == key)
                return true;
        }
    }
    return false;
}

// Compares key and modifiers together: Ctrl+O is refused by this test, while O alone or
// Ctrl+Shift+O is not.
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
    // The keypad flag is dropped so that a digit typed on the keypad equals the same digit of the
    // main row. Shift, Ctrl and Alt stay.
    return QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
}

} // namespace

// Returns the first objection found. Empty sequences are passed over, so an empty list is accepted
// and leaves the command without a key.
QString RVShowControl::keyProblem(RVCommand command, const QList<QKeySequence> &keys) const
{
    for (const QKeySequence &sequence : keys) {
        if (sequence.isEmpty())
            continue;
        const QString name = sequence.toString(QKeySequence::NativeText);
        // A QKeySequence can hold several presses in a row, but commandForKey compares one press
        // with the first of them.
        if (sequence.count() != 1)
            return tr("%1: one key (with modifiers) per entry.").arg(name);
        const QKeyCombination combination = sequence[0];
        const int key = combination.key();
        if (isPrompterKey(key))
            return tr("%1 is a key of the prompter's own and keeps its meaning.").arg(name);
        if (isMenuShortcut(combination))
            return tr("%1 is a menu shortcut.").arg(name);
        const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
        // Modifiers must match exactly here: 5 and Ctrl+5 are refused, Alt+5 passes this test.
        if (key >= Qt::Key_1 && key <= Qt::Key_9 && (mods == Qt::NoModifier || mods == Qt::ControlModifier))
            return tr("%1 sets or jumps to a bookmark.").arg(name);
        // The command itself is skipped, so it may be given the keys it already has.
        for (const RVCommand other : remappable()) {
            if (other == command)
                continue;
            for (const QKeySequence &taken : m_keys.value(int(other))) {
                if (!taken.isEmpty() && taken[0] == combination)
                    return tr("%1 is already the key of \"%2\".").arg(name, commandText(other));
            }
        }
    }
    return QString();
}

bool RVShowControl::setKeys(RVCommand command, const QList<QKeySequence> &keys)
{
    if (!RVCommands::entry(command).remappable || !keyProblem(command, keys).isEmpty())
        return false;
    QList<QKeySequence> kept;
    for (const QKeySequence &sequence : keys) {
        if (!sequence.isEmpty())
            kept.append(sequence);
    }
    // Only reached without an objection, so a refused call leaves the map and the file untouched.
    m_keys.insert(int(command), kept);
    saveKeys();
    updateActionTexts();
    emit sig_changed();
    return true;
}

QString RVShowControl::setAllKeys(const QHash<int, QList<QKeySequence>> &keys)
{
    // The copy is what a refusal puts back. A command absent from the given map ends up with no
    // keys, not with its defaults.
    const QHash<int, QList<QKeySequence>> before = m_keys;
    // Checked against the new map as a whole, so two commands may swap their keys.
    for (const RVCommand command : remappable())
        m_keys.insert(int(command), keys.value(int(command)));
    // With A on F5 and B on F6, a swap passes because B already holds F5 when A's F6 is checked;
    // against the old map it would clash.
    for (const RVCommand command : remappable()) {
        const QString problem = keyProblem(command, m_keys.value(int(command)));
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

// The output is written only when true is returned. Keys that ignore modifiers are tried first, so
// they win over an exact match with the same key code.
bool RVShowControl::commandForKey(const QKeyEvent *event, RVCommand *command) const
{
    const QKeyCombination combination = combinationOf(event);
    const int key = combination.key();
    // Only the key code counts for the prompter's own keys: Shift, Control or Alt held down
    // change nothing.
    for (const RVCommands::Entry &entry : RVCommands::table()) {
        if (entry.match != RVCommands::KeyMatch::AnyModifiers)
            continue;
        for (const QKeySequence &sequence : entry.defaultKeys) {
            if (sequence[0].key() == key) {
                *command = entry.command;
                return true;
            }
        }
    }
    for (const RVCommands::Entry &entry : RVCommands::table()) {
        if (entry.match != RVCommands::KeyMatch::Exact)
            continue;
        // Goes through keys(), so the operator's choice replaces the default for remappable
        // commands.
        for (const QKeySequence &sequence : keys(entry.command)) {
            if (!sequence.isEmpty() && sequence[0] == combination) {
                *command = entry.command;
                return true;
            }
        }
    }
    return false;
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
    // The key names are only text here; no shortcut is set on the action. Two keys F7 and F8 on
    // Play give "Play", a tab, then "F7, F8".
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QStringList names;
        for (const QKeySequence &sequence : m_keys.value(it.key()))
            names << sequence.toString(QKeySequence::NativeText);
        // A menu shows what follows the tab as the entry's key.
        QString text = commandText(RVCommand(it.key()));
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
    m_core->setCountdownEnabled(settings.value(QStringLiteral("countdown"), false).toBool());
    m_core->setRunOut(settings.value(QStringLiteral("runOut"), false).toBool());
    m_core->setTargetSeconds(settings.value(QStringLiteral("targetSeconds"), 0).toInt());
    // The constructor connects these toggles after loading, so setting the marks does not write
    // the values straight back.
    m_countdownAction->setChecked(m_core->countdownEnabled());
    m_runOutAction->setChecked(m_core->runOut());
    settings.endGroup();

    settings.beginGroup(keysGroup);
    QHash<int, QList<QKeySequence>> keys = m_keys;
    for (const RVCommand command : remappable()) {
        const QString name = commandName(command);
        // A missing entry keeps the default keys, while one that is present but empty takes them
        // away.
        if (settings.contains(name))
            keys.insert(
                int(command),
                QKeySequence::listFromString(settings.value(name).toString(), QKeySequence::PortableText));
    }
    settings.endGroup();
    // A map that clashes (edited by hand, or sent by a peer) leaves the keys as they were.
    const QHash<int, QList<QKeySequence>> before = m_keys;
    m_keys = keys;
    // One clash discards the whole loaded map, including the entries that were fine.
    for (const RVCommand command : remappable()) {
        if (!keyProblem(command, m_keys.value(int(command))).isEmpty()) {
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
    // The group and key joined by a slash name the same entry that loadSettings reads inside
    // beginGroup.
    settings.setValue(showGroup + QLatin1Char('/') + key, value);
}

void RVShowControl::saveKeys()
{
    if (!configUsable())
        return;
    QSettings settings(StyleConfig::instance()->configPath, QSettings::IniFormat);
    settings.beginGroup(keysGroup);
    // Writes every remappable command, even those still on their defaults, so from then on the
    // file's keys override the table's. Portable text reads back the same whatever the platform or
    // language.
    for (const RVCommand command : remappable())
        settings.setValue(commandName(command),
                          QKeySequence::listToString(m_keys.value(int(command)), QKeySequence::PortableText));
}
