#pragma once

#include "rvaligner.h"
#include "rvaudiosource.h"
#include "rvshow.h"
#include "rvshowntext.h"

#include <QObject>
#include <QPointer>
#include <QThread>

class RVRecognizer;
class RVView;

// Follow mode: the presenter's voice drives the prompter. Audio from the microphone (or a
// recording) goes to the recogniser on a worker thread; the words it hears are aligned to
// the shown script, and the place that brings the word being spoken to the lead line becomes
// the show's follow target. The show's own frames move the text there smoothly, so nothing
// but the one motion loop moves it. The view lends its geometry: where the words lie.
class RVVoiceFollower : public QObject
{
    Q_OBJECT

public:
    RVVoiceFollower(RVView *view, RVShow *show, QObject *parent = nullptr);
    ~RVVoiceFollower() override;

    /// Plays this WAV file instead of listening to the microphone; empty for the microphone.
    void setRecording(const QString &path);
    QString recording() const { return m_recording; }

    /// Why follow mode cannot be switched on now; empty when it can.
    QString problem() const;
    bool isActive() const { return m_active; }
    /// Switched on, and reading a long script's words or building its speech model before
    /// it listens.
    bool isPreparing() const;
    /// Texts of at least this many characters are read into words on a worker thread, and
    /// only once follow mode is switched on.
    static inline qsizetype backgroundReadChars = 32 * 1024;
    /// True while a long text's words are being read on the worker thread.
    bool readingPending() const { return m_readPending; }
    /// Longer texts are not followed.
    static inline qsizetype maxFollowChars = 2'000'000;
    /// Starts listening from the word on the lead line; false (see problem()) when it cannot.
    /// For a long script it gets ready first (isPreparing()), and listens when it is.
    bool start();
    void stop();

    /// Script words already said: the next one expected.
    int place() const { return m_aligner.place(); }
    const RVShownText &shownText() const { return m_shown; }
    RVAudioSource *source() const { return m_source; }
    /// The word at the view's lead line, -1 without text.
    int wordAtLeadLine() const;
    /// The show's place that puts word index on the lead line.
    double positionFor(int index) const;

signals:
    /// problem() may have changed.
    void sig_availabilityChanged();
    /// The words said so far changed: place() is the next one expected.
    void sig_placeChanged(int place);
    /// The recording has been played to its end.
    void sig_finished();
    // To the recogniser's thread.
    void sig_script(const QStringList &words, int generation);
    void sig_finish();
    void sig_restart(int session);

private:
    void textShown();
    void forgetWords();
    void readShownText();
    bool listen();
    void finishPreparing();
    void waitForReading();
    // The words of a new text, read: prepared holds the aligner set up with them, when they
    // changed and were read on a worker thread.
    void textRead(RVShownText::Reading &&reading, const QStringList &words, bool changed,
                  RVAligner *prepared);
    void ready(int generation, int knownWords, const QString &problem);
    void heard(const QStringList &words, bool final, int session);
    void placeMoved(RVShow::Source source);
    void followFromLeadLine();
    void setTarget(int place);

    RVView *m_view;
    RVShow *m_show;
    QThread m_thread;
    RVRecognizer *m_recognizer = nullptr;
    QPointer<RVAudioSource> m_source;
    QString m_recording;
    RVShownText m_shown;
    QStringList m_words;
    RVAligner m_aligner;

    int m_generation = 0;
    int m_readRequest = 0;
    bool m_tooLong = false;
    bool m_unread = false; // a long text, its words not read yet
    bool m_preparing = false;
    bool m_readPending = false;
    QList<QPointer<QThread>> m_readThreads;
    int m_session = 0;
    bool m_modelReady = false;
    QString m_modelProblem;
    bool m_active = false;
    int m_startWord = 0; // the word on the lead line when following began or was moved
    bool m_aimed = false; // a word heard since then has given the show a target
};
