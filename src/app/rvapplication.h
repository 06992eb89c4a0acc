#pragma once

#include <QApplication>

class QIcon;
class QLockFile;

// The application object. It also knows whether another copy started from the same program
// file is running: a per-user lock named after the program file's path, held for the life of
// the process (a lock left by a crashed copy is taken over).
class RVApplication : public QApplication
{
    Q_OBJECT

public:
    RVApplication(int &argc, char **argv);
    ~RVApplication() override;

    /// True when another copy started from the same program file holds the lock.
    bool isRunning() const;

    /// Sets what Qt would otherwise guess with a warning on the terminal: a private runtime
    /// folder where the session has none (su, sudo, a bare X session). Call before construction.
    static void prepareEnvironment();

    /// Path of the lock file for a program file path.
    static QString lockPathFor(const QString &programPath);

    /// The application icon, in every size the resources hold.
    static QIcon programIcon();

    /// Tells a second copy's user that one is running: a box in front of the running copy's
    /// window, which stays on top. Returns the exit code, 0.
    int refuseSecondCopy();

private:
    QLockFile *m_lock = nullptr;
    bool m_running = false;
};
