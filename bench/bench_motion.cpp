// Steady motion in the real main window on the two-monitor display: frames per second that
// reach each screen (counted at the X server by framecount), CPU per presented frame, the
// measured scroll speed against the level's table speed, and resident memory, for the
// sample, a 20,000-line script and a 2 MB script, with the presenter's screen on and off.
// "--pinned" only names the rows: bench.sh runs it a second time under taskset on 2 CPUs.

#include "benchutil.h"

#include "rvmainwindow.h"
#include "rvspeed.h"
#include "rvsubview.h"
#include "rvview.h"
#include "rvviewportchoice.h"
#include "standins.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Runs the event loop as the program does: asleep until something happens, so the bench
// itself adds no CPU time.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reads the current resident size, which the kernel gives in kB: 153600 kB comes back as 150. The
// result is 0 when the file cannot be opened or has no such line, so a 0 in a row means "not
// measured".
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(status.readAll());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("VmRSS:\\s+(\\d+) kB")).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : 0;
}

// Takes the list by value, so sorting leaves the caller's order alone. With an even count the
// upper of the two middle values is returned: for 4 values that is index 2, the third smallest. An
// empty list gives 0.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double minimum(const QList<double> &values)
{
    // On an empty list min_element returns the end iterator, which must not be dereferenced.
    return values.isEmpty() ? 0 : *std::min_element(values.cbegin(), values.cend());
}

// The window's speed counter stepped to counter with its own actions.
void setCounter(RVMainWindow *window, int counter)
{
    Ui::RVMainWindow *ui = window->form();
    // A disabled action ignores trigger(), and a counter may stop short of the target, so the
    // guard ends the loop after 300 steps. The caller is not told when the target was missed.
    for (int guard = 0; window->speedCounter() != counter && guard < 300; ++guard)
        (window->speedCounter() < counter ? ui->actionUpspeed : ui->actionDownspeed)->trigger();
}

} // namespace

// Only a failed setup gives exit code 1: no window, no second screen, or a script that does not
// open. The limits handed to bench::row are plain text, so a missed one does not change the exit
// code.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    RVViewportChoice::takeOption(arguments);
    // As the program does: the renderer is asked by a child process, which keeps its memory.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../rolvane");
    if (QFile::exists(program))
        RVViewportChoice::setProbeProgram(program);
    // Looked up in a fresh copy of the arguments, so it does not depend on what takeOption did to
    // the local list.
    const bool pinned = QCoreApplication::arguments().contains(QStringLiteral("--pinned"));
    const QString tag = pinned ? QStringLiteral(", pinned to 2 CPUs") : QString();
    // Names the counting program. When the variable is unset no process is started, the lists of
    // samples stay empty and the rows taken from them show 0.
    const QString framecount = qEnvironmentVariable("ROLVANE_FRAMECOUNT");

    QTemporaryDir dir;
    // Set before the window is constructed, so that a window using this path from the start finds
    // the temporary directory and not the user's own settings.
    StyleConfig::instance()->configPath = dir.filePath(QStringLiteral("config.ini"));

    auto *window = new RVMainWindow;
    window->showMaximized();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window->initLanguage(2);
    runFor(500);
    // Without a visible second window the "both screens" passes would measure one screen under the
    // wrong name.
    if (!window->subScreenWindow()->isVisible()) {
        std::fprintf(stderr, "the presenter's screen needs two monitors side by side\n");
        return 1;
    }
    if (!pinned && RVViewportChoice::preference() == RVViewportChoice::Kind::Auto) {
        bench::row(
            QStringLiteral("viewport (1 OpenGL, 0 raster); renderer: %1").arg(RVViewportChoice::glRenderer()),
            window->mainView()->usesOpenGL() ? 1 : 0, QString(), QStringLiteral("raster on software GL"));
    }

    PaintCounter mainPaints;
    window->mainView()->viewport()->installEventFilter(&mainPaints);

    QString lines20k;
    for (int i = 0; i < 20000; ++i)
        lines20k += QStringLiteral("[roler_%1]Line %2 of the script, as long as a spoken sentence\n")
                        .arg(QChar(u'A' + i % 5))
                        .arg(i, 5, 10, QLatin1Char('0'));
    // The opposite case to the script above: a single marker at the very start, then plain lines
    // until the text holds at least 2,000,000 characters.
    QString twoMB = QStringLiteral("[roler_A]");
    for (int i = 0; twoMB.size() < 2'000'000; ++i)
        twoMB += QStringLiteral("Line of spoken text number %1 goes here\n").arg(i);
    // The order and the names matter further down: the speed test takes entry 1 by index, and the
    // memory limit is chosen by comparing the name with "20,000 lines".
    const QList<QPair<QString, QString>> scripts {
        { QStringLiteral("sample"), QStringLiteral(ROLVANE_TEST_DATA "/../../examples/sample.txt") },
        { QStringLiteral("20,000 lines"), bench::writeScript(dir, QStringLiteral("lines.txt"), lines20k) },
        { QStringLiteral("2 MB"), bench::writeScript(dir, QStringLiteral("2mb.txt"), twoMB) },
    };

    // Used both as an argument to framecount and as the length of the measured run in seconds, so
    // change the two together through this constant.
    const int windows = 5;
    QList<double> cpuPerFrame;
    for (const auto &[name, path] : scripts) {
        if (!window->openScriptFile(path)) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(path));
            return 1;
        }
        bench::waitForShown(*window);
        for (const bool presenter : { true, false }) {
            window->form()->actionSubEnable->setChecked(presenter);
            setCounter(window, 90);
            // Both passes over a script start from the same place, so they scroll through the same
            // text.
            window->mainView()->setPosition(0);
            window->startScrolling();
            // The first strips and glyphs are drawn before the count starts.
            runFor(2000);

            // Started only after the warm-up. start() returns without waiting for the process to
            // be up, so its samples can end somewhat later than the run below.
            QProcess counter;
            if (!framecount.isEmpty())
                counter.start(framecount,
                              { QStringLiteral("1"), QString::number(windows), QStringLiteral("1920") });
            const int paintsBefore = mainPaints.count;
            const double cpuBefore = bench::processCpuMs();
            QElapsedTimer clock;
            clock.start();
            runFor(windows * 1000);
            // Gives a counter that is still busy up to 5 more seconds while the scrolling goes on.
            // The connection is made before the state is checked again, so an end in between is
            // not missed. A process that outlasts this is killed when the QProcess is destroyed at
            // the end of the pass.
            if (counter.state() != QProcess::NotRunning) {
                QEventLoop loop;
                QObject::connect(&counter, &QProcess::finished, &loop, &QEventLoop::quit);
                QTimer::singleShot(5000, &loop, &QEventLoop::quit);
                if (counter.state() != QProcess::NotRunning)
                    loop.exec();
            }
            // CPU time and paints are both read after the possible extra wait and before the
            // pause, so they cover the same stretch of motion and their quotient stays valid
            // however long it took.
            const double cpu = bench::processCpuMs() - cpuBefore;
            const int frames = mainPaints.count - paintsBefore;
            window->form()->actionPause->trigger();

            QList<double> left;
            QList<double> right;
            QList<double> leftRequests;
            QList<double> rightRequests;
            // Per second: damage requests, and the damaged area in whole-screen frames.
            const QRegularExpression line(QStringLiteral(
                "left req/s ([0-9.]+) frames/s ([0-9.]+) \\| right req/s ([0-9.]+) frames/s ([0-9.]+)"));
            // Lines of another form are skipped. For example "left req/s 60.0 frames/s 59.5 |
            // right req/s 60.0 frames/s 58.7" adds 59.5 to left, 58.7 to right and 60.0 to each
            // list of requests.
            for (const QString &text : QString::fromLatin1(counter.readAllStandardOutput()).split(u'\n')) {
                const QRegularExpressionMatch m = line.match(text);
                if (m.hasMatch()) {
                    leftRequests.append(m.captured(1).toDouble());
                    left.append(m.captured(2).toDouble());
                    rightRequests.append(m.captured(3).toDouble());
                    right.append(m.captured(4).toDouble());
                }
            }
            const QString where = QStringLiteral("%1, %2%3")
                                      .arg(name,
                                           presenter ? QStringLiteral("both screens")
                                                     : QStringLiteral("presenter's screen off"),
                                           tag);
            const QString fpsGoal = presenter ? QStringLiteral(">= 58") : QStringLiteral("(>= 58 main)");
            bench::row(QStringLiteral("fps main screen, median of 1 s, %1").arg(where), median(left),
                       QStringLiteral("1/s"), QStringLiteral(">= 58"));
            bench::row(QStringLiteral("fps main screen, minimum of 1 s, %1").arg(where), minimum(left),
                       QStringLiteral("1/s"), QStringLiteral(">= 58"));
            if (presenter) {
                bench::row(QStringLiteral("fps presenter's screen, median of 1 s, %1").arg(where),
                           median(right), QStringLiteral("1/s"), fpsGoal);
                bench::row(QStringLiteral("fps presenter's screen, minimum of 1 s, %1").arg(where),
                           minimum(right), QStringLiteral("1/s"), fpsGoal);
            }
            // One row carries both screens: the main screen's median is the value, the presenter's
            // goes into the text beside it.
            bench::row(QStringLiteral("damage requests per second, main / presenter's screen, median, %1")
                           .arg(where),
                       median(leftRequests), QStringLiteral("1/s"),
                       QStringLiteral("presenter's %1").arg(median(rightRequests)));
            // Counted from the view's own paint events, so this row works without framecount. It
            // divides by the clock and not by 5, because the wait for the counter may have
            // lengthened the run.
            bench::row(QStringLiteral("frames drawn per second, main view, %1").arg(where),
                       frames / (clock.nsecsElapsed() / 1e9), QStringLiteral("1/s"),
                       QStringLiteral("the refresh rate"));
            // 2400 ms of CPU over 300 frames gives 8 ms, just within the limit. Without any paints
            // the row shows 0 instead of dividing by zero.
            const double perFrame = frames > 0 ? cpu / frames : 0;
            if (presenter)
                cpuPerFrame.append(perFrame);
            bench::row(QStringLiteral("CPU per presented frame, all threads, %1").arg(where), perFrame,
                       QStringLiteral("ms"), QStringLiteral("<= 8"));
        }
        // The last pass left the presenter's screen off. It is turned on again so that the memory
        // figure includes it, and so that the speed test after the last script runs with both
        // screens.
        window->form()->actionSubEnable->setChecked(true);
        bench::row(QStringLiteral("resident memory, %1%2").arg(name, tag), residentMiB(),
                   QStringLiteral("MiB"),
                   name == QStringLiteral("20,000 lines") ? QStringLiteral("<= 150") : QString());
    }
    // Holds one value per script, from the passes with both screens. The spread is largest over
    // smallest, less one: 4.4 ms against 4.0 ms is 10 %.
    if (cpuPerFrame.size() == 3) {
        const double spread = (*std::max_element(cpuPerFrame.cbegin(), cpuPerFrame.cend())
                               / *std::min_element(cpuPerFrame.cbegin(), cpuPerFrame.cend()))
            - 1;
        bench::row(QStringLiteral("CPU per frame, spread over the three scripts, both screens%1").arg(tag),
                   spread * 100, QStringLiteral("%"), QStringLiteral("<= 10"));
    }

    // The speed on screen against the table, on the 20,000-line script.
    if (!pinned) {
        window->openScriptFile(scripts.at(1).second);
        bench::waitForShown(*window);
        for (const int level : { 10, 30, 43, 80, 121 }) {
            setCounter(window, level);
            window->mainView()->setPosition(100);
            window->startScrolling();
            // Lets the motion get going before the first position is read, so that the start does
            // not count towards the speed.
            runFor(300);
            const double from = window->mainView()->position();
            QElapsedTimer clock;
            clock.start();
            runFor(3000);
            const double moved = window->mainView()->position() - from;
            // The time really elapsed, since a timer may fire later than the 3000 ms asked for.
            const double seconds = clock.nsecsElapsed() / 1e9;
            window->form()->actionPause->trigger();
            const double table = RVSpeed::pixelsPerSecondAt(level);
            bench::row(QStringLiteral("speed at level %1 (table %2 px/s)").arg(level).arg(table, 0, 'f', 2),
                       moved / seconds, QStringLiteral("px/s"),
                       QStringLiteral("%1 ± 2 %").arg(table, 0, 'f', 2));
            // The signed deviation: 303 px in 3 s against a table value of 100 px/s gives +1 %,
            // and a negative value means too slow.
            bench::row(QStringLiteral("speed error at level %1").arg(level),
                       (moved / seconds / table - 1) * 100, QStringLiteral("%"),
                       QStringLiteral("within ± 2"));
        }
    }
    bench::row(QStringLiteral("peak resident memory of the run%1").arg(tag), bench::peakRssMiB(),
               QStringLiteral("MiB"), QString());
    // The window has to go while the QApplication still exists; the temporary directory is removed
    // after it.
    delete window;
    return 0;
}
