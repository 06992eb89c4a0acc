#include "rvvoicefollower.h"

#include "rvaudiosource.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvrecognizer.h"
#include "rvview.h"
#include "rvvoicesettings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMediaDevices>
#include <QTextDocument>

#include <algorithm>
#include <memory>

RVVoiceFollower::RVVoiceFollower(RVView *view, RVShow *show, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_show(show)
{
    m_recognizer = new RVRecognizer;
    m_recognizer->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_recognizer, &QObject::deleteLater);
    connect(this, &RVVoiceFollower::sig_script, m_recognizer, &RVRecognizer::setScript);
    connect(this, &RVVoiceFollower::sig_finish, m_recognizer, &RVRecognizer::finish);
    connect(this, &RVVoiceFollower::sig_restart, m_recognizer, &RVRecognizer::restart);
    connect(m_recognizer, &RVRecognizer::sig_ready, this, &RVVoiceFollower::ready);
    connect(m_recognizer, &RVRecognizer::sig_hypothesis, this, &RVVoiceFollower::heard);
    m_thread.setObjectName(QStringLiteral("speech recognition"));
    m_thread.start();

    connect(m_view, &RVView::sig_textShown, this, &RVVoiceFollower::textShown);
    // The window lives until the process ends; the workers must end before it does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &RVVoiceFollower::waitForReading);
    connect(m_show, &RVShow::sig_placeChanged, this,
            [this](double, RVShow::Source source) { placeMoved(source); });
    // A microphone plugged in or out changes whether follow mode can start.
    if (RVMicrophoneSource::soundServerRuns()) {
        auto *devices = new QMediaDevices(this);
        connect(devices, &QMediaDevices::audioInputsChanged, this, &RVVoiceFollower::sig_availabilityChanged);
    }
}

RVVoiceFollower::~RVVoiceFollower()
{
    stop();
    m_thread.quit();
    m_thread.wait();
    waitForReading();
}

void RVVoiceFollower::waitForReading()
{
    // A worker still reading words must not outlive the program's teardown.
    for (const QPointer<QThread> &thread : std::as_const(m_readThreads)) {
        if (thread)
            thread->wait();
    }
    m_readThreads.clear();
}

void RVVoiceFollower::setRecording(const QString &path)
{
    m_recording = path;
    emit sig_availabilityChanged();
}

QString RVVoiceFollower::problem() const
{
    const QString model = RVRecognizer::modelProblem();
    if (!model.isEmpty())
        return model;
    if (m_tooLong)
        return tr("This script is too long for follow mode, which follows scripts of up to %1 characters.")
            .arg(QLocale().toString(qint64(maxFollowChars)));
    // A long script's words are read, and its speech model built, once follow mode is on.
    if (!m_unread) {
        if (m_words.isEmpty())
            return tr("Follow mode needs a script with English words.");
        if (!m_modelProblem.isEmpty())
            return m_modelProblem;
        if (!m_modelReady)
            return tr("The speech model for this script is being built.");
    }
    if (m_recording.isEmpty())
        return RVMicrophoneSource::availabilityProblem(RVVoiceSettings::inputDevice());
    return QString();
}

bool RVVoiceFollower::start()
{
    if (m_active || m_preparing)
        return true;
    if (!problem().isEmpty())
        return false;
    if (m_unread) {
        // Listening begins once the words are read and the speech model is built.
        m_unread = false;
        m_preparing = true;
        readShownText();
        emit sig_availabilityChanged();
        return true;
    }
    return listen();
}

bool RVVoiceFollower::isPreparing() const
{
    return m_preparing || (m_active && m_source && !m_source->isReady());
}

bool RVVoiceFollower::listen()
{
    // Words still on their way from an earlier session must not move this one.
    emit sig_restart(++m_session);
    RVAudioSource *source = nullptr;
    if (m_recording.isEmpty())
        source = new RVMicrophoneSource(RVVoiceSettings::inputDevice(), this);
    else
        source = new RVWavFileSource(m_recording, this);
    connect(source, &RVAudioSource::sig_samples, m_recognizer, &RVRecognizer::process);
    connect(source, &RVAudioSource::sig_finished, this, [this] {
        emit sig_finish();
        emit sig_finished();
    });
    // A recording is read on a worker first: until then follow mode is getting ready, and a
    // recording that cannot be read is the reason it cannot follow.
    connect(source, &RVAudioSource::sig_ready, this, &RVVoiceFollower::sig_availabilityChanged);
    connect(source, &RVAudioSource::sig_failed, this, [this](const QString &why) {
        m_modelProblem = why;
        stop();
        emit sig_availabilityChanged();
    });

    m_active = true;
    followFromLeadLine();
    if (!source->start()) {
        m_modelProblem = source->errorString();
        delete source;
        m_active = false;
        emit sig_availabilityChanged();
        return false;
    }
    m_source = source;
    return true;
}

void RVVoiceFollower::stop()
{
    if (m_preparing) {
        m_preparing = false;
        emit sig_availabilityChanged();
    }
    if (!m_active)
        return;
    m_active = false;
    m_aimed = false;
    // What was heard last must not move the text once nobody listens.
    m_show->clearFollowTarget();
    if (m_source) {
        m_source->stop();
        m_source->deleteLater();
        m_source = nullptr;
    }
    emit sig_finish();
}

int RVVoiceFollower::wordAtLeadLine() const
{
    const RVGraphicsScene *scene = m_view->prompterScene();
    const qreal leadScene = m_view->mapToScene(QPoint(0, m_show->leadLineY())).y();
    // The text item's top edge sits at topMargin - place.
    const qreal itemY = leadScene - (scene->topMargin() - m_show->place());
    return m_shown.wordAt(itemY);
}

double RVVoiceFollower::positionFor(int index) const
{
    if (index < 0 || index >= m_shown.wordCount())
        return m_show->place();
    double along = 0;
    const QRectF line = m_shown.lineBox(m_shown.words().at(index).position, &along);
    if (line.isNull())
        return m_show->place();
    // The lead line sweeps down each line as it is read, so the text moves steadily instead
    // of a line at a time.
    const qreal itemY = line.top() + line.height() * (0.1 + 0.8 * along);
    const qreal leadScene = m_view->mapToScene(QPoint(0, m_show->leadLineY())).y();
    return m_view->prompterScene()->topMargin() + itemY - leadScene;
}

void RVVoiceFollower::textShown()
{
    const RVGraphicsTextItem *item = m_view->prompterScene()->textItem();
    ++m_readRequest;
    qsizetype characters = 0;
    for (int i = 0; item && i < item->pieceCount(); ++i)
        characters += item->pieceDocument(i)->characterCount();
    // Nobody reads days of speech aloud, and the words of such a text would take more memory
    // than the script itself.
    m_tooLong = characters > maxFollowChars;
    m_readPending = false;
    m_unread = false;
    // A long script's words take more memory than its text: they are read when follow mode
    // is switched on, unless it is on (or getting ready) already.
    if (m_tooLong || (characters >= backgroundReadChars && !m_active && !m_preparing)) {
        m_unread = !m_tooLong;
        forgetWords();
        emit sig_availabilityChanged();
        return;
    }
    readShownText();
}

void RVVoiceFollower::forgetWords()
{
    m_shown.clear();
    // Not clear(): the list is shared with the aligner, and a shared list cleared allocates
    // its capacity anew.
    m_words = {};
    m_aligner.setScript({});
    m_modelReady = false;
    m_modelProblem.clear();
    ++m_generation;
}

void RVVoiceFollower::readShownText()
{
    const RVGraphicsTextItem *item = m_view->prompterScene()->textItem();
    const int request = m_readRequest;
    RVShownText::Reading reading = RVShownText::collect(item);
    if (reading.text.size() < backgroundReadChars) {
        RVShownText::analyse(reading);
        const QStringList words = RVScriptWords::texts(reading.words);
        const bool changed = words != m_words;
        textRead(std::move(reading), words, changed, nullptr);
        return;
    }
    // A long script's words would hold up the window: they are read on a thread of their
    // own, and the newest text wins.
    struct Work
    {
        RVShownText::Reading reading;
        QStringList previous;
        QStringList words;
        bool changed = false;
        RVAligner aligner;
    };
    auto work = std::make_shared<Work>();
    work->reading = std::move(reading);
    work->previous = m_words;
    QThread *thread = QThread::create([work] {
        RVShownText::analyse(work->reading);
        work->words = RVScriptWords::texts(work->reading.words);
        work->changed = work->words != work->previous;
        work->previous = {};
        if (work->changed)
            work->aligner.setScript(work->words);
    });
    thread->setObjectName(QStringLiteral("script words"));
    m_readPending = true;
    connect(thread, &QThread::finished, this, [this, work, request] {
        if (request != m_readRequest)
            return;
        m_readPending = false;
        textRead(std::move(work->reading), work->words, work->changed, &work->aligner);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_readThreads.removeAll(nullptr);
    m_readThreads.append(thread);
    thread->start(QThread::LowPriority);
}

void RVVoiceFollower::textRead(RVShownText::Reading &&reading, const QStringList &words, bool changed,
                               RVAligner *prepared)
{
    m_shown.adopt(std::move(reading));
    if (changed) {
        m_words = words;
        if (prepared)
            m_aligner.takeScript(std::move(*prepared));
        else
            m_aligner.setScript(words);
        m_modelReady = false;
        m_modelProblem.clear();
        emit sig_script(words, ++m_generation);
        emit sig_availabilityChanged();
    }
    if (changed && m_active) {
        // Other words: what was said of the old ones counts for nothing here. Following goes on
        // from the word on the lead line once the window has put the text where it belongs.
        const int generation = m_generation;
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (m_active && generation == m_generation)
                    followFromLeadLine();
            },
            Qt::QueuedConnection);
    } else if (m_active && m_aimed) {
        // The same words laid out anew lie elsewhere: the show aims at the last one heard again.
        setTarget(m_aligner.place());
    }
    // Without words there is no speech model to wait for.
    if (m_words.isEmpty())
        finishPreparing();
}

void RVVoiceFollower::finishPreparing()
{
    if (!m_preparing)
        return;
    m_preparing = false;
    if (problem().isEmpty())
        listen();
    emit sig_availabilityChanged();
}

void RVVoiceFollower::ready(int generation, int knownWords, const QString &problem)
{
    if (generation != m_generation)
        return;
    m_modelProblem = problem;
    // Chinese or Japanese scripts, or English only in passing: the English model would hear
    // nothing useful.
    if (m_modelProblem.isEmpty() && knownWords * 2 < m_shown.allWordCount())
        m_modelProblem
            = tr("Follow mode understands English only; most of this script is in another language.");
    m_modelReady = m_modelProblem.isEmpty();
    emit sig_availabilityChanged();
    finishPreparing();
}

void RVVoiceFollower::heard(const QStringList &words, bool final, int session)
{
    if (!m_active || session != m_session)
        return;
    const int before = m_aligner.place();
    const int after = m_aligner.update(words);
    if (final)
        m_aligner.beginUtterance();
    if (after != before) {
        setTarget(after);
        emit sig_placeChanged(after);
    }
}

void RVVoiceFollower::setTarget(int place)
{
    // The last word heard goes to the lead line; before anything was heard from where
    // following began, that first word stays there (the word before it may be a line up).
    const double target = positionFor(place == m_startWord ? m_startWord : std::max(0, place - 1));
    // No more than a line per frame, of the line of the last word heard.
    double lineHeight = 0;
    if (place > 0 && place <= m_shown.wordCount())
        lineHeight = m_shown.lineBox(m_shown.words().at(place - 1).position).height();
    m_aimed = true;
    m_show->setFollowTarget(target, lineHeight);
}

void RVVoiceFollower::placeMoved(RVShow::Source source)
{
    // Its own frames, and the text laid out anew, are not the operator's doing.
    if (!m_active || source == RVShow::Source::Follow || source == RVShow::Source::Motion
        || source == RVShow::Source::Layout)
        return;
    // The operator moved the text: follow on from what is now on the lead line.
    followFromLeadLine();
}

void RVVoiceFollower::followFromLeadLine()
{
    m_startWord = std::max(0, wordAtLeadLine());
    m_aligner.setPlace(m_startWord);
    m_aimed = false;
    m_show->clearFollowTarget();
}
