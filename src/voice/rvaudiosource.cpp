#include "rvaudiosource.h"

#include "rvregularfile.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>

#include <cmath>

namespace {

constexpr int targetRate = 16000;

QAudioFormat::SampleFormat formatFor(int code, int bits)
{
    if (code == 3 && bits == 32)
        return QAudioFormat::Float;
    if (code != 1)
        return QAudioFormat::Unknown;
    switch (bits) {
    case 8:
        return QAudioFormat::UInt8;
    case 16:
        return QAudioFormat::Int16;
    case 32:
        return QAudioFormat::Int32;
    default:
        return QAudioFormat::Unknown;
    }
}

} // namespace

RVPcmConverter::RVPcmConverter(const QAudioFormat &format)
    : m_format(format)
{
    if (format.isValid())
        m_step = double(format.sampleRate()) / targetRate;
}

QByteArray RVPcmConverter::convert(const QByteArray &data)
{
    if (!m_format.isValid() || m_format.bytesPerFrame() <= 0)
        return QByteArray();
    const int frameBytes = m_format.bytesPerFrame();
    const int sampleBytes = m_format.bytesPerSample();
    const int channels = m_format.channelCount();
    const qsizetype frames = data.size() / frameBytes;

    QList<float> mono;
    mono.reserve(frames + 1);
    if (m_havePrevious)
        mono.append(m_previous);
    for (qsizetype f = 0; f < frames; ++f) {
        const char *frame = data.constData() + f * frameBytes;
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += m_format.normalizedSampleValue(frame + c * sampleBytes);
        mono.append(sum / channels);
    }
    if (mono.isEmpty())
        return QByteArray();

    QByteArray out;
    out.reserve(qsizetype(double(mono.size()) / m_step + 2) * 2);
    const qsizetype last = mono.size() - 1;
    // Each output sample lies between two input frames; the last frame waits for the next chunk.
    while (m_phase < double(last)) {
        const auto i = qsizetype(m_phase);
        const double frac = m_phase - double(i);
        const double v = mono.at(i) * (1.0 - frac) + mono.at(i + 1) * frac;
        const auto sample = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        out.append(reinterpret_cast<const char *>(&sample), 2);
        m_phase += m_step;
    }
    m_phase -= double(last);
    m_previous = mono.last();
    m_havePrevious = true;
    return out;
}

RVAudioSource::~RVAudioSource() = default;

void RVAudioSource::deliver(const QByteArray &samples)
{
    if (samples.isEmpty())
        return;
    m_delivered += samples.size() / 2;
    emit sig_samples(samples);
}

RVWavFileSource::RVWavFileSource(const QString &path, QObject *parent)
    : RVAudioSource(parent)
    , m_path(path)
{
    m_timer.setInterval(20);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RVWavFileSource::tick);
}

QByteArray RVWavFileSource::read(const QString &path, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // A FIFO or a device would block the window thread.
    QString reason;
    if (!RVRegularFile::checkAndTell(path, &reason))
        return fail(tr("The recording \"%1\" cannot be read.").arg(path) + QLatin1Char(' ') + reason);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("The recording \"%1\" cannot be read.").arg(path));
    const QByteArray all = file.readAll();
    if (all.size() < 12 || !all.startsWith("RIFF") || all.mid(8, 4) != "WAVE")
        return fail(tr("\"%1\" is not a WAV file.").arg(path));

    QAudioFormat format;
    QByteArray pcm;
    qsizetype at = 12;
    while (at + 8 <= all.size()) {
        const QByteArray id = all.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(all.constData() + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = std::min<qsizetype>(qsizetype(size), all.size() - body);
        if (id == "fmt " && available >= 16) {
            const char *p = all.constData() + body;
            int code = qFromLittleEndian<quint16>(p);
            const int channels = qFromLittleEndian<quint16>(p + 2);
            const int rate = int(qFromLittleEndian<quint32>(p + 4));
            const int bits = qFromLittleEndian<quint16>(p + 14);
            if (code == 0xfffe && available >= 26)
                code = qFromLittleEndian<quint16>(p + 24);
            format.setSampleRate(rate);
            format.setChannelCount(channels);
            format.setSampleFormat(formatFor(code, bits));
        } else if (id == "data") {
            pcm = all.mid(body, available);
        }
        at = body + qsizetype(size) + (size & 1);
    }
    if (!format.isValid() || format.sampleRate() < 4000 || format.channelCount() < 1)
        return fail(tr("\"%1\" is not in a PCM format that can be played.").arg(path));
    RVPcmConverter converter(format);
    return converter.convert(pcm);
}

bool RVWavFileSource::start()
{
    m_error.clear();
    m_samples = read(m_path, &m_error);
    if (m_samples.isEmpty()) {
        if (m_error.isEmpty())
            m_error = tr("The recording \"%1\" holds no sound.").arg(m_path);
        return false;
    }
    m_delivered = 0;
    m_clock.start();
    m_timer.start();
    return true;
}

void RVWavFileSource::stop()
{
    m_timer.stop();
}

void RVWavFileSource::tick()
{
    // The clock decides how much is due, so a late timer does not slow the recording down.
    const qint64 total = m_samples.size() / 2;
    const qint64 due = std::min(total, m_clock.elapsed() * targetRate / 1000);
    if (due > m_delivered)
        deliver(m_samples.mid(m_delivered * 2, (due - m_delivered) * 2));
    if (m_delivered >= total) {
        m_timer.stop();
        emit sig_finished();
    }
}

RVMicrophoneSource::RVMicrophoneSource(const QByteArray &deviceId, QObject *parent)
    : RVAudioSource(parent)
    , m_deviceId(deviceId)
{
}

RVMicrophoneSource::~RVMicrophoneSource()
{
    stop();
}

namespace {

QAudioDevice inputDevice(const QByteArray &id)
{
    if (!RVMicrophoneSource::soundServerRuns())
        return QAudioDevice();
    if (!id.isEmpty()) {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &device : inputs) {
            if (device.id() == id)
                return device;
        }
    }
    return QMediaDevices::defaultAudioInput();
}

} // namespace

bool RVMicrophoneSource::soundServerRuns()
{
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/pulse/native"));
#else
    return true;
#endif
}

QList<QAudioDevice> RVMicrophoneSource::inputs()
{
    return soundServerRuns() ? QMediaDevices::audioInputs() : QList<QAudioDevice>();
}

QString RVMicrophoneSource::availabilityProblem(const QByteArray &deviceId)
{
    if (inputDevice(deviceId).isNull())
        return tr("No microphone was found.");
    return QString();
}

bool RVMicrophoneSource::start()
{
    stop();
    m_error.clear();
    const QAudioDevice device = inputDevice(m_deviceId);
    if (device.isNull()) {
        m_error = tr("No microphone was found.");
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(targetRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    m_converter = RVPcmConverter(format);
    m_source = new QAudioSource(device, format, this);
    m_device = m_source->start();
    if (!m_device) {
        m_error = tr("The microphone \"%1\" cannot be opened.").arg(device.description());
        delete m_source;
        m_source = nullptr;
        return false;
    }
    m_delivered = 0;
    connect(m_device, &QIODevice::readyRead, this, &RVMicrophoneSource::readAvailable);
    return true;
}

void RVMicrophoneSource::stop()
{
    if (m_source) {
        m_source->stop();
        delete m_source;
        m_source = nullptr;
    }
}

void RVMicrophoneSource::readAvailable()
{
    if (m_device)
        deliver(m_converter.convert(m_device->readAll()));
}
