#include "rvregularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QFileInfo>
#endif

namespace {

QMutex s_toldMutex;
QStringList s_told;

QString notRegular(const QString &path)
{
    return QCoreApplication::translate("RVRegularFile", "%1 is not a regular file.")
        .arg(QDir::toNativeSeparators(path));
}

} // namespace

bool RVRegularFile::check(const QString &path, QString *why)
{
    if (path.isEmpty())
        return true;
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // Missing, or out of reach: the caller's own open fails the same way, without blocking.
    if (::stat(name.constData(), &info) != 0)
        return true;
    bool regular = S_ISREG(info.st_mode);
    if (regular) {
        // O_NONBLOCK: a FIFO put in its place since the look is opened without waiting too.
        // A file that cannot be opened now fails the caller's open as well.
        const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
            ::close(fd);
        }
    }
#else
    const QFileInfo info(path);
    const bool regular = !info.exists() || info.isFile();
#endif
    if (!regular && why)
        *why = notRegular(path);
    return regular;
}

bool RVRegularFile::checkAndTell(const QString &path, QString *why)
{
    if (check(path, why))
        return true;
    const QString message
        = QCoreApplication::translate("RVRegularFile", "%1 is not a regular file, so it is not used.")
              .arg(QDir::toNativeSeparators(path));
    {
        const QMutexLocker lock(&s_toldMutex);
        // A settings file is looked at again and again; one word about it is enough.
        if (s_told.contains(message))
            return false;
        s_told << message;
    }
    emit instance()->sig_refused(message);
    return false;
}

RVRegularFile *RVRegularFile::instance()
{
    static RVRegularFile *announcer = new RVRegularFile; // lives until the process ends
    return announcer;
}

QStringList RVRegularFile::told() const
{
    const QMutexLocker lock(&s_toldMutex);
    return s_told;
}
