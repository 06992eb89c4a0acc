// Follow mode: how fast the recogniser runs on two CPUs, how long the place takes to reach a
// spoken word, and how far the lead line strays from it, over the readings the tests play.
#include "benchutil.h"
#include "rvaudiosource.h"
#include "rvmainwindow.h"
#include "rvrecognizer.h"
#include "rvscriptwords.h"
#include "rvvoicefollower.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"
#include "voicefollow.h"
#include "voicespeech.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sched.h>

namespace {

// The rest of the process runs on the first two CPUs it may use, as on a small CI machine.
int pinToTwoCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // A failure here or at the set below returns 0 and leaves the process on the CPUs it already
    // had; main prints the number and goes on.
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return 0;
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    // Takes the lowest two numbers in the allowed mask, which need not be 0 and 1: a process
    // confined to CPUs 4 to 7 gets 4 and 5. With one CPU allowed the result is 1.
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return sched_setaffinity(0, sizeof(two), &two) == 0 ? taken : 0;
}

// A WAV file of seconds at 48 kHz stereo, written in pieces: a soft tone.
bool writeLongWav(const QString &path, int seconds)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const int rate = 48000;
    // Two channels of two bytes make 4 bytes a frame, so 600 s gives 48000 * 600 * 4 = 115,200,000
    // bytes. The header's size fields have 32 bits, enough for 22,369 s at this rate.
    const auto size = quint32(qint64(rate) * seconds * 4);
    // Both lambdas copy a value's bytes as they lie in memory, which matches WAV's little-endian
    // fields on a little-endian machine.
    auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    // The first size counts what follows its own field: 36 bytes of header plus the samples. The
    // format fields come in the order WAV fixes: PCM, channels, rate, bytes per second, bytes per
    // frame, bits per sample.
    file.write("RIFF" + u32(36 + size) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(rate) + u32(rate * 4)
               + u16(4) + u16(16) + "data" + u32(size));
    QByteArray second;
    for (int i = 0; i < rate; ++i) {
        // 96 samples a period at 48 kHz make a 500 Hz square wave. One second holds 500 whole
        // periods, so its copies join without a jump.
        const auto level = qint16(i % 96 < 48 ? 300 : -300);
        second.append(reinterpret_cast<const char *>(&level), 2);
        second.append(reinterpret_cast<const char *>(&level), 2);
    }
    for (int s = 0; s < seconds; ++s) {
        if (file.write(second) != second.size())
            return false;
    }
    return true;
}

// Nearest rank, on a copy so that the caller's order stays: share * (n - 1) is rounded to an
// index. Ten values give index 5 for 0.5 and index 9, the largest, for 0.95. An empty list gives
// -1.
double percentile(QList<qint64> values, double share)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const auto at = qsizetype(share * double(values.size() - 1) + 0.5);
    return double(values.at(std::min(at, values.size() - 1)));
}

} // namespace

int main(int argc, char **argv)
{
    // The mask is set for the calling thread, and threads made afterwards inherit it, so this has
    // to come before QApplication and the recogniser can start threads of their own.
    const int cpus = pinToTwoCpus();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    StyleConfig::instance()->configPath = dir.filePath(QStringLiteral("config.ini"));
    if (!voicespeech::available() || !RVRecognizer::modelProblem().isEmpty()) {
        std::fprintf(stderr, "bench_voice: espeak-ng or the speech model is missing\n");
        return 1;
    }
    std::fprintf(stderr, "bench_voice: running on %d CPUs\n", cpus);

    QFile sample(QStringLiteral(ROLVANE_SOURCE_DIR "/examples/sample.txt"));
    if (!sample.open(QIODevice::ReadOnly))
        return 1;
    const QString script = QString::fromUtf8(sample.readAll());

    // Recognition alone: the sample's English paragraphs read at 160 wpm, decoded as fast as it
    // goes in 100 ms pieces, as the microphone delivers them.
    {
        QString english;
        for (const QString &line : script.split(u'\n')) {
            // Keeps a line when split() returns at least half of its words: 10 of 20 is kept, 9 of
            // 20 is dropped. An empty line passes as 0 >= 0 and adds just a space.
            if (RVScriptWords::split(line).size() * 2 >= RVScriptWords::countAllWords(line))
                english += line + u' ';
        }
        // The role markers are markup, not speech, so they have to go before the text is
        // synthesised.
        english.remove(QRegularExpression(QStringLiteral("\\[roler_[A-E]\\]")));
        const voicespeech::Recording reading = voicespeech::say(english, 160);
        const QString wav = dir.filePath(QStringLiteral("sample.wav"));
        voicespeech::writeWav(wav, reading);
        const QByteArray samples = RVWavFileSource::read(wav);
        RVRecognizer recognizer;
        QElapsedTimer build;
        build.start();
        // Timed by itself and before the CPU count starts, so that the one-off cost of building
        // does not raise the recognition shares.
        recognizer.setScript(RVScriptWords::texts(RVScriptWords::split(english)), 1);
        const double buildMs = double(build.nsecsElapsed()) / 1e6;
        const double cpuBefore = bench::processCpuMs();
        QElapsedTimer clock;
        clock.start();
        // 3200 bytes are 1600 samples of 16 bits, 100 ms at 16 kHz. For the last piece mid() gives
        // whatever is left.
        for (qsizetype at = 0; at < samples.size(); at += 3200)
            recognizer.process(samples.mid(at, 3200));
        // Inside the measured time, so that work left for the end counts as well.
        recognizer.finish();
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        const double cpuMs = bench::processCpuMs() - cpuBefore;
        // Two bytes a sample and 16 samples a millisecond: 320,000 bytes are 160,000 samples, or
        // 10,000 ms. A share of 0.5 then means twice as fast as the speech itself.
        const double audioMs = double(samples.size() / 2) / 16.0;
        bench::row(QStringLiteral("follow: recognition time / audio time, 2 CPUs"), wallMs / audioMs,
                   QStringLiteral("share"), QStringLiteral("<= 0.5"));
        bench::row(QStringLiteral("follow: recognition CPU time / audio time"), cpuMs / audioMs,
                   QStringLiteral("share"), QStringLiteral("<= 0.5"));
        bench::row(QStringLiteral("follow: building the model for the sample"), buildMs, QStringLiteral("ms"),
                   QStringLiteral("<= 2000"));
    }

    // The whole path, in the main window, at real speed.
    auto *window = new RVMainWindow;
    window->showMaximized();
    if (!QTest::qWaitForWindowExposed(window)
        || !QTest::qWaitFor([window] { return window->isMaximized(); }, 5000))
        std::fprintf(stderr, "bench_voice: the window was not maximized\n");
    window->initLanguage(2);
    if (!window->openScriptFile(QStringLiteral(ROLVANE_SOURCE_DIR "/examples/sample.txt")))
        return 1;

    QList<qint64> lags;
    QList<qint64> lineErrors;
    int worstLines = 0;
    int finalOff = 0;
    int files = 0;
    const QList<voicefollow::Reading> readings = voicefollow::sampleReadings();
    for (const voicefollow::Reading &reading : readings) {
        const QString wav = dir.filePath(reading.name).replace(u' ', u'-') + QStringLiteral(".wav");
        const voicefollow::Result result = voicefollow::play(window, reading.passages, wav);
        // A reading that fails is reported and left out of the figures; files counts those that
        // played, for the name of the last row.
        if (!result.played) {
            std::fprintf(stderr, "bench_voice: %s: %s\n", qPrintable(reading.name), qPrintable(result.error));
            continue;
        }
        ++files;
        // The words of all readings go into one list, so the percentiles weigh each word alike and
        // a long reading counts for more than a short one.
        lags += result.lagsMs;
        for (int e : result.lineErrors)
            lineErrors << e;
        worstLines = std::max({ worstLines, result.worstLinesBehind, result.worstLinesAhead });
        // Counts readings, not lines: ending three lines off adds 1, just as ending one line off
        // does.
        finalOff += result.finalLineError != 0 ? 1 : 0;
        std::fprintf(stderr, "bench_voice: %s: %lld words timed, worst %d/%d lines behind/ahead, end %d\n",
                     qPrintable(reading.name), static_cast<long long>(result.lagsMs.size()),
                     result.worstLinesBehind, result.worstLinesAhead, result.finalLineError);
    }
    bench::row(QStringLiteral("follow: lag from a spoken word to the place, median"), percentile(lags, 0.5),
               QStringLiteral("ms"), QStringLiteral("<= 1500"));
    bench::row(QStringLiteral("follow: lag from a spoken word to the place, 95th percentile"),
               percentile(lags, 0.95), QStringLiteral("ms"), QStringLiteral("<= 3000"));
    double sum = 0;
    for (qint64 e : std::as_const(lineErrors))
        sum += double(e);
    // With no word timed the mean is -1, as percentile() gives for an empty list, instead of a
    // division by zero.
    bench::row(QStringLiteral("follow: lead line to spoken word, mean"),
               lineErrors.isEmpty() ? -1 : sum / double(lineErrors.size()), QStringLiteral("lines"),
               QStringLiteral("<= 0.5"));
    bench::row(QStringLiteral("follow: lead line to spoken word, 95th percentile"),
               percentile(lineErrors, 0.95), QStringLiteral("lines"), QStringLiteral("<= 1"));
    bench::row(QStringLiteral("follow: lead line to spoken word, worst"), worstLines, QStringLiteral("lines"),
               QStringLiteral("<= 1"));
    bench::row(QStringLiteral("follow: readings ending off the last line said, of %1").arg(files), finalOff,
               QStringLiteral("files"), QStringLiteral("0"));

    // A long recording is read and converted beside the window: V is handled at once, and the
    // window's thread goes on with its events until the recording plays.
    const QString longWav = dir.filePath(QStringLiteral("ten-minutes.wav"));
    if (writeLongWav(longWav, 600)) {
        window->setFollowRecording(longWav);
        // Running out of time here does not end the run; if the recording then does not play, a
        // message takes the place of the two rows.
        static_cast<void>(
            QTest::qWaitFor([window] { return window->form()->actionFollow->isEnabled(); }, 20000));
        QElapsedTimer clock;
        bool plays = false;
        double untilPlaying = 0;
        // The key press is inside the measured call, so a block while V is handled counts too. The
        // wait in it keeps the window's events running until the first audio is delivered.
        const double longest = bench::longestGapMs([&] {
            clock.start();
            QTest::keyClick(window, Qt::Key_V);
            RVVoiceFollower *follower = window->voiceFollower();
            plays = QTest::qWaitFor(
                [follower] { return follower->source() && follower->source()->deliveredMs() > 0; }, 60000);
            untilPlaying = double(clock.nsecsElapsed()) / 1e6;
        });
        // Pressed again only after both figures are taken, so that its cost is in neither.
        QTest::keyClick(window, Qt::Key_V);
        // The size is rounded to whole MiB: 115,200,044 bytes give 109.86, shown as 110.
        const QString name = QStringLiteral("follow: V with a 10-minute 48 kHz stereo WAV (%1 MiB)")
                                 .arg(double(QFileInfo(longWav).size()) / (1024 * 1024), 0, 'f', 0);
        if (plays) {
            bench::row(name + QStringLiteral(": longest window-thread block until it plays"), longest,
                       QStringLiteral("ms"), QStringLiteral("<= 100"));
            bench::row(name + QStringLiteral(": time until it plays"), untilPlaying, QStringLiteral("ms"));
        } else {
            std::fprintf(stderr, "bench_voice: the long recording did not play\n");
        }
        QFile::remove(longWav);
    }
    delete window;
    return 0;
}
