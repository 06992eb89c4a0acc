#include "rvapplication.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLockFile>
#include <QMessageBox>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// At file scope: the macro declares a function, which cannot happen inside a class's scope.
static void initProgramResources()
{
    Q_INIT_RESOURCE(rolvane);
}

RVApplication::RVApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    initProgramResources();
    // Desktops match the windows to rolvane.desktop (name, icon) through this.
    setDesktopFileName(QStringLiteral("rolvane"));
    setWindowIcon(programIcon());
    m_lock = new QLockFile(lockPathFor(applicationFilePath()));
    // Never stale by age: only a lock whose owner has died is taken over.
    m_lock->setStaleLockTime(0);
    m_running = !m_lock->tryLock(0);
}

RVApplication::~RVApplication()
{
    delete m_lock; // unlocks
}

void RVApplication::prepareEnvironment()
{
#ifdef Q_OS_UNIX
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    // The folder Qt itself would fall back to, taken only when it is ours alone.
    const passwd *user = getpwuid(geteuid());
    const QByteArray name = user ? QByteArray(user->pw_name) : QByteArray::number(geteuid());
    const QByteArray dir = QDir::tempPath().toLocal8Bit() + "/runtime-" + name;
    if (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST)
        return;
    struct stat info;
    if (lstat(dir.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()
        || (info.st_mode & 0777) != 0700)
        return; // Qt's own checks will speak up
    qputenv("XDG_RUNTIME_DIR", dir);
#endif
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

QIcon RVApplication::programIcon()
{
    initProgramResources();
    QIcon icon;
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/images/app/rolvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

int RVApplication::refuseSecondCopy()
{
    QMessageBox box(QMessageBox::Warning, tr("warning"), tr("Can only run one program"), QMessageBox::Ok);
    // The running copy's window stays on top of ordinary windows; a box that did not would
    // open behind it, unseen, and this copy would wait for it forever.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    return 0;
}
