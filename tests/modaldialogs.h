#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Message boxes, file and colour choosers, progress and settings dialogs run their own event
// loops while the command under test waits: these hand the next visible window of type T to
// a handler from inside that loop. After ten seconds without one they give up and reject
// whatever modal dialog is up, so a missing or unexpected dialog fails the test instead of
// hanging it.

namespace modaldialogs {

constexpr int deadlineMs = 10000;

// Looks for the window every few milliseconds until it has handed one on or given up.
class Watcher : public QObject
{
public:
    Watcher(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> act, bool deleteWhenDone);
    bool seen() const { return m_seen; }

private:
    void look();
    void stop();

    std::function<bool(QWidget *)> m_matches;
    std::function<void(QWidget *)> m_act;
    bool m_deleteWhenDone;
    bool m_seen = false;
    QTimer m_timer;
    QTimer m_deadline;
};

} // namespace modaldialogs

// Watches while it lives: hands the first visible T to `act` once; seen() says whether it did.
template<typename T> class WhenShown
{
public:
    explicit WhenShown(std::function<void(T *)> act)
        : m_watcher([](QWidget *widget) { return qobject_cast<T *>(widget) != nullptr; },
                    [act = std::move(act)](QWidget *widget) { act(static_cast<T *>(widget)); }, false)
    {
    }
    bool seen() const { return m_watcher.seen(); }

private:
    modaldialogs::Watcher m_watcher;
};

// The same for a caller that does not wait for the dialog itself: the watcher lives on until
// it has handed a T to `handle` or given up.
template<typename T> void onNextModal(std::function<void(T *)> handle)
{
    new modaldialogs::Watcher(
        [](QWidget *widget) { return qobject_cast<T *>(widget) != nullptr; },
        [handle = std::move(handle)](QWidget *widget) { handle(static_cast<T *>(widget)); }, true);
}
