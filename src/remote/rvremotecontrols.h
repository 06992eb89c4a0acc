#pragma once

#include "rvcommand.h"

#include <QString>

// What a remote page shows of the prompter.
struct RVRemoteState
{
    bool scriptLoaded = false;
    bool playing = false; ///< moving or about to: rolling or counting down
    /// What the show is doing: "stopped", "countdown", "rolling", "paused", "following", "ended".
    QString mode;
    int countdown = 0; ///< 3, 2, 1 while counting down, else 0
    int speed = 0; ///< the signed speed counter
    int secondsLeft = 0;
    double place = 0; ///< share of the script scrolled past, 0 to 1
    QString readingLine; ///< the text line at the main lead line
    bool leadLines = false;

    bool operator==(const RVRemoteState &other) const
    {
        return scriptLoaded == other.scriptLoaded && playing == other.playing && mode == other.mode
            && countdown == other.countdown && speed == other.speed && secondsLeft == other.secondsLeft
            && place == other.place && readingLine == other.readingLine && leadLines == other.leadLines;
    }
    bool operator!=(const RVRemoteState &other) const { return !(*this == other); }
};

// What the remote page needs from the window it drives. The main window implements it; the
// commands run the same code as the window's keys.
class RVRemoteControls
{
public:
    virtual ~RVRemoteControls() = default;

    virtual RVRemoteState remoteState() const = 0;
    virtual void runRemoteCommand(RVCommand command) = 0;
    /// False for commands this window cannot carry out; the page leaves their buttons out.
    virtual bool hasRemoteCommand(RVCommand command) const = 0;
};
