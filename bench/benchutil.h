#pragma once

#include <QString>

#include <functional>

class QTemporaryDir;
class RVMainWindow;

// Helpers shared by the benchmark programs. Each result is printed as one row that
// scripts/bench.sh collects into the table.
namespace bench {

// Prints one row: name, value, unit and the goal the value is held against (if any).
void row(const QString &name, double value, const QString &unit, const QString &goal = QString());

// Runs fn repeatedly (at least `minRuns` times and for at least `minMs` milliseconds)
// and returns the median wall time of one run in milliseconds.
double medianMs(const std::function<void()> &fn, int minRuns = 5, int minMs = 200);

// CPU time (user + system) of this process so far, in milliseconds.
double processCpuMs();

// Peak resident set size of this process so far, in MiB.
double peakRssMiB();
/// Sets the peak of peakRssSinceResetMiB() back to the memory in use now; false when the
/// kernel does not allow it.
bool resetPeakRss();
/// The peak resident memory since resetPeakRss(), in MiB.
double peakRssSinceResetMiB();

/// Waits until the window shows its script: a long one is laid out on a worker thread, and
/// its words are read for follow mode after that.
void waitForShown(const RVMainWindow &window);

/// The longest gap, in milliseconds, between the ticks of a 1 ms timer on the window thread
/// while fn runs: how long the window could not answer.
double longestGapMs(const std::function<void()> &fn);

/// Writes text as UTF-8 to the file name in dir and returns its path.
QString writeScript(const QTemporaryDir &dir, const QString &name, const QString &text);

} // namespace bench
