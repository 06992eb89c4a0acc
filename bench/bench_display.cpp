// The prompter display on the test display, with the operator's view and the sub-screen both
// showing: the cost of one frame at short and long scripts, laying out a long script, and the
// tick and frame rates the scroll loop reaches.

#include "benchutil.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvsubview.h"
#include "rvview.h"
#include "scriptdocument.h"
#include "standins.h"
#include "styleconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsTextItem>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Median time to paint the middle 1000 px of an item into an image, exposing only that part
// as a view does.
double middlePaintMs(QGraphicsItem *item)
{
    QImage image(1920, 1000, QImage::Format_ARGB32_Premultiplied);
    const QRectF middle(0, item->boundingRect().height() / 2, 1920, 1000);
    auto paint = [&] {
        QPainter painter(&image);
        paintExposed(painter, item, middle);
    };
    paint(); // the first paint shapes the text
    return bench::medianMs(paint, 10, 200);
}

QString richText(int lines)
{
    static const char *const markers[] = { "[roler_A]", "[roler_B]", "[roler_C]", "[roler_D]", "[roler_E]" };
    QString script;
    for (int i = 0; i < lines; ++i) {
        script += QLatin1String(markers[i % 5]);
        // Numbers of one width, so that the middle of every script holds as much text.
        script += QStringLiteral("Line %1 of the script, as long as a spoken sentence\n")
                      .arg(i, 5, 10, QLatin1Char('0'));
    }
    ScriptDocument document;
    document.setText(script);
    return document.buildRichText();
}

// Waits until both viewports have painted once more than they had.
bool waitForFrame(PaintCounter &main, PaintCounter &sub, int mainBefore, int subBefore)
{
    QElapsedTimer timeout;
    timeout.start();
    while (main.count <= mainBefore || sub.count <= subBefore) {
        if (timeout.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    StyleConfig *style = StyleConfig::instance();
    style->configPath.clear();

    RVView mainView;
    mainView.setGeometry(0, 0, 1920, 1000);
    mainView.show();
    RVSubView sub;
    auto *subView = new RVView(&sub);
    sub.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    sub.addView(subView);
    style->setBackgroundTargets(&mainView, subView);
    style->applyBackground();
    if (!QTest::qWaitForWindowExposed(&mainView)) {
        std::fprintf(stderr, "the view was not shown\n");
        return 1;
    }
    if (!sub.switchOn(subView, &mainView, nullptr) || !QTest::qWaitForWindowExposed(&sub)) {
        std::fprintf(stderr, "the sub-screen needs a desktop of two monitors side by side\n");
        return 1;
    }
    QTest::qWait(500);

    PaintCounter mainPaints;
    PaintCounter subPaints;
    mainView.viewport()->installEventFilter(&mainPaints);
    subView->viewport()->installEventFilter(&subPaints);

    double shortFrame = 0;
    for (const int lines : { 200, 20000 }) {
        const QString html = richText(lines);
        if (lines == 20000) {
            const double ms = bench::medianMs([&] { mainView.setRichText(html); }, 3, 0);
            bench::row(QStringLiteral("setRichText, 20,000-line script"), ms, QStringLiteral("ms"));
        } else {
            mainView.setRichText(html);
        }
        mainView.setPosition(mainView.maximum() / 2);
        // The first frames fill glyph caches.
        for (int i = 0; i < 5; ++i) {
            const int m = mainPaints.count, s = subPaints.count;
            mainView.updateScene();
            waitForFrame(mainPaints, subPaints, m, s);
        }
        // The median of single frames, so that a stray busy moment of the machine counts little.
        const int frames = 61;
        QList<double> costs;
        for (int i = 0; i < frames; ++i) {
            const int m = mainPaints.count, s = subPaints.count;
            const double cpuStart = bench::processCpuMs();
            mainView.scrollStep(1, 0);
            mainView.updateScene();
            if (!waitForFrame(mainPaints, subPaints, m, s)) {
                std::fprintf(stderr, "no frame was painted\n");
                return 1;
            }
            costs.append(bench::processCpuMs() - cpuStart);
        }
        std::sort(costs.begin(), costs.end());
        const double perFrame = costs.at(frames / 2);
        bench::row(QStringLiteral("CPU time per frame, both views, mid-script, %1 lines").arg(lines),
                   perFrame, QStringLiteral("ms"));

        // The text layer alone, drawn into an image as a view draws it (only the exposed
        // part): the prompter's item against Qt's own.
        auto drawText = [&](QGraphicsItem *item) {
            const double ms = middlePaintMs(item);
            delete item;
            return ms;
        };
        QGraphicsTextItem *stock = new QGraphicsTextItem;
        stock->setTextWidth(mainView.textWidth());
        stock->setHtml(html);
        bench::row(QStringLiteral("text layer per frame, raster, %1 lines, Qt's text item").arg(lines),
                   drawText(stock), QStringLiteral("ms"));
        RVGraphicsTextItem *prompter = new RVGraphicsTextItem;
        prompter->setTextWidth(mainView.textWidth());
        prompter->setHtml(html);
        bench::row(QStringLiteral("text layer per frame, raster, %1 lines, prompter's text item").arg(lines),
                   drawText(prompter), QStringLiteral("ms"));

        if (lines == 200)
            shortFrame = perFrame;
        else
            bench::row(QStringLiteral("frame CPU 20,000 / 200 lines (at most 1.2)"), perFrame / shortFrame,
                       QStringLiteral("x"));
    }

    // A script too tall for one text document (about 2 MB at the default 72 pt), which is laid
    // out in stacked pieces.
    {
        QString script = QStringLiteral("[roler_A]");
        for (int i = 0; script.size() < 2'000'000; ++i)
            script += QStringLiteral("Line of spoken text number %1 goes here\n").arg(i);
        ScriptDocument document;
        document.setText(script);
        const QString html = document.buildRichText();
        const double ms = bench::medianMs([&] { mainView.setRichText(html); }, 1, 0);
        bench::row(QStringLiteral("setRichText, 2 MB script at 72 pt"), ms, QStringLiteral("ms"));
        bench::row(QStringLiteral("text height, 2 MB script at 72 pt"), mainView.maximum() / 1e6,
                   QStringLiteral("M px"));
        RVGraphicsTextItem *item = mainView.prompterScene()->textItem();
        bench::row(QStringLiteral("text pieces, 2 MB script at 72 pt"), item->pieceCount(), QString());
        bench::row(QStringLiteral("text layer per frame, raster, 2 MB script at 72 pt, mid-script"),
                   middlePaintMs(item), QStringLiteral("ms"));
        mainView.setRichText(richText(20000));
    }

    // The scroll loop as the main window runs it: one tick, one full repaint.
    for (const int interval : { 0, 16 }) {
        mainView.setPosition(0);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(interval);
        QObject::connect(&timer, &QTimer::timeout, &mainView, [&] {
            ++ticks;
            mainView.rollOnce();
            mainView.updateScene();
        });
        const int paintsBefore = mainPaints.count;
        QElapsedTimer clock;
        clock.start();
        timer.start();
        while (clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        timer.stop();
        const double seconds = clock.elapsed() / 1000.0;
        bench::row(QStringLiteral("scroll ticks per second, interval %1 ms").arg(interval), ticks / seconds,
                   QStringLiteral("1/s"));
        bench::row(QStringLiteral("frames per second, interval %1 ms").arg(interval),
                   (mainPaints.count - paintsBefore) / seconds, QStringLiteral("1/s"));
    }
    return 0;
}
