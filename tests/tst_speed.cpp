// The speed ladder and its scroll speeds, the counter rule that keeps the window's counter and
// the view's ladder in step, and the viewport choice: plain arithmetic, no application.

#include "rvspeed.h"
#include "rvviewportchoice.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include <cmath>

// Tests two separate units. For the speed, the counter's sign gives the direction and its absolute
// value the ladder level, from 10 to 121 with the start at 30. Up to level 60 each level takes 1
// ms off the interval, from 50 down to 0; from 61 on each adds 0.1 to the step. The remaining
// tests cover how a viewport preference is parsed, taken from the command line and resolved
// against the OpenGL renderer's name.
class TestSpeed : public QObject
{
    Q_OBJECT

private slots:
    void levelSpeeds_data();
    void levelSpeeds();
    void everyPressChangesTheSpeed();
    void ladderUnchanged();
    void counterRule_data();
    void counterRule();
    void helpTable();
    void softwareRenderer_data();
    void softwareRenderer();
    void viewportOption_data();
    void viewportOption();
};

// Each row walks the ladder from the start level with the counter rule, as the keys do.
void TestSpeed::levelSpeeds_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<double>("pixelsPerSecond");

    QTest::addRow("slowest: 1 px / 50 ms") << 10 << 20.0;
    QTest::addRow("start: 1 px / 30 ms") << 30 << 1000.0 / 30;
    QTest::addRow("last timed level: 1 px / 17 ms") << 43 << 1000.0 / 17;
    // From level 43 to 121 the speed rises in 78 equal parts from 58.8 to 426 px/s, about 4.71
    // px/s a level, instead of following step / interval.
    const double perLevel = (426.0 - 1000.0 / 17) / (121 - 43);
    QTest::addRow("16 ms grows evenly") << 44 << 1000.0 / 17 + perLevel;
    // At interval 0 step / interval has no value, so the speed must come from the even growth: 17
    // levels above 43 give about 138.9 px/s.
    QTest::addRow("interval 0 at step 1.0") << 60 << 1000.0 / 17 + 17 * perLevel;
    QTest::addRow("step 1.1") << 61 << 1000.0 / 17 + 18 * perLevel;
    QTest::addRow("top: 7.1 px a frame at 60 Hz") << 121 << 426.0;
}

void TestSpeed::levelSpeeds()
{
    QFETCH(int, counter);
    QFETCH(double, pixelsPerSecond);

    RVSpeed speed;
    int c = RVSpeed::startCounter;
    // The longest walk, from 30 to 121, takes 91 presses. The guard of 200 ends the loop if a
    // press is refused on the way, and the comparison below then reports it.
    for (int guard = 0; c != counter && guard < 200; ++guard)
        c = speed.stepCounter(c, c < counter ? 1 : -1);
    QCOMPARE(c, counter);
    QCOMPARE(speed.level(), counter);
    QVERIFY2(std::abs(speed.pixelsPerSecond() - pixelsPerSecond) < 1e-9,
             qPrintable(QString::number(speed.pixelsPerSecond(), 'g', 12)));
    // The static function has to give the same speed for a level as an object that was walked
    // there, since callers may use either.
    QCOMPARE(RVSpeed::pixelsPerSecondAt(counter), speed.pixelsPerSecond());
    // Backward runs at the same speed.
    RVSpeed backward = speed;
    // Direction 1 is backward. The speed is an amount without a sign, so the direction must not
    // change it.
    backward.direction = 1;
    QCOMPARE(backward.pixelsPerSecond(), speed.pixelsPerSecond());
}

void TestSpeed::everyPressChangesTheSpeed()
{
    RVSpeed speed;
    int counter = RVSpeed::startCounter;
    // Going down to the slowest level first lets the loop below pass through the whole ladder.
    while (counter > RVSpeed::slowestCounter)
        counter = speed.stepCounter(counter, -1);
    double previous = speed.pixelsPerSecond();
    QCOMPARE(previous, 20.0);
    for (int level = RVSpeed::slowestCounter + 1; level <= RVSpeed::fastestCounter; ++level) {
        counter = speed.stepCounter(counter, 1);
        QCOMPARE(counter, level);
        const double now = speed.pixelsPerSecond();
        // The rise must be strict: two neighbouring levels with equal speed would make a key press
        // without effect.
        QVERIFY2(now > previous,
                 qPrintable(QStringLiteral("level %1: %2 after %3").arg(level).arg(now).arg(previous)));
        // Levels of 17 ms and more keep exactly step / interval.
        if (speed.interval >= 17)
            QCOMPARE(now, speed.step * 1000.0 / speed.interval);
        previous = now;
    }
    QVERIFY(std::abs(previous - 426.0) < 1e-9);
    // A refused press changes nothing.
    QCOMPARE(speed.stepCounter(counter, 1), RVSpeed::fastestCounter);
    QCOMPARE(speed.pixelsPerSecond(), previous);
}

// The ladder itself is the one it always was: intervals, the 0.1 steps and the limits.
void TestSpeed::ladderUnchanged()
{
    RVSpeed speed;
    QCOMPARE(speed.interval, 30);
    QCOMPARE(speed.step, 1.0);
    int slower = 0;
    // The count limit keeps the loop finite should the ladder never report its end.
    while (speed.canSpeedDown() && slower < 1000) {
        QVERIFY(speed.speedDown());
        ++slower;
    }
    // 20 presses lengthen the interval from 30 to 50 ms.
    QCOMPARE(slower, 20);
    QCOMPARE(speed.interval, 50);

    int faster = 0;
    while (speed.canSpeedUp() && faster < 1000) {
        // speedUp returns true when it shortened the interval and false when it raised the step.
        // The step is read after the call: the first press beyond interval 0 makes it 1.1, which
        // goes with false.
        const bool intervalMoved = speed.speedUp();
        QCOMPARE(intervalMoved, speed.step == 1.0);
        ++faster;
    }
    // 50 presses bring the interval from 50 to 0, and 61 more raise the step from 1.0 to about
    // 7.1.
    QCOMPARE(faster, 50 + 61);
    QCOMPARE(speed.interval, 0);
    // 60 additions of 0.1 stay below 7.0, so a 61st is allowed.
    double expected = 1.0;
    // Adding 0.1 over and over collects the same rounding error as the ladder does.
    for (int i = 0; i < 61; ++i)
        expected += 0.1;
    QCOMPARE(speed.step, expected);
    QVERIFY(!speed.canSpeedUp());
}

void TestSpeed::counterRule_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("newCounter");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("direction");

    QTest::addRow("up from 30 is faster forward") << 30 << 1 << 31 << 29 << 0;
    QTest::addRow("down from 30 is slower forward") << 30 << -1 << 29 << 31 << 0;
    // Backward the sign turns the meaning round: -40 + 1 is -39, a lower level, so the interval
    // grows from 20 to 21 ms.
    QTest::addRow("up from -40 is slower backward") << -40 << 1 << -39 << 21 << 1;
    QTest::addRow("down from -40 is faster backward") << -40 << -1 << -41 << 19 << 1;
    // A refusal at 10 and at -10 keeps the counter out of the gap between them, where no level
    // exists; stepping therefore never changes the direction.
    QTest::addRow("down at 10 refused") << 10 << -1 << 10 << 50 << 0;
    QTest::addRow("up at -10 refused") << -10 << 1 << -10 << 50 << 1;
}

void TestSpeed::counterRule()
{
    QFETCH(int, counter);
    QFETCH(int, delta);
    QFETCH(int, newCounter);
    QFETCH(int, interval);
    QFETCH(int, direction);

    // The ladder at the counter's level, reached as the keys reach it.
    RVSpeed speed;
    int c = RVSpeed::startCounter;
    // The walk uses positive counters even for a backward row: for -40 it makes ten presses up
    // from 30, then the direction is set by hand and c takes the signed value.
    while (c != std::abs(counter))
        c = speed.stepCounter(c, c < std::abs(counter) ? 1 : -1);
    if (counter < 0)
        speed.direction = 1;
    c = counter;

    bool intervalChanged = false;
    c = speed.stepCounter(c, delta, &intervalChanged);
    QCOMPARE(c, newCounter);
    QCOMPARE(speed.interval, interval);
    QCOMPARE(speed.direction, direction);
    // The flag must stay false on a refused press. Comparing it with the counter's change works
    // because the rows all stay at level 60 or below, where an accepted press moves the interval;
    // higher up it moves the step.
    QCOMPARE(intervalChanged, newCounter != counter);
    QCOMPARE(speed.level(), std::abs(newCounter));
}

// The help's table of speeds is the program's.
void TestSpeed::helpTable()
{
    // ROLVANE_TEST_DATA is a string literal supplied by the build, joined with the relative path
    // at compile time.
    QFile help(QStringLiteral(ROLVANE_TEST_DATA "/../../doc/help.html"));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(help.readAll());
    // The four captures are level, interval, step and speed. The pattern is tied to the exact
    // markup of the table cells, so a change of layout in the help has to be followed here.
    const QRegularExpression cell(
        QStringLiteral("<td>(\\d+)</td><td>(\\d+) ms, ([0-9.]+) px</td><td>([0-9.]+)</td>"));
    QList<int> levels;
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        levels.append(m.captured(1).toInt());
    }
    std::sort(levels.begin(), levels.end());
    // 121 - 10 + 1 makes 112 rows. This count also catches a pattern that matches nothing, in
    // which case the loop below would check nothing and pass.
    QCOMPARE(levels.size(), RVSpeed::fastestCounter - RVSpeed::slowestCounter + 1);
    for (auto it = cell.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int level = m.captured(1).toInt();
        RVSpeed at;
        int c = RVSpeed::startCounter;
        while (c != level)
            c = at.stepCounter(c, c < level ? 1 : -1);
        QCOMPARE(m.captured(2).toInt(), at.interval);
        // Half a unit of the first decimal is the most that rounding a step to one decimal can
        // change.
        QVERIFY(std::abs(m.captured(3).toDouble() - at.step) < 0.05);
        // Rounding to two decimals shifts a speed by at most 0.005; the bound leaves a little room
        // above that for floating-point error.
        QVERIFY2(std::abs(m.captured(4).toDouble() - at.pixelsPerSecond()) < 0.006,
                 qPrintable(m.captured(0)));
    }
}

void TestSpeed::softwareRenderer_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<QString>("chosen");

    // The name comes with version details behind it, so the choice cannot rest on comparing the
    // whole string with "llvmpipe".
    const QString llvmpipe = QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)");
    const QString hardware = QStringLiteral("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
    QTest::addRow("llvmpipe gets raster") << llvmpipe << "auto"
                                          << "raster";
    QTest::addRow("softpipe gets raster") << QStringLiteral("softpipe") << "auto"
                                          << "raster";
    QTest::addRow("swrast gets raster") << QStringLiteral("Software Rasterizer") << "auto"
                                        << "raster";
    // An empty renderer name stands for OpenGL being unavailable.
    QTest::addRow("no OpenGL gets raster") << QString() << "auto"
                                           << "raster";
    QTest::addRow("hardware keeps OpenGL") << hardware << "auto"
                                           << "opengl";
    // A preference other than auto wins over what the renderer suggests, in both directions.
    QTest::addRow("forced OpenGL on llvmpipe") << llvmpipe << "opengl"
                                               << "opengl";
    QTest::addRow("forced raster on hardware") << hardware << "raster"
                                               << "raster";
}

void TestSpeed::softwareRenderer()
{
    QFETCH(QString, renderer);
    QFETCH(QString, preference);
    QFETCH(QString, chosen);
    bool ok = false;
    // The preference goes from text to Kind, through resolve with the renderer's name, and back to
    // text; ok has to be true because each row uses a known preference.
    const RVViewportChoice::Kind kind = RVViewportChoice::parse(preference, &ok);
    QVERIFY(ok);
    QCOMPARE(RVViewportChoice::name(RVViewportChoice::resolve(kind, renderer)), chosen);
}

void TestSpeed::viewportOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("preference");
    QTest::addColumn<bool>("good");

    const QString program = QStringLiteral("rolvane");
    const QString file = QStringLiteral("script.txt");
    QTest::addRow("none") << QStringList { program, file } << QStringList { program, file } << "auto" << true;
    QTest::addRow("equals form") << QStringList { program, QStringLiteral("--viewport=raster"), file }
                                 << QStringList { program, file } << "raster" << true;
    // In this form two arguments must go, the option and its value; the value is accepted in any
    // letter case and reported in lower case.
    QTest::addRow("separate value") << QStringList { program, file, QStringLiteral("--viewport"),
                                                     QStringLiteral("OpenGL") }
                                    << QStringList { program, file } << "opengl" << true;
    // The option is taken out of the list even when its value is unknown; just the return value
    // tells of the mistake.
    QTest::addRow("unknown value keeps the preference")
        << QStringList { program, QStringLiteral("--viewport=vulkan") } << QStringList { program } << "auto"
        << false;
}

void TestSpeed::viewportOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, left);
    QFETCH(QString, preference);
    QFETCH(bool, good);

    // The preference is shared by the whole process. It is set before the call because the rows
    // without a usable value expect auto, which an earlier row's raster or opengl would spoil.
    RVViewportChoice::setPreference(RVViewportChoice::Kind::Auto);
    // takeOption edits the list in place, so arguments holds what is left from here on.
    QCOMPARE(RVViewportChoice::takeOption(arguments), good);
    QCOMPARE(arguments, left);
    QCOMPARE(RVViewportChoice::name(RVViewportChoice::preference()), preference);
    RVViewportChoice::setPreference(RVViewportChoice::Kind::Auto);
}

QTEST_APPLESS_MAIN(TestSpeed)
#include "tst_speed.moc"
