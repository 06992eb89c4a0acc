// Follow mode for real: espeak-ng reads the sample script, pocketsphinx hears it, and the main
// window's prompter follows on the test display.
#include "rvaudiosource.h"
#include "rvconfigdialog.h"
#include "rvmainwindow.h"
#include "rvmotion.h"
#include "rvrecognizer.h"
#include "rvshow.h"
#include "rvview.h"
#include "rvvoicefollower.h"
#include "rvvoicesettings.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"
#include "voicefollow.h"
#include "voicespeech.h"

#include <QAudioDevice>
#include <QComboBox>
#include <QMediaDevices>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString samplePath = QStringLiteral(ROLVANE_SOURCE_DIR "/examples/sample.txt");

// The longest common subsequence of two word lists.
int commonInOrder(const QStringList &a, const QStringList &b)
{
    QList<int> row(b.size() + 1, 0);
    for (const QString &x : a) {
        int diagonal = 0;
        for (int j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = x == b.at(j - 1) ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = up;
        }
    }
    return row.last();
}

} // namespace

class TestVoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void wavFile();
    void recogniser();
    void follow_data();
    void follow();
    void keyAndStatus();
    void wavReadAside();
    void operatorMoves_data();
    void operatorMoves();
    void framesMoveThePlace();
    void newWordsWhileFollowing();
    void modelFollowsTheScript();
    void longScripts();
    void microphoneSetting();
    void unavailable_data();
    void unavailable();

private:
    void openWindow(const QString &scriptPath);
    /// Three seconds of silence to listen to, in place of a microphone.
    QString quietRecording();
    QTemporaryDir m_dir;
    RVMainWindow *m_window = nullptr;
};

void TestVoice::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    QVERIFY2(voicespeech::available(), "espeak-ng cannot be started");
    QVERIFY2(RVRecognizer::modelProblem().isEmpty(), qPrintable(RVRecognizer::modelProblem()));
    openWindow(samplePath);
}

void TestVoice::openWindow(const QString &scriptPath)
{
    delete m_window;
    m_window = new RVMainWindow;
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_VERIFY(m_window->isMaximized());
    m_window->initLanguage(2);
    QVERIFY(m_window->openScriptFile(scriptPath));
}

QString TestVoice::quietRecording()
{
    const QString wav = m_dir.filePath(QStringLiteral("quiet.wav"));
    if (!QFile::exists(wav)) {
        voicespeech::Recording quiet;
        quiet.rate = 16000;
        voicespeech::appendSilence(quiet, 3000);
        if (!voicespeech::writeWav(wav, quiet))
            return QString();
    }
    return wav;
}

void TestVoice::cleanupTestCase()
{
    delete m_window;
    m_window = nullptr;
}

void TestVoice::wavFile()
{
    // A 22 050 Hz stereo file comes out at 16 kHz mono, as long as it was, and plays at its
    // real speed.
    voicespeech::Recording tone;
    tone.rate = 22050;
    QByteArray stereo;
    for (int i = 0; i < 22050; ++i) {
        const auto left = qint16(i % 100 < 50 ? 8000 : -8000);
        const qint16 right = left;
        stereo.append(reinterpret_cast<const char *>(&left), 2);
        stereo.append(reinterpret_cast<const char *>(&right), 2);
    }
    const QString path = m_dir.filePath(QStringLiteral("stereo.wav"));
    {
        // Written by hand: two channels.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
        const auto size = quint32(stereo.size());
        file.write("RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(22050)
                   + u32(22050 * 4) + u16(4) + u16(16) + "data" + u32(size) + stereo);
    }
    QString error;
    const QByteArray samples = RVWavFileSource::read(path, &error);
    QVERIFY2(!samples.isEmpty(), qPrintable(error));
    QVERIFY(qAbs(samples.size() / 2 - 16000) <= 2);
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
    QVERIFY(qAbs(s[10]) > 7000); // the level survives the conversion

    RVWavFileSource source(path);
    QSignalSpy finished(&source, &RVAudioSource::sig_finished);
    QSignalSpy delivered(&source, &RVAudioSource::sig_samples);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(source.start());
    // Not all at once: the first piece is a small part of the second.
    QVERIFY(delivered.wait(3000));
    QVERIFY2(delivered.at(0).at(0).toByteArray().size() / 2 < 16000,
             qPrintable(QString::number(source.deliveredMs())));
    QVERIFY(finished.wait(5000));
    QVERIFY(clock.elapsed() >= 950);
    QCOMPARE(source.deliveredMs(), qint64(1000));
    qint64 total = 0;
    for (const QList<QVariant> &piece : std::as_const(delivered))
        total += piece.at(0).toByteArray().size() / 2;
    QCOMPARE(total, samples.size() / 2);

    const QString text = m_dir.filePath(QStringLiteral("not.wav"));
    QFile bad(text);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("hello");
    bad.close();
    RVWavFileSource notWav(text);
    QVERIFY(!notWav.start());
    QVERIFY(!notWav.errorString().isEmpty());
}

// A recording is read and converted beside the window: V switches follow mode on at once, the
// reading runs on a thread of its own, and the whole recording plays once it is read.
void TestVoice::wavReadAside()
{
    // Three seconds of silence at 48 kHz stereo, as a recorder makes them: a loud sound would
    // leave the recogniser's idea of the room's level off for the tests after this one.
    const int rate = 48000;
    const int seconds = 3;
    const QByteArray stereo(rate * seconds * 4, '\0');
    const QString path = m_dir.filePath(QStringLiteral("recorder.wav"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
        const auto size = quint32(stereo.size());
        file.write("RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(rate)
                   + u32(rate * 4) + u16(4) + u16(16) + "data" + u32(size) + stereo);
    }
    RVVoiceFollower *follower = m_window->voiceFollower();
    const QString previous = follower->recording();
    m_window->setFollowRecording(path);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->form()->actionFollow->isEnabled(), 20000);
    QSignalSpy finished(follower, &RVVoiceFollower::sig_finished);

    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(follower->isActive());
    auto *source = qobject_cast<RVWavFileSource *>(follower->source());
    QVERIFY(source);
    // V has been handled and the sound is not read yet: the window did not wait for it.
    QVERIFY(!source->isReady());
    QCOMPARE(source->deliveredMs(), qint64(0));
    QSignalSpy ready(source, &RVAudioSource::sig_ready);
    QVERIFY(ready.wait(10000));
    QVERIFY(source->isReady());
    QVERIFY(source->readThread() != nullptr);
    QVERIFY(source->readThread() != QThread::currentThreadId());
    // Then it plays, all of it.
    QVERIFY(finished.wait(seconds * 1000 + 5000));
    QCOMPARE(source->deliveredMs(), qint64(seconds * 1000));
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(!follower->isActive());

    // Switched off while the sound is still being read: the reading is let go, nothing plays.
    QTest::keyClick(m_window, Qt::Key_V);
    QPointer<RVAudioSource> dropped = follower->source();
    QVERIFY(dropped);
    QVERIFY(!dropped->isReady());
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(!follower->isActive());
    QTRY_VERIFY(!dropped);
    QCOMPARE(finished.size(), 1);
    m_window->setFollowRecording(previous);
}

void TestVoice::recogniser()
{
    // One short reading through the recogniser alone: most of its words come back, in order.
    const QString sentence = QStringLiteral(
        "Good evening, and welcome to the Harbour Lights charity gala. Tonight we celebrate twenty years of "
        "the harbour rescue volunteers.");
    const voicespeech::Recording reading = voicespeech::say(sentence, 150);
    const QString path = m_dir.filePath(QStringLiteral("sentence.wav"));
    QVERIFY(voicespeech::writeWav(path, reading));
    const QByteArray samples = RVWavFileSource::read(path);
    QVERIFY(!samples.isEmpty());

    RVRecognizer recognizer;
    QSignalSpy ready(&recognizer, &RVRecognizer::sig_ready);
    QSignalSpy heard(&recognizer, &RVRecognizer::sig_hypothesis);
    const QStringList script = RVScriptWords::texts(RVScriptWords::split(m_window->scriptText()));
    recognizer.setScript(script, 7);
    QCOMPARE(ready.size(), 1);
    QCOMPARE(ready.at(0).at(0).toInt(), 7);
    QCOMPARE(ready.at(0).at(2).toString(), QString());
    // The Chinese lines of the sample are not in the dictionary: skipped, not fatal.
    QVERIFY(ready.at(0).at(1).toInt() < script.size());
    QVERIFY(ready.at(0).at(1).toInt() > script.size() * 3 / 4);

    for (qsizetype at = 0; at < samples.size(); at += 3200)
        recognizer.process(samples.mid(at, 3200));
    recognizer.finish();
    QStringList words;
    bool partial = false;
    for (const QList<QVariant> &signal : std::as_const(heard)) {
        if (signal.at(1).toBool())
            words += signal.at(0).toStringList();
        else
            partial = true;
    }
    QVERIFY2(partial, "no hypothesis while the speech went on");
    const QStringList said = RVScriptWords::texts(RVScriptWords::split(sentence));
    const int common = commonInOrder(said, words);
    qInfo("%d/%d: %s", common, int(said.size()), qPrintable(words.join(u' ')));
    QVERIFY2(common * 10 >= said.size() * 6, qPrintable(words.join(u' ')));
}

void TestVoice::follow_data()
{
    QTest::addColumn<QList<voicefollow::Passage>>("passages");
    const QList<voicefollow::Reading> readings = voicefollow::sampleReadings();
    for (const voicefollow::Reading &reading : readings)
        QTest::addRow("%s", qPrintable(reading.name)) << reading.passages;
}

void TestVoice::follow()
{
    QFETCH(QList<voicefollow::Passage>, passages);
    const QString wav = m_dir.filePath(
        QStringLiteral("%1.wav").arg(QString::fromUtf8(QTest::currentDataTag())).replace(u' ', u'-'));
    const voicefollow::Result result = voicefollow::play(m_window, passages, wav);
    QVERIFY2(result.played, qPrintable(result.error));
    const QString log = result.log.join(u'\n');
    QVERIFY2(result.worstLinesBehind <= 1, qPrintable(log));
    QVERIFY2(result.worstLinesAhead <= 1, qPrintable(log));
    QCOMPARE(result.finalLineError, 0);
    // Steady motion: never more than a line at a time.
    QVERIFY(result.lineHeight > 0);
    QVERIFY2(
        result.biggestMove <= result.lineHeight + 1,
        qPrintable(QStringLiteral("%1 px moved, line %2 px").arg(result.biggestMove).arg(result.lineHeight)));
    QVERIFY(!result.lagsMs.isEmpty());
}

void TestVoice::keyAndStatus()
{
    // V switches follow mode on and off; the status line says that it listens, on both screens.
    const QString wav = quietRecording();
    QVERIFY(!wav.isEmpty());
    m_window->setFollowRecording(wav);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->form()->actionFollow->isEnabled(), 20000);
    RVView *view = m_window->findChild<RVView *>();
    QVERIFY(!view->statusText().contains(QStringLiteral("listening")));

    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(m_window->voiceFollower()->isActive());
    QVERIFY(m_window->form()->actionFollow->isChecked());
    // The recording is read on a worker first; then it listens.
    QTRY_VERIFY(view->statusText().endsWith(QStringLiteral("; Follow: listening")));
    QVERIFY(m_window->subScreenView()->statusText().endsWith(QStringLiteral("; Follow: listening")));
    // Silence moves nothing.
    RVShow *core = m_window->showCore();
    QCOMPARE(core->mode(), RVShow::Mode::Following);
    const double place = core->place();
    QTest::qWait(1000);
    QCOMPARE(core->place(), place);

    // Playing by the timer ends following: the two would pull the text two ways.
    QTest::keyClick(m_window, Qt::Key_Space);
    QVERIFY(core->isRunning());
    QVERIFY(!m_window->voiceFollower()->isActive());
    QVERIFY(!m_window->form()->actionFollow->isChecked());
    QVERIFY(!view->statusText().contains(QStringLiteral("listening")));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(!view->isRolling());

    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(m_window->voiceFollower()->isActive());
    // Moving the text by hand: following goes on from the word now on the lead line.
    QTest::keyClick(m_window, Qt::Key_PageDown);
    const int onLeadLine = m_window->voiceFollower()->wordAtLeadLine();
    QVERIFY(onLeadLine > 0);
    QCOMPARE(m_window->voiceFollower()->place(), onLeadLine);
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(!m_window->voiceFollower()->isActive());
    QVERIFY(!m_window->form()->actionFollow->isChecked());
}

namespace {

enum class Move {
    Keys,
    PositionBar,
    Phone,
    Layout,
    Frame,
};

} // namespace

void TestVoice::operatorMoves_data()
{
    QTest::addColumn<Move>("move");
    QTest::addColumn<bool>("byOperator");
    QTest::addRow("page down key") << Move::Keys << true;
    QTest::addRow("position bar") << Move::PositionBar << true;
    QTest::addRow("phone") << Move::Phone << true;
    QTest::addRow("text laid out anew") << Move::Layout << false;
    QTest::addRow("a frame of motion") << Move::Frame << false;
}

void TestVoice::operatorMoves()
{
    // Whoever moves the text by hand, following goes on from the word now on the lead line;
    // a move that is the show's own (a frame, a new layout) leaves the words said as they are.
    QFETCH(Move, move);
    QFETCH(bool, byOperator);
    RVShow *core = m_window->showCore();
    RVVoiceFollower *follower = m_window->voiceFollower();
    const QString wav = quietRecording();
    QVERIFY(!wav.isEmpty());
    m_window->setFollowRecording(wav);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->form()->actionFollow->isEnabled(), 20000);
    core->home(RVShow::Source::Operator);
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(follower->isActive());
    const auto off = qScopeGuard([this] { m_window->form()->actionFollow->setChecked(false); });
    const int before = follower->place();
    QCOMPARE(before, std::max(0, follower->wordAtLeadLine()));

    // Enough lines for another word to come to the lead line.
    const double distance = std::min(core->extent().pageHeight, core->end()) / 2;
    QVERIFY(distance > 0);
    switch (move) {
    case Move::Keys:
        QTest::keyClick(m_window, Qt::Key_PageDown);
        break;
    case Move::PositionBar:
        m_window->form()->verticalScrollBar_roll->setValue(int(core->place() + distance));
        break;
    case Move::Phone:
        m_window->runCommand(RVCommand::PageDown, RVShow::Source::Phone);
        break;
    case Move::Layout:
        core->setPlace(core->place() + distance, RVShow::Source::Layout);
        break;
    case Move::Frame:
        core->setPlace(core->place() + distance, RVShow::Source::Motion);
        break;
    }
    const int onLeadLine = follower->wordAtLeadLine();
    QVERIFY(onLeadLine > before);
    QCOMPARE(follower->place(), byOperator ? onLeadLine : before);
    QCOMPARE(core->mode(), RVShow::Mode::Following);
}

void TestVoice::framesMoveThePlace()
{
    // While it follows, the show's frames are all that moves the text: the follower only tells
    // the show where the lead line should go. With no frames and the show's clock at a
    // standstill the words heard move nothing; frames with the clock moved on then carry the
    // place to the last word heard, smoothly and no more than a line at a time.
    RVShow *core = m_window->showCore();
    RVVoiceFollower *follower = m_window->voiceFollower();
    const RVShownText &shown = follower->shownText();
    const int first = voicefollow::findPhrase(m_window, u"Good evening, and welcome"_s);
    const int last = voicefollow::findPhrase(m_window, u"everyone else comes in"_s, std::max(0, first)) + 3;
    QVERIFY(first >= 0 && last > first + 20);
    const int start = shown.words().at(first).position;
    const int stop = shown.words().at(last).position + shown.words().at(last).length;
    const voicespeech::Recording reading
        = voicespeech::say(shown.text().mid(start, stop - start), 170, start);
    const QString wav = m_dir.filePath(u"frames.wav"_s);
    QVERIFY(voicespeech::writeWav(wav, reading));
    m_window->setFollowRecording(wav);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->form()->actionFollow->isEnabled(), 20000);
    core->setPlace(follower->positionFor(first), RVShow::Source::Operator);

    qint64 clock = core->now();
    core->setClock([&clock] { return clock; });
    const auto restore = qScopeGuard([&] {
        m_window->form()->actionFollow->setChecked(false);
        core->setClock({});
        m_window->setFollowRecording(quietRecording());
    });
    const double before = core->place();
    QList<RVShow::Source> moves;
    const auto watch = connect(core, &RVShow::sig_placeChanged, this,
                               [&moves](double, RVShow::Source source) { moves << source; });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });
    {
        // The motion loop's timer fires, but runs no frame.
        const QSignalBlocker noFrames(m_window->motion()->timer());
        QSignalSpy finished(follower, &RVVoiceFollower::sig_finished);
        QTest::keyClick(m_window, Qt::Key_V);
        QVERIFY(follower->isActive());
        QCOMPARE(core->mode(), RVShow::Mode::Following);
        QVERIFY(finished.wait(int(reading.durationMs()) + 10000));
        // The last words are recognised once the recording has ended.
        QTest::qWait(2500);
        QVERIFY2(follower->place() > first + 10, qPrintable(QString::number(follower->place() - first)));
        QCOMPARE(core->mode(), RVShow::Mode::Following);
        QCOMPARE(core->place(), before);
        QVERIFY(moves.isEmpty());
        QVERIFY(core->wantsFrames());

        // Where the last word heard is at the lead line.
        const double target = std::clamp(follower->positionFor(follower->place() - 1), 0.0, core->end());
        const double line = shown.lineBox(shown.words().at(first).position).height();
        QVERIFY(line > 0);
        QVERIFY2(target > before + line, qPrintable(u"%1 -> %2"_s.arg(before).arg(target)));
        // A frame without time passing moves nothing either.
        core->advance();
        QCOMPARE(core->place(), before);
        double place = before;
        for (int frame = 0; frame < 600 && place != target; ++frame) {
            clock += 16'666'667;
            core->advance();
            QVERIFY(core->place() > place);
            QVERIFY(core->place() <= target);
            QVERIFY2(core->place() - place <= line + 0.01,
                     qPrintable(u"%1 px in a frame, line %2 px"_s.arg(core->place() - place).arg(line)));
            place = core->place();
        }
        QCOMPARE(core->place(), target);
        QVERIFY(!core->wantsFrames());
        QVERIFY(!moves.isEmpty());
        QVERIFY(std::all_of(moves.cbegin(), moves.cend(),
                            [](RVShow::Source source) { return source == RVShow::Source::Follow; }));
    }
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(!follower->isActive());
    QVERIFY(!m_window->form()->actionFollow->isChecked());
    QCOMPARE(core->mode(), RVShow::Mode::Paused);
}

void TestVoice::newWordsWhileFollowing()
{
    // Other words while it follows (an edit, a peer's update): what was said of the old ones
    // counts for nothing, and following goes on from the word on the lead line.
    RVShow *core = m_window->showCore();
    RVVoiceFollower *follower = m_window->voiceFollower();
    QAction *follow = m_window->form()->actionFollow;
    const QString before = m_window->scriptText();
    m_window->setFollowRecording(quietRecording());
    QTRY_VERIFY_WITH_TIMEOUT(follow->isEnabled(), 20000);
    core->home(RVShow::Source::Operator);
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(follower->isActive());
    QTest::keyClick(m_window, Qt::Key_PageDown);
    QVERIFY(follower->place() > 6);

    m_window->setScriptText(u"Ladies and gentlemen, the lighthouse keepers."_s);
    QVERIFY(follower->isActive());
    QTRY_COMPARE(follower->place(), std::max(0, follower->wordAtLeadLine()));
    QCOMPARE(core->mode(), RVShow::Mode::Following);

    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(!follower->isActive());
    m_window->setScriptText(before);
    QTRY_VERIFY_WITH_TIMEOUT(follower->problem().isEmpty(), 10000);
}

void TestVoice::modelFollowsTheScript()
{
    // A remote update (or an edit) brings new words: the model is built anew for them.
    RVVoiceFollower *follower = m_window->voiceFollower();
    const QString before = m_window->scriptText();
    QSignalSpy availability(follower, &RVVoiceFollower::sig_availabilityChanged);
    m_window->setScriptText(QStringLiteral("Ladies and gentlemen, the lighthouse keepers."));
    QCOMPARE(RVScriptWords::texts(follower->shownText().words()),
             QStringList({ u"ladies"_s, u"and"_s, u"gentlemen"_s, u"the"_s, u"lighthouse"_s, u"keepers"_s }));
    QVERIFY(!availability.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(follower->problem().isEmpty(), 10000);
    QVERIFY(m_window->form()->actionFollow->isEnabled());
    // The same words again (a style change lays the text out anew) build nothing.
    availability.clear();
    m_window->setScriptText(QStringLiteral("Ladies and gentlemen, the lighthouse keepers."));
    QVERIFY(follower->problem().isEmpty());
    QVERIFY(availability.isEmpty());
    m_window->setScriptText(before);
    QTRY_VERIFY_WITH_TIMEOUT(follower->problem().isEmpty(), 10000);
}

void TestVoice::longScripts()
{
    // A long script's words take more memory than its text: they are read when follow mode is
    // switched on, on a worker thread, and come out as a short one's do; it listens once the
    // speech model is built. (The recording of keyAndStatus stands in for the microphone.)
    RVVoiceFollower *follower = m_window->voiceFollower();
    QAction *follow = m_window->form()->actionFollow;
    RVView *view = m_window->findChild<RVView *>();
    const QString before = m_window->scriptText();
    QString script;
    for (int i = 0; script.size() < 100 * 1024; ++i)
        script += u"The lighthouse keepers climb stair %1.\n"_s.arg(i);
    const qsizetype threshold = RVVoiceFollower::backgroundReadChars;
    RVVoiceFollower::backgroundReadChars = std::numeric_limits<qsizetype>::max();
    m_window->setScriptText(script);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    QVERIFY(!follower->readingPending());
    const QStringList atOnce = RVScriptWords::texts(follower->shownText().words());
    QVERIFY(atOnce.size() > 10000);
    RVVoiceFollower::backgroundReadChars = threshold;
    m_window->setScriptText(u"Something else entirely."_s);
    m_window->setScriptText(script);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    QVERIFY(!follower->readingPending());
    QVERIFY(follower->shownText().words().isEmpty());
    QVERIFY2(follower->problem().isEmpty(), qPrintable(follower->problem()));
    QVERIFY(follow->isEnabled());

    // Switched on and off again while it gets ready: it does not listen.
    follow->trigger();
    QVERIFY(follower->isPreparing());
    QVERIFY(view->statusText().endsWith(u"; Follow: getting ready"_s));
    follow->trigger();
    QVERIFY(!follower->isPreparing());
    QVERIFY(!follow->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(!follower->readingPending() && follower->problem().isEmpty(), 60000);
    QVERIFY(!follower->isActive());
    QCOMPARE(RVScriptWords::texts(follower->shownText().words()), atOnce);

    // Switched on for the next long script, it listens once it is ready.
    m_window->setScriptText(u"Something else entirely."_s);
    m_window->setScriptText(script);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    QVERIFY(follower->shownText().words().isEmpty());
    follow->trigger();
    QVERIFY(follow->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(follower->isActive(), 60000);
    QVERIFY(follow->isChecked());
    QTRY_VERIFY(view->statusText().endsWith(u"; Follow: listening"_s));
    QCOMPARE(RVScriptWords::texts(follower->shownText().words()), atOnce);
    follow->trigger();
    QVERIFY(!follower->isActive());

    // A long script without words: switched on, it finds none and goes off with the reason.
    m_window->setScriptText(QString(100 * 1024, u'-'));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    QVERIFY(follow->isEnabled());
    follow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!follower->isPreparing(), 60000);
    QVERIFY(!follower->isActive());
    QVERIFY(!follow->isChecked());
    QVERIFY2(follow->toolTip().contains(u"needs a script"_s), qPrintable(follow->toolTip()));

    // Beyond the limit follow mode says why it cannot follow.
    const qsizetype limit = RVVoiceFollower::maxFollowChars;
    RVVoiceFollower::maxFollowChars = 50 * 1024;
    m_window->setScriptText(script + u"The end."_s);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    RVVoiceFollower::maxFollowChars = limit;
    QVERIFY2(follower->problem().contains(u"too long"_s), qPrintable(follower->problem()));
    QVERIFY(follower->shownText().words().isEmpty());
    QVERIFY(!m_window->form()->actionFollow->isEnabled());
    m_window->setScriptText(before);
    QTRY_VERIFY_WITH_TIMEOUT(follower->problem().isEmpty(), 10000);
}

void TestVoice::microphoneSetting()
{
    // The microphone is follow mode's own setting: offered in the settings dialog, kept out of
    // config.ini (which remote peers read).
    RVVoiceSettings::setInputDevice(QByteArrayLiteral("some-input"));
    QCOMPARE(RVVoiceSettings::inputDevice(), QByteArrayLiteral("some-input"));
    QVERIFY(!RVVoiceSettings::filePath().endsWith(QStringLiteral("config.ini")));
    {
        RVConfigDialog dialog;
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("cbx_microphone"));
        QVERIFY(box);
        QCOMPARE(box->itemText(0), QStringLiteral("System default"));
        QCOMPARE(box->count(), int(RVMicrophoneSource::inputs().size()) + 1);
        // A device that is not there any more: the default is offered.
        QCOMPARE(box->currentIndex(), 0);
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
    }
    QCOMPARE(RVVoiceSettings::inputDevice(), QByteArray());
    QFile config(StyleConfig::instance()->configPath);
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray ini = config.readAll();
    QVERIFY(ini.contains("fontSize"));
    QVERIFY(!ini.contains("inputDevice"));
}

void TestVoice::unavailable_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("reason");

    QTest::addRow("no speech model") << QStringLiteral("Good evening and welcome.")
                                     << QByteArray("/nonexistent") << true
                                     << QStringLiteral("pocketsphinx-en-us");
    QTest::addRow("script in another language")
        << QStringLiteral("大家好。感谢各位今晚的光临。二十年来，志愿者们从未缺席。 OK") << QByteArray()
        << true << QStringLiteral("English only");
    QTest::addRow("script without words")
        << QStringLiteral("... !!! ---") << QByteArray() << true << QStringLiteral("needs a script");
    if (RVMicrophoneSource::inputs().isEmpty()) {
        QTest::addRow("no microphone") << QStringLiteral("Good evening and welcome.") << QByteArray() << false
                                       << QStringLiteral("No microphone");
    }
}

void TestVoice::unavailable()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, model);
    QFETCH(bool, recording);
    QFETCH(QString, reason);

    if (!model.isEmpty())
        qputenv("ROLVANE_SPEECH_MODEL", model);
    const QString path = m_dir.filePath(QStringLiteral("unavailable.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    openWindow(path);
    m_window->setFollowRecording(recording ? quietRecording() : QString());

    QAction *follow = m_window->form()->actionFollow;
    // The model is built on the worker thread; the verdict comes when it is done.
    QTRY_VERIFY_WITH_TIMEOUT(follow->toolTip().contains(reason), 10000);
    QVERIFY(!follow->isEnabled());
    QTest::keyClick(m_window, Qt::Key_V);
    QVERIFY(!m_window->voiceFollower()->isActive());
    qunsetenv("ROLVANE_SPEECH_MODEL");
}

QTEST_MAIN(TestVoice)
#include "tst_voice.moc"
