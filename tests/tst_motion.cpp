// Steady motion: time-based scrolling on a clock the test drives, frames composed from the
// shared strip cache against frames drawn directly, and the viewport chosen for the machine.

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvshow.h"
#include "rvstripcache.h"
#include "rvview.h"
#include "rvviewportchoice.h"
#include "scriptdocument.h"
#include "standins.h"
#include "styleconfig.h"

#include <QApplication>
#include <QOpenGLWidget>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <numeric>

namespace {

QString richText(int lines, const QString &words = QStringLiteral("with words enough to read"))
{
    static const char *const markers[] = { "[roler_A]", "[roler_B]", "[roler_C]" };
    QString script;
    for (int i = 0; i < lines; ++i) {
        script += QLatin1String(markers[i % 3]);
        script += QStringLiteral("Line %1 of the script, %2\n").arg(i).arg(words);
    }
    ScriptDocument document;
    document.setText(script);
    return document.buildRichText();
}

// The first row where a and b differ, or -1 when they are equal.
int firstDifferentRow(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 0;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.bytesPerLine())) != 0)
            return y;
    }
    return -1;
}

// Rows within this reach of the viewport's top edge may differ slightly: Qt fills large
// glyphs as paths, and a path cut by the edge of what is painted gets its first rows'
// coverage a little differently. Strips are drawn with rows to spare, so their seams cut
// nothing; the view's own top edge cuts what the view draws directly.
constexpr int topEdgeRows = 16;
constexpr int topEdgeLevels = 4;
// The status line's band at the top of the main view.
constexpr int statusRows = 24;

// Empty when cached matches direct: exactly, and within a few levels at the top edge.
QString frameMismatch(const QImage &direct, const QImage &cached)
{
    if (direct.size() != cached.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < direct.height(); ++y) {
        for (int x = 0; x < direct.width(); ++x) {
            const QRgb d = direct.pixel(x, y);
            const QRgb c = cached.pixel(x, y);
            if (d == c)
                continue;
            const int off
                = qMax(qMax(qAbs(qRed(d) - qRed(c)), qAbs(qGreen(d) - qGreen(c))), qAbs(qBlue(d) - qBlue(c)));
            if (y >= topEdgeRows || off > topEdgeLevels)
                return QStringLiteral("pixel %1,%2: %3 against %4").arg(x).arg(y).arg(d, 8, 16).arg(c, 8, 16);
        }
    }
    return QString();
}

} // namespace

class TestMotion : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void positionAfterOneSecond_data();
    void positionAfterOneSecond();
    void estimateIsSteady();
    void stillViewDrawsNoFrame();

    void cachedMatchesDirect_data();
    void cachedMatchesDirect();
    void cacheFollowsChanges();
    void statusLineLeavesTextAlone_data();
    void statusLineLeavesTextAlone();
    void cacheIsBounded();
    void stripsAheadAreReady();

    void viewportChoice();

private:
    RVView *shownView(int width, int height);
    RVView *mirroredView(RVView *main, int width, int height);
    /// What the view's viewport shows, composed from strips or drawn directly.
    QImage frame(RVView *view, bool strips);

    QTemporaryDir m_dir;
    // A frame asked of the strips was drawn directly, or the other way round.
    bool m_drawnOtherWay = false;
    QList<QPointer<QWidget>> m_windows;
};

void TestMotion::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
}

void TestMotion::cleanup()
{
    const bool otherWay = m_drawnOtherWay;
    m_drawnOtherWay = false;
    for (const QPointer<QWidget> &window : std::as_const(m_windows))
        delete window.data();
    m_windows.clear();
    RVViewportChoice::setPreference(RVViewportChoice::Kind::Auto);
    StyleConfig *style = StyleConfig::instance();
    style->fontSize = 72;
    style->backgroundColor = Qt::black;
    QVERIFY2(!otherWay, "a frame was drawn the other way than asked");
}

RVView *TestMotion::shownView(int width, int height)
{
    auto *view = new RVView;
    m_windows.append(view);
    view->setWindowFlag(Qt::FramelessWindowHint);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::black);
    view->setGeometry(40, 40, width, height);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        qWarning("view not exposed");
    if (!QTest::qWaitFor([&] { return view->viewport()->size() == QSize(width, height); }))
        qWarning("view not resized");
    return view;
}

// As the presenter's screen shows the main view's scene: mirrored by the view's transform.
RVView *TestMotion::mirroredView(RVView *main, int width, int height)
{
    RVView *view = shownView(width, height);
    view->setScene(main->scene());
    const qreal halfWidth = view->width() / 2;
    const qreal halfHeight = view->height() / 2;
    QTransform mirror;
    mirror.translate(halfWidth, halfHeight);
    mirror.rotate(-180, Qt::YAxis);
    mirror.translate(-halfWidth, -halfHeight);
    view->setTransform(mirror);
    return view;
}

QImage TestMotion::frame(RVView *view, bool strips)
{
    view->setStripsEnabled(strips);
    const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const bool composed = view->lastFrameFromStrips();
    view->setStripsEnabled(true);
    if (composed != strips)
        m_drawnOtherWay = true;
    return image;
}

// --- time-based motion ---------------------------------------------------------------------

void TestMotion::positionAfterOneSecond_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<QList<int>>("frames"); // milliseconds between frames, adding up to 1000

    QList<int> steady;
    for (int i = 0; i < 60; ++i)
        steady.append(i % 3 == 2 ? 16 : 17);
    steady.last() += 1000 - std::accumulate(steady.cbegin(), steady.cend(), 0);
    const QList<int> irregular { 5, 40, 16, 250, 1, 1, 33, 100, 17, 17, 200, 300, 20 };
    const QList<int> oneLate { 16, 16, 16, 900, 16, 16, 20 };

    for (const int counter : { 10, 30, 43, 60, 90, 121 }) {
        QTest::addRow("level %d, 60 Hz", counter) << counter << steady;
        QTest::addRow("level %d, irregular frames", counter) << counter << irregular;
        QTest::addRow("level %d, one frame 900 ms late", counter) << counter << oneLate;
    }
    QTest::addRow("backward at level 50") << -50 << irregular;
}

void TestMotion::positionAfterOneSecond()
{
    QFETCH(int, counter);
    QFETCH(QList<int>, frames);
    QCOMPARE(std::accumulate(frames.cbegin(), frames.cend(), 0), 1000);

    RVView view;
    view.resize(800, 600);
    view.setRichText(richText(400));
    qint64 now = 5'000'000'000;
    view.setClock([&now] { return now; });

    RVShow *show = view.showCore();
    while (show->speedNumber() != qAbs(counter))
        show->stepSpeed(show->speedNumber() < qAbs(counter) ? 1 : -1, RVShow::Source::Operator);
    if (counter < 0)
        view.setDirection(1);
    const double speed = RVSpeed::pixelsPerSecondAt(qAbs(counter));
    QCOMPARE(view.pixelsPerSecond(), speed);

    const double start = counter < 0 ? view.maximum() - 10 : 10.0;
    view.setPosition(start);
    view.startRolling();
    // Time before the first frame counts too.
    for (const int ms : frames) {
        now += qint64(ms) * 1'000'000;
        QVERIFY(view.rollFrame());
    }
    const double moved = counter < 0 ? start - view.position() : view.position() - start;
    QVERIFY2(qAbs(moved - speed) < 1e-6,
             qPrintable(QStringLiteral("%1 after a second at %2 px/s").arg(moved).arg(speed)));

    // A pause stops the clock: time spent paused moves nothing.
    view.stopRolling();
    now += 3'000'000'000;
    view.startRolling();
    const double paused = view.position();
    QVERIFY(view.rollFrame());
    QCOMPARE(view.position(), paused);
}

void TestMotion::estimateIsSteady()
{
    RVView *view = shownView(800, 600);
    view->setRichText(richText(300));
    qint64 now = 0;
    view->setClock([&now] { return now; });
    view->startRolling();
    QSet<int> shown;
    const QList<int> frames { 16, 17, 200, 1, 40, 16, 500, 16 };
    for (int round = 0; round < 5; ++round) {
        for (const int ms : frames) {
            now += qint64(ms) * 1'000'000;
            QVERIFY(view->rollFrame());
            // Distance left at the level's speed, however the frames came.
            QCOMPARE(view->remainingSeconds(),
                     int(std::ceil((view->maximum() - view->position()) / view->pixelsPerSecond() - 1e-9)));
            shown.insert(view->remainingSeconds());
        }
    }
    // About 4 seconds of motion: the estimate counts down by about that, never jumps.
    QVERIFY2(shown.size() <= 6, qPrintable(QString::number(shown.size())));

    // The end shows 0.
    view->setPosition(view->maximum() - 1);
    now += 1'000'000'000;
    QVERIFY(view->rollFrame());
    QCOMPARE(view->position(), view->maximum());
    QVERIFY(!view->rollFrame());
    QCOMPARE(view->remainingSeconds(), 0);
}

void TestMotion::stillViewDrawsNoFrame()
{
    RVView *view = shownView(800, 600);
    view->setRichText(richText(100));
    QTest::qWait(300);
    PaintCounter counter;
    view->viewport()->installEventFilter(&counter);
    QTest::qWait(500);
    QCOMPARE(counter.count, 0);
    view->updateScene();
    QTRY_VERIFY(counter.count > 0);
    view->viewport()->removeEventFilter(&counter);
}

// --- the strip cache -----------------------------------------------------------------------

void TestMotion::cachedMatchesDirect_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("mainMirror");

    const double seam = RVStripCache::stripHeight;
    QTest::addRow("start") << 0.0 << false;
    QTest::addRow("a seam through the middle") << 540 + 3 * seam - 300 << false;
    QTest::addRow("a seam one row from the top") << 540 + 5 * seam - 1 << false;
    QTest::addRow("far down") << 4321.0 << false;
    QTest::addRow("main mirror at the start") << 0.0 << true;
    QTest::addRow("main mirror across seams") << 540 + 2 * seam - 77 << true;
}

void TestMotion::cachedMatchesDirect()
{
    QFETCH(double, position);
    QFETCH(bool, mainMirror);

    RVView *main = shownView(900, 700);
    RVView *presenter = mirroredView(main, 900, 700);
    main->setMirror(mainMirror);
    main->setRichText(richText(120));
    main->setPosition(position);
    main->setLeadLineVisible(true);
    presenter->setLeadLineVisible(true);

    for (RVView *view : { main, presenter }) {
        const QImage direct = frame(view, false);
        const QImage cached = frame(view, true);
        const QString mismatch = frameMismatch(direct, cached);
        QVERIFY2(
            mismatch.isEmpty(),
            qPrintable((view == main ? QStringLiteral("main view: ") : QStringLiteral("presenter's view: "))
                       + mismatch));
    }
    // Both views drew from the one cache of the scene.
    QVERIFY(main->prompterScene()->stripCache().size() > 0);
    QCOMPARE(presenter->scene(), main->scene());
}

void TestMotion::cacheFollowsChanges()
{
    RVView *main = shownView(900, 700);
    RVView *presenter = mirroredView(main, 900, 700);
    StyleConfig *style = StyleConfig::instance();
    main->setRichText(richText(120));
    main->setPosition(800);
    const QImage before = frame(main, true);
    const QImage presenterBefore = frame(presenter, true);

    auto check = [&](const char *what) {
        for (RVView *view : { main, presenter }) {
            const QImage cached = frame(view, true);
            const QImage direct = frame(view, false);
            QVERIFY2(frameMismatch(direct, cached).isEmpty(), what);
        }
        QVERIFY2(firstDifferentRow(frame(main, true), before) >= 0, what);
        QVERIFY2(firstDifferentRow(frame(presenter, true), presenterBefore) >= 0, what);
    };

    // A settings change: a new size lays the text out anew.
    style->fontSize = 48;
    main->setRichText(richText(120));
    main->setPosition(800);
    check("after a new font size");

    // A remote update: other text at the same place.
    style->fontSize = 72;
    main->setRichText(richText(120, QStringLiteral("and other words sent from far away")));
    main->setPosition(800);
    check("after a remote update");

    // A new background for the views (the band above the text at the start shows it).
    main->setRichText(richText(120));
    const QImage atStart = frame(main, true);
    const QImage presenterAtStart = frame(presenter, true);
    main->setBackgroundBrush(QColor(0, 0, 90));
    presenter->setBackgroundBrush(QColor(0, 0, 90));
    for (RVView *view : { main, presenter }) {
        const QImage cached = frame(view, true);
        QCOMPARE(frameMismatch(frame(view, false), cached), QString());
        QCOMPARE(cached.pixel(10, 200), qRgb(0, 0, 90));
    }
    QCOMPARE(atStart.pixel(10, 200), qRgb(0, 0, 0));
    QCOMPARE(presenterAtStart.pixel(10, 200), qRgb(0, 0, 0));
}

// The status line changes as the show goes on (time left, speed, follow mode), and a change
// draws letters in the script's font that were not drawn before. The text must not look any
// different for it: strips drawn before the change still match frames drawn after it.
void TestMotion::statusLineLeavesTextAlone_data()
{
    QTest::addColumn<QString>("status");

    // Letters nothing else here draws, so that they are new to the font.
    QTest::addRow("follow mode's status") << QStringLiteral("Follow: QXZJKV");
    QTest::addRow("another follow status") << QStringLiteral(u"Follow: ÆØÅŁŊŦ");
}

void TestMotion::statusLineLeavesTextAlone()
{
    QFETCH(QString, status);

    RVView *main = shownView(900, 700);
    RVView *presenter = mirroredView(main, 900, 700);
    main->setRichText(richText(120));
    main->setPosition(300);
    const QImage mainBefore = frame(main, true);
    const QImage presenterBefore = frame(presenter, true);

    main->setFollowStatus(status);
    QVERIFY(main->statusText().endsWith(status));
    frame(main, false); // draws the new letters, after the text
    // Below the status line, which is all that changed.
    const auto belowStatus = [](const QImage &image) {
        return image.copy(0, statusRows, image.width(), image.height() - statusRows);
    };
    const int mainRow = firstDifferentRow(belowStatus(mainBefore), belowStatus(frame(main, false)));
    QVERIFY2(mainRow < 0, qPrintable(QStringLiteral("main view: row %1 differs").arg(mainRow + statusRows)));
    const int presenterRow
        = firstDifferentRow(belowStatus(presenterBefore), belowStatus(frame(presenter, false)));
    QVERIFY2(presenterRow < 0,
             qPrintable(QStringLiteral("presenter's view: row %1 differs").arg(presenterRow + statusRows)));
}

void TestMotion::cacheIsBounded()
{
    RVView *main = shownView(1000, 700);
    RVView *presenter = mirroredView(main, 1000, 700);
    main->setRichText(richText(2000));
    RVStripCache &cache = main->prompterScene()->stripCache();
    const int before = cache.renderCount();
    for (double y = 0; y < 60000; y += 700) {
        main->setPosition(y);
        frame(main, true);
        frame(presenter, true);
        QVERIFY(cache.bytes() <= cache.budget());
    }
    QVERIFY(cache.renderCount() > before);
    // A frame costs the strips in sight, never the script: a few strips per view.
    const int drawn = cache.renderCount();
    main->setPosition(30000);
    frame(main, true);
    QVERIFY(cache.renderCount() - drawn <= 700 / RVStripCache::stripHeight + 2);
    const int again = cache.renderCount();
    frame(main, true);
    QCOMPARE(cache.renderCount(), again); // the same place again draws nothing new
}

// Strips are drawn ahead of the reading place, in the way the text travels, between frames:
// the frame that reaches them finds them ready.
void TestMotion::stripsAheadAreReady()
{
    RVView *main = shownView(1000, 700);
    RVView *presenter = mirroredView(main, 1000, 700);
    main->setRichText(richText(600));
    RVStripCache &cache = main->prompterScene()->stripCache();
    const int strip = RVStripCache::stripHeight;

    for (const int travel : { strip, -strip }) {
        const double start = (travel > 0 ? 20 : 60) * strip;
        // Two frames a little apart show the way the text goes.
        for (const double y : { start, start + travel / 16.0 }) {
            main->setPosition(y);
            frame(main, true);
            frame(presenter, true);
        }
        QTRY_VERIFY(!main->stripsPending() && !presenter->stripsPending());
        int ready = cache.renderCount();
        for (int step = 1; step <= 2; ++step) {
            main->setPosition(start + travel / 16.0 + step * travel);
            frame(main, true);
            frame(presenter, true);
            QVERIFY2(cache.renderCount() == ready,
                     qPrintable(QStringLiteral("travel %1, step %2: %3 strips drawn in the frame")
                                    .arg(travel)
                                    .arg(step)
                                    .arg(cache.renderCount() - ready)));
            QTRY_VERIFY(!main->stripsPending() && !presenter->stripsPending());
            // The next ones, drawn between frames.
            QVERIFY2(cache.renderCount() > ready,
                     qPrintable(QStringLiteral("travel %1, step %2").arg(travel).arg(step)));
            ready = cache.renderCount();
        }
    }
}

// --- the viewport --------------------------------------------------------------------------

void TestMotion::viewportChoice()
{
    const QString renderer = RVViewportChoice::glRenderer();
    QVERIFY2(RVViewportChoice::isSoftwareRenderer(renderer), qPrintable(renderer));

    // The program asks in a child process, so the renderer's memory is not kept.
    QProcess probe;
    probe.start(QStringLiteral(ROLVANE_PROGRAM), { RVViewportChoice::probeOption });
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), renderer);

    // Software OpenGL: the raster viewport.
    {
        RVView view;
        QVERIFY(!view.usesOpenGL());
        QVERIFY(!qobject_cast<QOpenGLWidget *>(view.viewport()));
    }
    // Forced either way.
    RVViewportChoice::setPreference(RVViewportChoice::Kind::OpenGL);
    {
        RVView view;
        auto *gl = qobject_cast<QOpenGLWidget *>(view.viewport());
        QVERIFY(gl);
        QCOMPARE(gl->format().samples(), 4);
    }
    RVViewportChoice::setPreference(RVViewportChoice::Kind::Raster);
    {
        RVView view;
        QVERIFY(!view.usesOpenGL());
    }

    // The config key.
    const QString path = m_dir.filePath(QStringLiteral("viewport.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue(RVViewportChoice::configKey, QStringLiteral("opengl"));
    }
    RVViewportChoice::setPreference(RVViewportChoice::Kind::Auto);
    RVViewportChoice::applyConfig(path);
    QCOMPARE(RVViewportChoice::preference(), RVViewportChoice::Kind::OpenGL);
    {
        RVView view;
        QVERIFY(view.usesOpenGL());
    }
    // The command line goes over it.
    QStringList arguments { QStringLiteral("rolvane"), QStringLiteral("--viewport=raster") };
    QVERIFY(RVViewportChoice::takeOption(arguments));
    QCOMPARE(RVViewportChoice::current(), RVViewportChoice::Kind::Raster);
}

QTEST_MAIN(TestMotion)
#include "tst_motion.moc"
