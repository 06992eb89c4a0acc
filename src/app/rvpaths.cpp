/*
 * Works out folders from the executable's location and tests the disk on every call, caching
 * nothing. A QCoreApplication must exist first, since applicationDirPath() depends on it.
 */
#include "rvpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString installedShare()
{
    // From /usr/bin this gives /usr/share; the ".." is removed textually, whether or not the
    // folder exists.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share"));
}

} // namespace

bool RVPaths::isInstalled()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // A build folder may also be called bin, so the name alone does not decide.
    return QFileInfo(programDir).fileName() == QLatin1String("bin")
        && QFileInfo(installedShare() + QStringLiteral("/rolvane")).isDir();
}

QString RVPaths::dataFolder(const QString &name)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    QStringList candidates { beside, installedShare() + QStringLiteral("/rolvane/") + name };
    if (name == QLatin1String("doc"))
        candidates << installedShare() + QStringLiteral("/doc/rolvane");
    // A program started from elsewhere (a symbolic link, a wrapper) still finds the system's copy.
    const QString shared
        = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("rolvane/") + name,
                                 QStandardPaths::LocateDirectory);
    if (!shared.isEmpty())
        candidates << shared;
    // Order is precedence: a folder beside the program wins over the installed ones.
    for (const QString &folder : std::as_const(candidates)) {
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return beside;
}
