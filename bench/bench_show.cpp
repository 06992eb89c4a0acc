// Show control on the test display: auto pace in the real window with the real clock and frame
// timer, both screens on. Rows: the end time it reaches against the target.
#include "benchutil.h"

#include "rvmainwindow.h"
#include "rvshowcontrol.h"
#include "rvview.h"
#include "styleconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>

namespace {

QString script(int lines)
{
    QString text;
    const QString roles[] = { QStringLiteral("[roler_A]"), QStringLiteral("[roler_B]") };
    for (int i = 0; i < lines; ++i) {
        if (i % 10 == 0)
            text += roles[(i / 10) % 2];
        text += QStringLiteral("Line %1 of the paced script, read at the target.\n").arg(i);
    }
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    StyleConfig::instance()->configPath = dir.filePath(QStringLiteral("config.ini"));

    // Targets in seconds; ROLVANE_BENCH_SHOW_TARGETS="60" runs a shorter set.
    QList<int> targets = { 60, 600 };
    const QByteArray chosen = qgetenv("ROLVANE_BENCH_SHOW_TARGETS");
    if (!chosen.isEmpty()) {
        targets.clear();
        for (const QByteArray &t : chosen.split(' '))
            if (t.toInt() > 0)
                targets << t.toInt();
    }

    for (const int target : std::as_const(targets)) {
        auto *window = new RVMainWindow;
        window->showMaximized();
        if (!QTest::qWaitForWindowExposed(window))
            return 1;
        window->initLanguage(2);
        const QString path = dir.filePath(QStringLiteral("paced.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        // About 100 px/s for the short target, 20 px/s for the long one.
        file.write(script(target <= 60 ? 60 : 150).toUtf8());
        file.close();
        if (!window->openScriptFile(path))
            return 1;
        bench::waitForShown(*window);

        RVShowControl *show = window->showControl();
        show->setTargetSeconds(target);
        show->setAutoPace(true);
        window->startScrolling();
        QElapsedTimer wall;
        wall.start();
        while (window->mainView()->isRolling() && wall.elapsed() < target * 3000)
            QTest::qWait(50);
        const double ended = show->elapsedSeconds();
        const double error = 100.0 * (ended - target) / target;
        std::fprintf(stderr, "target %d s: ended after %.2f s, speed counter %d, auto pace %s\n", target,
                     ended, window->speedCounter(), show->autoPace() ? "on" : "off");
        bench::row(QStringLiteral("show: auto pace to %1 s, end after (goal %1 s)").arg(target), ended,
                   QStringLiteral("s"));
        bench::row(QStringLiteral("show: auto pace to %1 s, off by (goal within ±2 %)").arg(target), error,
                   QStringLiteral("%"));
        // Below 100 when the text could not reach its end even at the top speed.
        bench::row(
            QStringLiteral("show: auto pace to %1 s, script read when it stopped (goal 100 %)").arg(target),
            100.0 * show->shareRead(), QStringLiteral("%"));
        delete window;
    }
    return 0;
}
