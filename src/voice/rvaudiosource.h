#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

class QAudioSource;
class QIODevice;
class QThread;

// Turns audio of any common PCM format into what the recogniser takes: 16 kHz mono signed
// 16-bit. Keeps its state between chunks, so a stream may arrive in pieces of any size.
class RVPcmConverter
{
public:
    explicit RVPcmConverter(const QAudioFormat &format = QAudioFormat());
    QByteArray convert(const QByteArray &data);

private:
    QAudioFormat m_format;
    double m_step = 1.0; // input frames per output sample
    double m_phase = 0; // where the next output sample lies, in input frames from the first kept
    float m_previous = 0;
    bool m_havePrevious = false;
};

// Where the follower's audio comes from: the microphone, or a recording for tests and
// rehearsal. Delivers 16 kHz mono signed 16-bit samples as they are heard.
class RVAudioSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~RVAudioSource() override;

    /// false, with errorString(), when no audio can be had. A source that must first get its
    /// audio ready returns true at once and says sig_ready() when the audio begins.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual QString errorString() const { return m_error; }
    /// Whether the audio flows since start(); false while the source is still getting ready.
    virtual bool isReady() const { return true; }
    /// Milliseconds of audio delivered since start().
    qint64 deliveredMs() const { return m_delivered * 1000 / 16000; }

signals:
    void sig_samples(const QByteArray &samples);
    /// The recording has been played to its end.
    void sig_finished();
    /// Got ready after start() returned: the audio begins now.
    void sig_ready();
    /// Could not get ready after start() returned true (errorString() says why); sig_finished()
    /// follows, as for a recording played to its end.
    void sig_failed(const QString &why);

protected:
    void deliver(const QByteArray &samples);
    QString m_error;
    qint64 m_delivered = 0; // samples
};

// A WAV file (PCM 8/16/32-bit or float, any rate and channel count) played at its real speed.
// start() checks the file's header; the sound is read and converted on a worker thread, since a
// long recording would hold up the window, and plays once it is ready.
class RVWavFileSource : public RVAudioSource
{
    Q_OBJECT

public:
    explicit RVWavFileSource(const QString &path, QObject *parent = nullptr);
    /// Stops a read still under way and waits for it (a piece at most).
    ~RVWavFileSource() override;
    bool start() override;
    void stop() override;
    bool isReady() const override { return m_ready; }
    /// The thread the last read ran on, once it is ready; null before.
    Qt::HANDLE readThread() const { return m_readThread; }

    /// Reads a WAV file into 16 kHz mono signed 16-bit samples; empty (and error) on failure.
    /// Stops early, with nothing, once cancelled is set.
    static QByteArray read(const QString &path, QString *error = nullptr,
                           const std::atomic_bool *cancelled = nullptr);

private:
    struct Reading;
    void tick();
    void readDone(const std::shared_ptr<Reading> &reading);
    void cancelReading();

    QString m_path;
    QByteArray m_samples;
    QTimer m_timer;
    QElapsedTimer m_clock;
    bool m_ready = false;
    Qt::HANDLE m_readThread = nullptr;
    std::shared_ptr<Reading> m_reading;
    QPointer<QThread> m_reader;
};

// The microphone through Qt Multimedia: the chosen input device, or the default one.
class RVMicrophoneSource : public RVAudioSource
{
    Q_OBJECT

public:
    /// deviceId: QAudioDevice::id() of the input, empty for the system's default.
    explicit RVMicrophoneSource(const QByteArray &deviceId, QObject *parent = nullptr);
    ~RVMicrophoneSource() override;
    bool start() override;
    void stop() override;

    /// Why no microphone can be used; empty when there is one.
    static QString availabilityProblem(const QByteArray &deviceId);
    /// The audio inputs; none, without asking Qt Multimedia, when no sound server runs.
    static QList<QAudioDevice> inputs();
    /// Whether Qt Multimedia can reach a sound server. On Linux it talks to PulseAudio (or
    /// PipeWire in its place) and complains on the terminal when there is none.
    static bool soundServerRuns();

private:
    void readAvailable();

    QByteArray m_deviceId;
    QAudioSource *m_source = nullptr;
    QPointer<QIODevice> m_device;
    RVPcmConverter m_converter;
};
