#include "rvrecognizer.h"

#include "rvregularfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTemporaryDir>

#include <pocketsphinx.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

namespace {

// The model files hold the script's words. They live in a folder of their own, named so that a
// later start finds it when this copy was killed outright, with the number of the copy that made
// it in its owner file.
const QString folderPrefix = QStringLiteral("rolvane-speech-");
const QString ownerFileName = QStringLiteral("owner");
const QString dictFileName = QStringLiteral("script.dict");
const QString modelFileName = QStringLiteral("script.lm");

// Held while a folder of model files exists; quitting waits for it and then lets no new one be made.
QMutex s_folderMutex;
bool s_quitting = false;

// Readable by the user alone (the folder, QTemporaryDir's, is 0700 too).
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(data) == data.size() && file.flush();
}

// Where the folders go: the user's runtime folder, which is the user's alone and emptied at
// logout, when there is one; else the temporary folder.
QStringList folderPlaces()
{
    QStringList places;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        places << QDir(runtime).absolutePath();
    const QString temp = QDir(QDir::tempPath()).absolutePath();
    if (!places.contains(temp))
        places << temp;
    return places;
}

#ifdef Q_OS_UNIX
// A folder of this user's that a copy no longer running left behind.
bool isStale(const QFileInfo &folder)
{
    const QDir dir(folder.filePath());
    const QString name = folder.fileName();
    if (name.startsWith(folderPrefix)) {
        // Without its owner file the folder is still being set up.
        const QString ownerPath = dir.filePath(ownerFileName);
        QFile owner(ownerPath);
        if (!RVRegularFile::check(ownerPath) || !owner.open(QIODevice::ReadOnly))
            return false;
        bool number = false;
        const qint64 pid = owner.read(32).trimmed().toLongLong(&number);
        if (!number || pid <= 0 || pid == QCoreApplication::applicationPid())
            return false;
        // Its copy still runs (or another program took the number: the folder is kept then).
        return ::kill(pid_t(pid), 0) != 0 && errno != EPERM;
    }
    // Earlier versions left "rolvane-" and six characters, holding nothing but the model files.
    if (name.size() != QStringLiteral("rolvane-XXXXXX").size())
        return false;
    const QStringList entries
        = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (entries.isEmpty())
        return false;
    for (const QString &entry : entries) {
        if (entry != modelFileName && entry != dictFileName)
            return false;
    }
    return true;
}
#endif

} // namespace

RVRecognizer::RVRecognizer(QObject *parent)
    : QObject(parent)
{
    // Made on the window thread. Quitting waits for a folder being written on the recogniser's
    // thread to go, and lets no new one be made.
    static bool watching = false;
    if (!watching && QCoreApplication::instance()) {
        watching = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                [] {
                    const QMutexLocker lock(&s_folderMutex);
                    s_quitting = true;
                });
    }
}

void RVRecognizer::removeStaleFolders()
{
#ifdef Q_OS_UNIX
    for (const QString &place : folderPlaces()) {
        const QFileInfoList folders = QDir(place).entryInfoList(
            { QStringLiteral("rolvane-*") }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QFileInfo &folder : folders) {
            if (!folder.isSymLink() && folder.ownerId() == ::getuid() && isStale(folder))
                QDir(folder.filePath()).removeRecursively();
        }
    }
#endif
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

    {
        // The decoder reads both files when it is made: they go right after, so the script's
        // words stay on disk only for that moment.
        const QMutexLocker lock(&s_folderMutex);
        if (s_quitting) {
            emit sig_ready(generation, 0, tr("The speech model files cannot be written."));
            return;
        }
        QTemporaryDir files(folderPlaces().constFirst() + QLatin1Char('/') + folderPrefix
                            + QStringLiteral("XXXXXX"));
        const QDir work(files.path());
        const QString dictPath = work.filePath(dictFileName);
        const QString lmPath = work.filePath(modelFileName);
        if (!files.isValid()
            || !writeFile(work.filePath(ownerFileName),
                          QByteArray::number(QCoreApplication::applicationPid()))
            || !writeFile(dictPath, m_dictionary.entries(vocabulary))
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
    }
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
