#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Every file the program reads is read only when it is a regular file. Opening a FIFO waits
// for a writer that may never come, and a device may block or never end; either would stop
// the window thread, which then no longer even answers a termination signal.
class RVRegularFile : public QObject
{
    Q_OBJECT

public:
    /// False, with the reason in why, when path names something other than a regular file (a
    /// FIFO, a device, a socket, a folder). It is looked at first and then opened without
    /// blocking, so that a file swapped in between is seen too; only a regular file is opened
    /// at all. True for a regular file and for a missing one: a caller that creates the file
    /// goes on, a reader fails as it would anyway.
    static bool check(const QString &path, QString *why = nullptr);

    /// check() for files whose readers have no way of their own to tell the user (settings
    /// files, a recording): a refusal is also announced through sig_refused, once for each file.
    static bool checkAndTell(const QString &path, QString *why = nullptr);

    /// The process-wide announcer of refusals.
    static RVRegularFile *instance();
    /// What was announced so far, for a window made after the announcements.
    QStringList told() const;

signals:
    /// A sentence for the user, e.g. for the status bar. May come from any thread.
    void sig_refused(const QString &message);

private:
    RVRegularFile() = default;
};
