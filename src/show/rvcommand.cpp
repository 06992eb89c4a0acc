/*
 * Builds one fixed table that ties each RVCommand to its name, its key matching and its default
 * keys, and answers lookups by command or by name. A command's numeric value is its index in the
 * table, so entry() reads that position directly while fromName() searches. The bookmark helpers
 * depend on each group of nine enumerators being consecutive, which lets them compute the number.
 */
#include "rvcommand.h"

namespace RVCommands {

namespace {

using K = QKeySequence;

// Rows must stand in the order of the enumerators, because entry() indexes by value. A new command
// needs its row at the matching place; the size check in table() notices a missing row, but not
// two swapped ones.
QList<Entry> buildTable()
{
    const KeyMatch any = KeyMatch::AnyModifiers;
    const KeyMatch exact = KeyMatch::Exact;
    QList<Entry> entries = {
        { RVCommand::PlayPause, "playPause", any, false, { K(Qt::Key_Space) } },
        // Presentation clickers send F5 to start a show, "." and "b" to blank it.
        { RVCommand::Play, "play", exact, true, { K(Qt::Key_F5) } },
        { RVCommand::Pause, "pause", exact, true, { K(Qt::Key_Period), K(Qt::Key_B) } },
        { RVCommand::Stop, "stop", any, false, { K(Qt::Key_Escape) } },
        { RVCommand::Faster, "faster", any, false, { K(Qt::Key_Plus) } },
        { RVCommand::Slower, "slower", any, false, { K(Qt::Key_Minus) } },
        { RVCommand::Reverse, "reverse", any, false, { K(Qt::Key_Return) } },
        { RVCommand::PageUp, "pageUp", any, false, { K(Qt::Key_PageUp) } },
        { RVCommand::PageDown, "pageDown", any, false, { K(Qt::Key_PageDown) } },
        { RVCommand::Home, "home", any, false, { K(Qt::Key_Home) } },
        { RVCommand::End, "end", any, false, { K(Qt::Key_End) } },
        { RVCommand::LeadLinesUp, "leadLinesUp", any, false, { K(Qt::Key_D) } },
        { RVCommand::LeadLinesDown, "leadLinesDown", any, false, { K(Qt::Key_F) } },
        { RVCommand::Follow, "follow", any, false, { K(Qt::Key_V) } },
        { RVCommand::PreviousSpeaker, "previousSpeaker", exact, true, { K(Qt::Key_P) } },
        { RVCommand::NextSpeaker, "nextSpeaker", exact, true, { K(Qt::Key_N) } },
        { RVCommand::AutoPace, "autoPace", exact, true, { K(Qt::Key_A) } },
        { RVCommand::LeaveFullScreen, "leaveFullScreen", exact, true, { K(Qt::Key_W) } },
        { RVCommand::MainLeadLine, "mainLeadLine", exact, true, { K(Qt::Key_L) } },
        { RVCommand::PresenterLeadLine, "presenterLeadLine", exact, true, { K(Qt::Key_K) } },
        { RVCommand::BothLeadLines, "leadLines", KeyMatch::None, false, {} },
        { RVCommand::MainMirror, "mainMirror", exact, true, { K(Qt::Key_M) } },
        { RVCommand::PresenterScreen, "presenterScreen", exact, true, { K(Qt::Key_S) } },
        { RVCommand::ShowPanel, "showPanel", exact, true, { K(Qt::Key_T) } },
    };
    // Entry keeps a bare pointer, so the names are literals, which live as long as the program;
    // names put together in the loop would not.
    static const char *const setNames[]
        = { "setBookmark1", "setBookmark2", "setBookmark3", "setBookmark4", "setBookmark5",
            "setBookmark6", "setBookmark7", "setBookmark8", "setBookmark9" };
    static const char *const jumpNames[]
        = { "jumpBookmark1", "jumpBookmark2", "jumpBookmark3", "jumpBookmark4", "jumpBookmark5",
            "jumpBookmark6", "jumpBookmark7", "jumpBookmark8", "jumpBookmark9" };
    // i = 0 gives SetBookmark1 on Ctrl+1 and i = 8 gives SetBookmark9 on Ctrl+9.
    for (int i = 0; i < 9; ++i)
        entries.append({ RVCommand(int(RVCommand::SetBookmark1) + i),
                         setNames[i],
                         exact,
                         false,
                         { K(QKeyCombination(Qt::ControlModifier, Qt::Key(Qt::Key_1 + i))) } });
    // These are the same digits without Control; exact matching is what keeps 1 and Ctrl+1 apart.
    for (int i = 0; i < 9; ++i)
        entries.append({ RVCommand(int(RVCommand::JumpBookmark1) + i),
                         jumpNames[i],
                         exact,
                         false,
                         { K(Qt::Key(Qt::Key_1 + i)) } });
    return entries;
}

} // namespace

const QList<Entry> &table()
{
    // Built once, on the first call, so references handed out stay valid from then on.
    static const QList<Entry> entries = buildTable();
    Q_ASSERT(entries.size() == int(RVCommand::Count));
    return entries;
}

// The command must be a real one: Count lies one past the last row.
const Entry &entry(RVCommand command)
{
    return table().at(int(command));
}

QString name(RVCommand command)
{
    return QString::fromLatin1(entry(command).name);
}

// The comparison is case-sensitive. On false, *command is left as it was, so the result has to be
// checked before it is used.
bool fromName(const QString &name, RVCommand *command)
{
    for (const Entry &e : table()) {
        if (name == QLatin1String(e.name)) {
            *command = e.command;
            return true;
        }
    }
    return false;
}

bool isSetBookmark(RVCommand command)
{
    return command >= RVCommand::SetBookmark1 && command <= RVCommand::SetBookmark9;
}

bool isJumpBookmark(RVCommand command)
{
    return command >= RVCommand::JumpBookmark1 && command <= RVCommand::JumpBookmark9;
}

int bookmarkOf(RVCommand command)
{
    // SetBookmark3 is two past SetBookmark1, which gives 2 + 1 = 3.
    if (isSetBookmark(command))
        return int(command) - int(RVCommand::SetBookmark1) + 1;
    if (isJumpBookmark(command))
        return int(command) - int(RVCommand::JumpBookmark1) + 1;
    return 0;
}

} // namespace RVCommands
