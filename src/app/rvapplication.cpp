#include "rvapplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

RVApplication::RVApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    m_lock = new QLockFile(lockPathFor(applicationFilePath()));
    // Never stale by age: only a lock whose owner has died is taken over.
    m_lock->setStaleLockTime(0);
    m_running = !m_lock->tryLock(0);
}

RVApplication::~RVApplication()
{
    delete m_lock; // unlocks
}

bool RVApplication::isRunning() const
{
    return m_running;
}

QString RVApplication::lockPathFor(const QString &programPath)
{
    // The runtime folder is the user's own, so two users never lock each other out.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    const QString canonical = QFileInfo(programPath).absoluteFilePath();
    const QByteArray hash
        = QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return dir + QStringLiteral("/rolvane-") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}
