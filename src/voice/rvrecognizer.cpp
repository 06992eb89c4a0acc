#include "rvrecognizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <pocketsphinx.h>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

RVRecognizer::RVRecognizer(QObject *parent)
    : QObject(parent)
{
}

RVRecognizer::~RVRecognizer()
{
    freeDecoder();
}

QString RVRecognizer::modelFolder()
{
    const QByteArray custom = qgetenv("ROLVANE_SPEECH_MODEL");
    return custom.isEmpty() ? QStringLiteral("/usr/share/pocketsphinx/model/en-us")
                            : QString::fromLocal8Bit(custom);
}

QString RVRecognizer::modelProblem()
{
    const QDir folder(modelFolder());
    if (!QFileInfo::exists(folder.filePath(QStringLiteral("en-us/mdef")))
        || !QFileInfo::exists(folder.filePath(QStringLiteral("cmudict-en-us.dict")))) {
        return tr("The English speech model is not installed (Debian package pocketsphinx-en-us).");
    }
    return QString();
}

void RVRecognizer::freeDecoder()
{
    if (m_decoder) {
        if (m_inUtterance)
            ps_end_utt(m_decoder);
        ps_free(m_decoder);
        m_decoder = nullptr;
    }
    m_inUtterance = false;
    m_inSpeech = false;
    m_lastWords.clear();
}

void RVRecognizer::setScript(const QStringList &words, int generation)
{
    freeDecoder();
    const QString problem = modelProblem();
    if (!problem.isEmpty()) {
        emit sig_ready(generation, 0, problem);
        return;
    }
    const QDir folder(modelFolder());
    if (m_dictionary.isEmpty() && !m_dictionary.load(folder.filePath(QStringLiteral("cmudict-en-us.dict")))) {
        emit sig_ready(generation, 0, tr("The pronouncing dictionary cannot be read."));
        return;
    }

    // Words the dictionary lacks cannot be heard; they drop out of the model.
    QStringList known;
    QSet<QString> vocabulary;
    for (const QString &w : words) {
        if (m_dictionary.contains(w)) {
            known.append(w);
            vocabulary.insert(w);
        }
    }
    if (known.isEmpty()) {
        emit sig_ready(generation, 0, tr("None of the script's words is in the English dictionary."));
        return;
    }

    m_files = std::make_unique<QTemporaryDir>();
    const QString dictPath = m_files->filePath(QStringLiteral("script.dict"));
    const QString lmPath = m_files->filePath(QStringLiteral("script.lm"));
    if (!m_files->isValid() || !writeFile(dictPath, m_dictionary.entries(vocabulary))
        || !writeFile(lmPath, RVLanguageModel::arpa(known))) {
        emit sig_ready(generation, 0, tr("The speech model files cannot be written."));
        return;
    }

    const QByteArray hmm = QFile::encodeName(folder.filePath(QStringLiteral("en-us")));
    const QByteArray lm = QFile::encodeName(lmPath);
    const QByteArray dict = QFile::encodeName(dictPath);
    // A reader pauses briefly between sentences: ending the utterance there makes its words
    // final sooner, and they come out better.
    QList<QByteArray> options
        = { "-hmm", hmm, "-lm", lm, "-dict", dict, "-logfn", "/dev/null", "-vad_postspeech", "30" };
    QList<char *> argv;
    for (QByteArray &o : options)
        argv.append(o.data());
    cmd_ln_t *config = cmd_ln_parse_r(nullptr, ps_args(), int(argv.size()), argv.data(), TRUE);
    if (config)
        m_decoder = ps_init(config);
    if (config)
        cmd_ln_free_r(config); // the decoder keeps its own reference
    if (!m_decoder) {
        emit sig_ready(generation, 0, tr("The speech recogniser could not be started."));
        return;
    }
    emit sig_ready(generation, int(known.size()), QString());
}

void RVRecognizer::process(const QByteArray &samples)
{
    if (!m_decoder || samples.size() < 2)
        return;
    if (!m_inUtterance) {
        if (ps_start_utt(m_decoder) < 0)
            return;
        m_inUtterance = true;
        m_inSpeech = false;
        m_utteranceSamples = 0;
        m_lastWords.clear();
    }
    const auto *data = reinterpret_cast<const int16 *>(samples.constData());
    const size_t count = size_t(samples.size() / 2);
    ps_process_raw(m_decoder, data, count, FALSE, FALSE);
    m_utteranceSamples += qint64(count);

    const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
    if (m_inSpeech && (!inSpeech || m_utteranceSamples > qint64(maxUtteranceSeconds) * sampleRate)) {
        finish();
        return;
    }
    m_inSpeech = inSpeech;
    if (m_inSpeech)
        report(false);
}

void RVRecognizer::finish()
{
    if (!m_decoder || !m_inUtterance)
        return;
    ps_end_utt(m_decoder);
    m_inUtterance = false;
    m_inSpeech = false;
    report(true);
}

void RVRecognizer::restart(int session)
{
    if (m_decoder && m_inUtterance)
        ps_end_utt(m_decoder);
    m_inUtterance = false;
    m_inSpeech = false;
    m_lastWords.clear();
    m_session = session;
}

void RVRecognizer::report(bool final)
{
    int32 score = 0;
    const char *hyp = ps_get_hyp(m_decoder, &score);
    const QStringList words = hyp ? QString::fromUtf8(hyp).split(u' ', Qt::SkipEmptyParts) : QStringList();
    if (!final && words == m_lastWords)
        return;
    m_lastWords = words;
    emit sig_hypothesis(words, final, m_session);
}
