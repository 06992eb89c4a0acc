// Follow mode: how fast the recogniser runs on two CPUs, how long the place takes to reach a
// spoken word, and how far the lead line strays from it, over the readings the tests play.
#include "benchutil.h"
#include "rvaudiosource.h"
#include "rvmainwindow.h"
#include "rvrecognizer.h"
#include "rvscriptwords.h"
#include "styleconfig.h"
#include "voicefollow.h"
#include "voicespeech.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <sched.h>

namespace {

// The rest of the process runs on the first two CPUs it may use, as on a small CI machine.
int pinToTwoCpus()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return 0;
    cpu_set_t two;
    CPU_ZERO(&two);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return sched_setaffinity(0, sizeof(two), &two) == 0 ? taken : 0;
}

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
            if (RVScriptWords::split(line).size() * 2 >= RVScriptWords::countAllWords(line))
                english += line + u' ';
        }
        english.remove(QRegularExpression(QStringLiteral("\\[roler_[A-E]\\]")));
        const voicespeech::Recording reading = voicespeech::say(english, 160);
        const QString wav = dir.filePath(QStringLiteral("sample.wav"));
        voicespeech::writeWav(wav, reading);
        const QByteArray samples = RVWavFileSource::read(wav);
        RVRecognizer recognizer;
        QElapsedTimer build;
        build.start();
        recognizer.setScript(RVScriptWords::texts(RVScriptWords::split(english)), 1);
        const double buildMs = double(build.nsecsElapsed()) / 1e6;
        const double cpuBefore = bench::processCpuMs();
        QElapsedTimer clock;
        clock.start();
        for (qsizetype at = 0; at < samples.size(); at += 3200)
            recognizer.process(samples.mid(at, 3200));
        recognizer.finish();
        const double wallMs = double(clock.nsecsElapsed()) / 1e6;
        const double cpuMs = bench::processCpuMs() - cpuBefore;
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
        if (!result.played) {
            std::fprintf(stderr, "bench_voice: %s: %s\n", qPrintable(reading.name), qPrintable(result.error));
            continue;
        }
        ++files;
        lags += result.lagsMs;
        for (int e : result.lineErrors)
            lineErrors << e;
        worstLines = std::max({ worstLines, result.worstLinesBehind, result.worstLinesAhead });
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
    bench::row(QStringLiteral("follow: lead line to spoken word, mean"),
               lineErrors.isEmpty() ? -1 : sum / double(lineErrors.size()), QStringLiteral("lines"),
               QStringLiteral("<= 0.5"));
    bench::row(QStringLiteral("follow: lead line to spoken word, 95th percentile"),
               percentile(lineErrors, 0.95), QStringLiteral("lines"), QStringLiteral("<= 1"));
    bench::row(QStringLiteral("follow: lead line to spoken word, worst"), worstLines, QStringLiteral("lines"),
               QStringLiteral("<= 1"));
    bench::row(QStringLiteral("follow: readings ending off the last line said, of %1").arg(files), finalOff,
               QStringLiteral("files"), QStringLiteral("0"));
    delete window;
    return 0;
}
