/*
 * Times callbacks, reads the process's CPU and memory use, and prints tab-separated result lines.
 * The timing helpers run the callback on the calling thread. Nothing is stored here between calls:
 * the resettable memory peak lives in the kernel, so resetPeakRss() must succeed before
 * peakRssSinceResetMiB() describes just the stretch after it.
 */
#include "benchutil.h"

#include "rvmainwindow.h"
#include "rvvoicefollower.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

namespace bench {

void row(const QString &name, double value, const QString &unit, const QString &goal)
{
    std::printf("BENCH\t%s\t%.3f\t%s\t%s\n", qPrintable(name), value, qPrintable(unit), qPrintable(goal));
    std::fflush(stdout);
}

double medianMs(const std::function<void()> &fn, int minRuns, int minMs)
{
    std::vector<double> times;
    QElapsedTimer total;
    total.start();
    while (int(times.size()) < minRuns || total.elapsed() < minMs) {
        QElapsedTimer one;
        one.start();
        fn();
        times.push_back(one.nsecsElapsed() / 1e6);
        // Caps very short callbacks at 1000 runs, even if minRuns or minMs asks for more.
        if (times.size() >= 1000)
            break;
    }
    std::sort(times.begin(), times.end());
    // An even count takes the upper middle value: 4 runs give index 2. At least one run is
    // required, so minRuns and minMs must not both be zero.
    return times[times.size() / 2];
}

double processCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double peakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // ru_maxrss is in KiB on Linux
}

bool resetPeakRss()
{
    // Writing 5 to clear_refs sets the peak resident size (VmHWM) back to the current one.
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

double peakRssSinceResetMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line with 2048 kB yields 2.0 MiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

void waitForShown(const RVMainWindow &window)
{
    // Waiting keeps processing events; after ten minutes it gives up without telling the caller.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return !window.layoutPending()
                && !(window.voiceFollower() && window.voiceFollower()->readingPending());
        },
        600000));
}

QString writeScript(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

double longestGapMs(const std::function<void()> &fn)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start();
    fn();
    // Counts the stretch after the last tick; if fn never runs the event loop, that is its whole
    // duration.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return double(longest) / 1e6;
}

} // namespace bench
