#pragma once

#include <Qt>

class QKeyEvent;

// What the prompter display needs from the window that drives it: the speed number for the
// status line, the keys and clicks made on the prompter, and the scroll timer. The main
// window implements it; tests can give a stand-in.
class RVPrompterHost
{
public:
    virtual ~RVPrompterHost() = default;

    /// The signed speed counter shown by the status line.
    virtual int speedNumber() const = 0;
    /// A key pressed while the prompter scene has the focus.
    virtual void prompterKeyPress(QKeyEvent *event) = 0;
    /// A mouse button pressed on the prompter scene.
    virtual void prompterMousePress(Qt::MouseButton button) = 0;
    /// Stops the scroll timer and starts it again with the main view's interval.
    virtual void restartTimer() = 0;
    /// Stops the scroll timer.
    virtual void stopTimer() = 0;
};

/// The process-wide host; null until the main window has been constructed.
RVPrompterHost *prompterHost();
void setPrompterHost(RVPrompterHost *host);
