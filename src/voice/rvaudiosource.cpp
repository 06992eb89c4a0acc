/*
 * Resamples PCM sound for the recogniser and sends it out through deliver(), which both sources
 * share and which counts the samples sent. For a recording, start() checks the headers, a worker
 * thread converts the whole sound into a shared Reading, readDone() takes it over on the source's
 * own thread, and tick() hands it out by the clock. The microphone has no such stage: what the
 * device has ready is converted and delivered at once.
 */
#include "rvaudiosource.h"

#include "rvregularfile.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QThread>
#include <QtEndian>

#include <cmath>

namespace {

constexpr int targetRate = 16000;

// WAV stores integer PCM as code 1 and IEEE float as code 3. Other pairings, such as 24-bit
// integers, give Unknown, which leaves the format invalid, so openWav() refuses the file.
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
    // 48000 Hz gives a step of 3 and 8000 Hz one of 0.5. With an invalid format the step stays 1
    // and convert() returns nothing.
    if (format.isValid())
        m_step = double(format.sampleRate()) / targetRate;
}

// Mixes each frame down to one channel, then interpolates linearly between neighbouring frames.
// The last frame and the remaining phase carry over, so one converter must see a stream's chunks
// in order.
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
        // Clamped before scaling, so that an overdriven float sample cannot overflow 16 bits.
        const auto sample = qint16(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
        out.append(reinterpret_cast<const char *>(&sample), 2);
        m_phase += m_step;
    }
    // Makes the phase relative to the frame kept for the next chunk. At 48 kHz a first chunk of 5
    // frames has last = 4 and gives samples at 0 and 3; the phase goes from 6 to 2, two frames
    // past the kept one.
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
    // Counted before the signal, so a slot that asks deliveredMs() finds this chunk included.
    m_delivered += samples.size() / 2;
    emit sig_samples(samples);
}

namespace {

// Where a WAV file keeps its sound: found by the chunk headers alone.
struct WavLayout
{
    QAudioFormat format;
    // Stays -1 when no data chunk is found; openWav() can still succeed then, so callers must
    // check it.
    qint64 dataAt = -1;
    qint64 dataBytes = 0;
};

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Opens path and finds its format and sound without reading the sound.
bool openWav(const QString &path, QFile &file, WavLayout *layout, QString *error)
{
    // A FIFO or a device would block the reader for ever.
    QString reason;
    if (!RVRegularFile::checkAndTell(path, &reason))
        return fail(error,
                    RVWavFileSource::tr("The recording \"%1\" cannot be read.").arg(path) + QLatin1Char(' ')
                        + reason);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, RVWavFileSource::tr("The recording \"%1\" cannot be read.").arg(path));
    const qint64 fileSize = file.size();
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return fail(error, RVWavFileSource::tr("\"%1\" is not a WAV file.").arg(path));

    QAudioFormat &format = layout->format;
    qint64 at = 12;
    while (at + 8 <= fileSize && file.seek(at)) {
        const QByteArray header = file.read(8);
        if (header.size() < 8)
            break;
        const QByteArray id = header.left(4);
        const quint32 size = qFromLittleEndian<quint32>(header.constData() + 4);
        const qint64 body = at + 8;
        // A header may claim more than the file holds, as when a recording was cut off; only the
        // bytes present count.
        const qint64 available = std::min<qint64>(qint64(size), fileSize - body);
        if (id == "fmt " && available >= 16) {
            const QByteArray fmt = file.read(std::min<qint64>(available, 26));
            const char *p = fmt.constData();
            int code = qFromLittleEndian<quint16>(p);
            const int channels = qFromLittleEndian<quint16>(p + 2);
            const int rate = int(qFromLittleEndian<quint32>(p + 4));
            const int bits = qFromLittleEndian<quint16>(p + 14);
            // 0xfffe marks the extensible form, whose real code opens the subformat at byte 24.
            if (code == 0xfffe && fmt.size() >= 26)
                code = qFromLittleEndian<quint16>(p + 24);
            format.setSampleRate(rate);
            format.setChannelCount(channels);
            format.setSampleFormat(formatFor(code, bits));
        } else if (id == "data") {
            layout->dataAt = body;
            layout->dataBytes = available;
        }
        // RIFF pads chunks to an even length: a size of 5 moves on by 6. The claimed size is used
        // here, so a chunk that overruns the file ends the walk.
        at = body + qint64(size) + (size & 1);
    }
    // Checked after the walk, so the format may come before or after the sound. Once this passes,
    // callers can divide by the frame size and the rate.
    if (!format.isValid() || format.sampleRate() < 4000 || format.channelCount() < 1)
        return fail(error,
                    RVWavFileSource::tr("\"%1\" is not in a PCM format that can be played.").arg(path));
    return true;
}

} // namespace

// Shared by the source and its worker thread, so it lasts until both let go. Only cancelled is
// meant to be touched by both at once; the worker writes the results, and readDone() reads them
// after the thread has finished.
struct RVWavFileSource::Reading
{
    QString path;
    std::atomic_bool cancelled { false };
    QByteArray samples;
    QString error;
    Qt::HANDLE thread = nullptr;
};

RVWavFileSource::RVWavFileSource(const QString &path, QObject *parent)
    : RVAudioSource(parent)
    , m_path(path)
{
    m_timer.setInterval(20);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RVWavFileSource::tick);
}

RVWavFileSource::~RVWavFileSource()
{
    // Cancelled first, or the wait could last for the whole file.
    cancelReading();
    // Its thread must not outlive the program's teardown.
    if (m_reader)
        m_reader->wait();
}

QByteArray RVWavFileSource::read(const QString &path, QString *error, const std::atomic_bool *cancelled)
{
    QFile file;
    WavLayout layout;
    if (!openWav(path, file, &layout, error) || layout.dataAt < 0 || !file.seek(layout.dataAt))
        return QByteArray();
    const QAudioFormat &format = layout.format;
    // A piece is a mebibyte rounded down to whole frames: with 6-byte frames, 174762 of them or
    // 1048572 bytes.
    const qint64 frameBytes = format.bytesPerFrame();
    // Whole frames at a time, so that neither the file nor its floats are ever held at once.
    const qint64 piece = std::max<qint64>(1, (qint64(1) << 20) / frameBytes) * frameBytes;
    QByteArray out;
    out.reserve(qsizetype(double(layout.dataBytes / frameBytes) * targetRate / format.sampleRate()) * 2 + 16);
    // One converter for all pieces, so that the sound runs on smoothly where they meet.
    RVPcmConverter converter(format);
    for (qint64 left = layout.dataBytes; left > 0;) {
        if (cancelled && *cancelled)
            return QByteArray();
        const QByteArray bytes = file.read(std::min(piece, left));
        if (bytes.isEmpty())
            break;
        left -= bytes.size();
        out += converter.convert(bytes);
    }
    if (file.error() != QFileDevice::NoError) {
        fail(error, tr("The recording \"%1\" cannot be read.").arg(path));
        return QByteArray();
    }
    return out;
}

bool RVWavFileSource::start()
{
    // Drops a read still under way; its readDone() then no longer finds its own Reading in
    // m_reading and does nothing.
    stop();
    m_error.clear();
    m_samples.clear();
    m_ready = false;
    m_readThread = nullptr;
    m_delivered = 0;
    // What the header tells is told at once: no such file, not a WAV, no sound in it.
    {
        QFile file;
        WavLayout layout;
        if (!openWav(m_path, file, &layout, &m_error))
            return false;
        // The converter interpolates between two frames, so a single one would give no sample.
        if (layout.dataAt < 0 || layout.dataBytes / layout.format.bytesPerFrame() < 2) {
            m_error = tr("The recording \"%1\" holds no sound.").arg(m_path);
            return false;
        }
    }
    auto reading = std::make_shared<Reading>();
    reading->path = m_path;
    m_reading = reading;
    // The thread holds the Reading and not the source, so it does not touch the source's members.
    QThread *thread = QThread::create([reading] {
        reading->samples = read(reading->path, &reading->error, &reading->cancelled);
        reading->thread = QThread::currentThreadId();
    });
    thread->setObjectName(QStringLiteral("recording"));
    // With this as the context, readDone() runs on the source's thread, and not at all once the
    // source is gone.
    connect(thread, &QThread::finished, this, [this, reading] { readDone(reading); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_reader = thread;
    thread->start();
    return true;
}

void RVWavFileSource::readDone(const std::shared_ptr<Reading> &reading)
{
    // Stopped, or started again, meanwhile.
    if (reading != m_reading)
        return;
    m_reading.reset();
    m_readThread = reading->thread;
    m_samples = std::exchange(reading->samples, {});
    // An empty result without an error text means that the file gave no sound.
    if (m_samples.isEmpty()) {
        m_error = reading->error.isEmpty() ? tr("The recording \"%1\" holds no sound.").arg(m_path)
                                           : reading->error;
        emit sig_failed(m_error);
        emit sig_finished();
        return;
    }
    m_ready = true;
    // Started only now, so the time spent reading does not count as played.
    m_clock.start();
    m_timer.start();
    emit sig_ready();
}

void RVWavFileSource::cancelReading()
{
    if (m_reading) {
        m_reading->cancelled = true;
        m_reading.reset();
    }
}

void RVWavFileSource::stop()
{
    m_timer.stop();
    // The reader stops at its next piece and ends by itself.
    cancelReading();
}

void RVWavFileSource::tick()
{
    // The clock decides how much is due, so a late timer does not slow the recording down.
    const qint64 total = m_samples.size() / 2;
    // After 1250 ms, 20000 samples are due. A tick that comes 60 ms after the last one sends 960
    // at once.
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

// Falls back to the default input when the chosen one is not present, and gives a null device when
// no sound server runs. Both start() and availabilityProblem() go through here, so they choose a
// device by the same rules.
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
    // A server named in the environment may be on another machine, so it is taken to run without
    // looking for the local socket.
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
    // A fresh converter, so that no frame or phase of an earlier run carries into this one.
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
    // A chunk too short to complete a sample comes out empty, and deliver() drops it.
    if (m_device)
        deliver(m_converter.convert(m_device->readAll()));
}
