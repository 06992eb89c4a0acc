#pragma once

#include "rvlanguagemodel.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

struct ps_decoder_s;

// Speech recognition restricted to the script: pocketsphinx with the English acoustic model,
// a pronouncing dictionary cut down to the script's words and a bigram model of the script.
// Meant to live on a worker thread; every slot is called through queued connections.
// Utterances are cut where the speaker pauses; each one is reported as it grows and once
// more when it ends. The model files, which hold the script's words, exist only while the
// decoder is made: in a private folder (mode 0700, files 0600) in the user's runtime folder.
class RVRecognizer : public QObject
{
    Q_OBJECT

public:
    explicit RVRecognizer(QObject *parent = nullptr);
    ~RVRecognizer() override;

    /// Where the acoustic model and the dictionary are expected.
    static QString modelFolder();
    /// Why recognition cannot work on this machine; empty when the model is there.
    static QString modelProblem();
    /// Removes the folders of model files that copies killed outright left behind, and those
    /// that versions before the owner file left. Folders of running copies are left alone.
    static void removeStaleFolders();

    /// The sample format process() takes: 16 kHz, mono, signed 16-bit, machine byte order.
    static constexpr int sampleRate = 16000;

    // The longest utterance before it is cut anyway, so that its words become final.
    static constexpr int maxUtteranceSeconds = 12;

public slots:
    /// Builds the model for the script's words (generation tags the results).
    void setScript(const QStringList &words, int generation);
    void process(const QByteArray &samples);
    /// Ends the current utterance, reporting its last words.
    void finish();
    /// Drops the current utterance unreported; what follows belongs to session.
    void restart(int session);

signals:
    /// The model is built: how many of the script's words the dictionary knows, or why not.
    void sig_ready(int generation, int knownWords, const QString &problem);
    void sig_hypothesis(const QStringList &words, bool final, int session);

private:
    void freeDecoder();
    void report(bool final);

    ps_decoder_s *m_decoder = nullptr;
    RVPronouncingDictionary m_dictionary;
    bool m_inUtterance = false;
    bool m_inSpeech = false;
    qint64 m_utteranceSamples = 0;
    QStringList m_lastWords;
    int m_session = 0;
};
