// The part of StyleConfig that the remote-control server uses: config.ini as the text on disk.
#include "styleconfig.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

QString StyleConfig::readConfigText() const
{
    if (!configFileUsable())
        return QString();
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    const qsizetype nul = bytes.indexOf('\0');
    QStringDecoder decoder(QStringConverter::System);
    return decoder.decode(nul < 0 ? QByteArrayView(bytes) : QByteArrayView(bytes).first(nul));
}

bool StyleConfig::writeConfigText(const QString &text, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    QString unusable;
    if (!configFileUsable(&unusable))
        return fail(unusable);
    // Written beside the old file and renamed over it: a crash or a full disk mid-write
    // leaves the old style whole.
    QSaveFile file(configPath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QStringEncoder encoder(QStringConverter::System);
    const QByteArray bytes = encoder.encode(text);
    // Qt 6.4's commit() reports success even when its final flush failed (a short write on a
    // full disk), so the flush is checked here.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    reloadStyle(configPath);
    return true;
}
