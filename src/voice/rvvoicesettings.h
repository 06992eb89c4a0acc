#pragma once

#include <QByteArray>
#include <QString>

// Follow mode's own settings, kept apart from config.ini (which remote peers read and
// replace): the microphone to listen to.
namespace RVVoiceSettings {

QString filePath();
/// QAudioDevice::id() of the chosen input; empty for the system's default.
QByteArray inputDevice();
void setInputDevice(const QByteArray &id);

} // namespace RVVoiceSettings
