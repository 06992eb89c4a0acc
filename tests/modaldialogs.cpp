/*
 * Polls the application's windows with a timer, which also fires inside a dialog's own event loop,
 * and hands the first visible match to a handler. A single-shot timer ends the wait. Whichever
 * comes first stops both, so the handler runs at most once.
 */
#include "modaldialogs.h"

#include <QApplication>
#include <QDialog>

namespace modaldialogs {

Watcher::Watcher(std::function<bool(QWidget *)> matches, std::function<void(QWidget *)> act,
                 bool deleteWhenDone)
    : m_matches(std::move(matches))
    , m_act(std::move(act))
    , m_deleteWhenDone(deleteWhenDone)
{
    connect(&m_timer, &QTimer::timeout, this, &Watcher::look);
    m_timer.start(10);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        stop();
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            modal->reject();
        if (m_deleteWhenDone)
            deleteLater();
    });
    m_deadline.start(deadlineMs);
}

void Watcher::look()
{
    // The modal window on top first, then any other window that is up.
    QWidgetList candidates { QApplication::activeModalWidget() };
    candidates += QApplication::topLevelWidgets();
    for (QWidget *widget : std::as_const(candidates)) {
        if (widget && widget->isVisible() && m_matches(widget)) {
            // Stopped before the handler runs, since a handler may open another event loop in
            // which the timer would match again.
            stop();
            m_seen = true;
            m_act(widget);
            if (m_deleteWhenDone)
                deleteLater();
            return;
        }
    }
}

void Watcher::stop()
{
    m_timer.stop();
    m_deadline.stop();
}

} // namespace modaldialogs
