#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QAudioSource;
class QIODevice;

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

    /// false, with errorString(), when no audio can be had.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual QString errorString() const { return m_error; }
    /// Milliseconds of audio delivered since start().
    qint64 deliveredMs() const { return m_delivered * 1000 / 16000; }

signals:
    void sig_samples(const QByteArray &samples);
    /// The recording has been played to its end.
    void sig_finished();

protected:
    void deliver(const QByteArray &samples);
    QString m_error;
    qint64 m_delivered = 0; // samples
};

// A WAV file (PCM 8/16/32-bit or float, any rate and channel count) played at its real speed.
class RVWavFileSource : public RVAudioSource
{
    Q_OBJECT

public:
    explicit RVWavFileSource(const QString &path, QObject *parent = nullptr);
    bool start() override;
    void stop() override;

    /// Reads a WAV file into 16 kHz mono signed 16-bit samples; empty (and error) on failure.
    static QByteArray read(const QString &path, QString *error = nullptr);

private:
    void tick();

    QString m_path;
    QByteArray m_samples;
    QTimer m_timer;
    QElapsedTimer m_clock;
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
