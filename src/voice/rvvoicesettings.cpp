#include "rvvoicesettings.h"

#include "rvregularfile.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {
const QString keyInputDevice = QStringLiteral("voice/inputDevice");
}

namespace RVVoiceSettings {

QString filePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("voice.ini"));
}

QByteArray inputDevice()
{
    // A FIFO or a device would block the read: the system's default input then.
    if (!RVRegularFile::checkAndTell(filePath()))
        return QByteArray();
    const QSettings settings(filePath(), QSettings::IniFormat);
    return QByteArray::fromHex(settings.value(keyInputDevice).toString().toLatin1());
}

void setInputDevice(const QByteArray &id)
{
    // QSettings reads the file before it writes it.
    if (!RVRegularFile::checkAndTell(filePath()))
        return;
    QSettings settings(filePath(), QSettings::IniFormat);
    if (id.isEmpty())
        settings.remove(keyInputDevice);
    else
        settings.setValue(keyInputDevice, QString::fromLatin1(id.toHex()));
}

} // namespace RVVoiceSettings
