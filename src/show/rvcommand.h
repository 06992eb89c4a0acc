#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// Every command an operator, a clicker, the phone page, show control or a peer can give the
// show. Keys, menus and pages all name commands from this one list, and each runs the same
// code whichever input it came from.
enum class RVCommand {
    PlayPause,
    Play,
    Pause,
    Stop,
    Faster,
    Slower,
    Reverse,
    PageUp,
    PageDown,
    Home,
    End,
    LeadLinesUp,
    LeadLinesDown,
    Follow,
    PreviousSpeaker,
    NextSpeaker,
    AutoPace,
    LeaveFullScreen,
    MainLeadLine,
    PresenterLeadLine,
    BothLeadLines,
    MainMirror,
    PresenterScreen,
    ShowPanel,
    SetBookmark1,
    SetBookmark2,
    SetBookmark3,
    SetBookmark4,
    SetBookmark5,
    SetBookmark6,
    SetBookmark7,
    SetBookmark8,
    SetBookmark9,
    JumpBookmark1,
    JumpBookmark2,
    JumpBookmark3,
    JumpBookmark4,
    JumpBookmark5,
    JumpBookmark6,
    JumpBookmark7,
    JumpBookmark8,
    JumpBookmark9,
    Count
};

namespace RVCommands {

/// How a command's keys are matched.
enum class KeyMatch {
    None, ///< no key of its own
    AnyModifiers, ///< the prompter's own keys: Shift, Control or Alt held change nothing
    Exact, ///< the key with exactly its modifiers (show control's, and the ones the operator sets)
};

struct Entry
{
    RVCommand command;
    /// The command's name in config.ini's [showKeys], in the phone page's protocol and in tests.
    const char *name;
    KeyMatch match;
    /// Whether the operator may give it other keys (kept in [showKeys]).
    bool remappable;
    QList<QKeySequence> defaultKeys;
};

/// The whole table, in RVCommand's order.
const QList<Entry> &table();
const Entry &entry(RVCommand command);
QString name(RVCommand command);
/// The command of that name; false when there is none.
bool fromName(const QString &name, RVCommand *command);
/// The bookmark (1 … 9) a bookmark command sets or jumps to; 0 for any other command.
int bookmarkOf(RVCommand command);
bool isSetBookmark(RVCommand command);
bool isJumpBookmark(RVCommand command);

} // namespace RVCommands
