#include "rvwebremotesettings.h"

#include "rvregularfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString s_filePath;

const QString keyEnabled = QStringLiteral("remotePage/enabled");
const QString keyCode = QStringLiteral("remotePage/pairingCode");

bool isWellFormedCode(const QString &code)
{
    if (code.size() != 8)
        return false;
    for (QChar c : code) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

QString RVWebRemoteSettings::filePath()
{
    if (!s_filePath.isEmpty())
        return s_filePath;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/webremote.ini");
}

void RVWebRemoteSettings::setFilePath(const QString &path)
{
    s_filePath = path;
}

RVWebRemoteSettings RVWebRemoteSettings::load()
{
    RVWebRemoteSettings result;
    const QString path = filePath();
    // A FIFO or a device would block the read: the page stays off, without a code.
    if (!RVRegularFile::checkAndTell(path) || !QFileInfo::exists(path))
        return result;
    // A file copied or written by hand may be open to everyone; the code is not for them.
    const QFileDevice::Permissions others
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (QFile::permissions(path) & others)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSettings settings(path, QSettings::IniFormat);
    result.enabled = settings.value(keyEnabled, false).toBool();
    const QString code = settings.value(keyCode).toString();
    // A code edited by hand into something guessable is not taken: a new one is made.
    if (isWellFormedCode(code))
        result.pairingCode = code;
    return result;
}

bool RVWebRemoteSettings::save() const
{
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written whole and renamed into place; the code never sits in a file others may read.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = QByteArrayLiteral("[remotePage]\nenabled=") + (enabled ? "true" : "false")
        + QByteArrayLiteral("\npairingCode=") + pairingCode.toLatin1() + '\n';
    if (file.write(text) != text.size())
        return false;
    if (!file.commit())
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString RVWebRemoteSettings::makeCode()
{
    const quint32 n = QRandomGenerator::system()->bounded(100000000u);
    return QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

QString RVWebRemoteSettings::normalizedCode(const QString &typed)
{
    QString code;
    for (QChar c : typed) {
        if (c != u' ' && c != u'-')
            code += c;
    }
    return code;
}
