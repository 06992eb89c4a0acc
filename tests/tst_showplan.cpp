/*
 * Checks the show-control functions against tables: each _data function fills rows of inputs and
 * expected results, and the test of the same name fetches one row at a time and compares. The
 * pacing loop differs, as it judges only the outcome: it feeds paceStep with speeds from RVSpeed's
 * ladder, applies the returned step and advances a simulated clock until the end is reached. Time
 * is just a number here, so the results do not depend on how fast the machine runs.
 */
#include "rvshowplan.h"
#include "rvspeed.h"

#include <QtTest>

using namespace RVShowPlan;

// Show-control arithmetic: reading units, clock texts, the ladder's speeds, the pacing rule
// and the markers' places.
class TestShowPlan : public QObject
{
    Q_OBJECT

private slots:
    void readingUnits_data();
    void readingUnits();
    void clockTexts_data();
    void clockTexts();
    void pacingReachesTheTarget_data();
    void pacingReachesTheTarget();
    void pacingRule_data();
    void pacingRule();
    void markers_data();
    void markers();
};

void TestShowPlan::readingUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");
    QTest::addColumn<int>("characters");
    QTest::addColumn<bool>("byCharacters");

    QTest::addRow("english") << QStringLiteral("Good evening, and welcome!") << 4 << 0 << false;
    // An apostrophe or hyphen inside a word does not split it, and a hyphen standing alone is no
    // word: Don't, stop, the, well-known, show, now make 6.
    QTest::addRow("apostrophe and hyphen")
        << QStringLiteral("Don't stop the well-known show - now") << 6 << 0 << false;
    // U+2028 and the no-break space both separate words, and runs of them add no empty words.
    QTest::addRow("line separators and nbsp")
        << QStringLiteral("\u00a0\u00a0one\u2028\u00a0\u00a0two three") << 3 << 0 << false;
    // Han characters count one by one and punctuation counts for nothing: 3 before the comma and 4
    // after it make 7.
    QTest::addRow("chinese by characters") << QStringLiteral("大家好，欢迎收看。") << 0 << 7 << true;
    QTest::addRow("japanese kana and kanji") << QStringLiteral("こんばんは、皆さん。") << 0 << 8 << true;
    // Both kinds are counted side by side: 2026 and Rolvane are the 2 words, and the 3 Han
    // characters outnumber them, so the text is measured by characters.
    QTest::addRow("mixed, numbers") << QStringLiteral("2026年 Rolvane 发布") << 2 << 3 << true;
    // Each of these two characters takes two UTF-16 units in a QString, so counting QChars would
    // give 4 instead of 2.
    QTest::addRow("surrogate han") << QStringLiteral("𠀀𠀁 ok") << 1 << 2 << true;
    QTest::addRow("empty") << QString() << 0 << 0 << false;
}

void TestShowPlan::readingUnits()
{
    QFETCH(QString, text);
    QFETCH(int, words);
    QFETCH(int, characters);
    QFETCH(bool, byCharacters);
    const ReadingUnits units = countReadingUnits(text);
    QCOMPARE(units.words, words);
    QCOMPARE(units.characters, characters);
    QCOMPARE(units.byCharacters(), byCharacters);
    QCOMPARE(units.total(), words + characters);
}

void TestShowPlan::clockTexts_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::addRow("zero") << 0.0 << QStringLiteral("0:00");
    // Rounding has to come before the split into minutes and seconds: 59.6 becomes 60 and then
    // 1:00, where the other order would give 0:60.
    QTest::addRow("rounds") << 59.6 << QStringLiteral("1:00");
    QTest::addRow("minutes") << 125.0 << QStringLiteral("2:05");
    // There is no hour field; the minutes run on, as 3725 = 62 * 60 + 5.
    QTest::addRow("past an hour") << 3725.0 << QStringLiteral("62:05");
    QTest::addRow("negative") << -7.0 << QStringLiteral("-0:07");
    // The sign follows the rounded value, so -0.2 shows no minus.
    QTest::addRow("negative rounding to zero") << -0.2 << QStringLiteral("0:00");
}

void TestShowPlan::clockTexts()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(clockText(seconds), text);
}

void TestShowPlan::pacingReachesTheTarget_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<double>("target");
    QTest::addColumn<int>("startLevel");
    // 6000 px in 60 s needs 100 px/s, while level 30 gives about 33.3, so the loop has to climb.
    QTest::addRow("60 s, needs faster") << 6000.0 << 60.0 << 30;
    // 16000 px in 600 s needs about 26.7 px/s, and level 40 starts at 50.
    QTest::addRow("600 s, needs slower") << 16000.0 << 600.0 << 40;
    // The needed 34.2 px/s lies between level 30 (33.3) and level 31 (34.5), so no single level is
    // exact.
    QTest::addRow("between two slow levels") << 2050.0 << 60.0 << 30;
    QTest::addRow("fast levels") << 20000.0 << 60.0 << 60;
}

// The rule in a closed loop with a simulated clock: the end lands within 2 % of the target.
void TestShowPlan::pacingReachesTheTarget()
{
    QFETCH(double, distance);
    QFETCH(double, target);
    QFETCH(int, startLevel);

    auto speedOf = [](int level) { return RVSpeed::pixelsPerSecondAt(level); };
    int level = startLevel;
    double position = 0;
    double t = 0;
    const double frame = 1.0 / 60;
    double nextDecision = 0;
    // The bound of three times the target ends the loop if the rule never brings the text to its
    // end; the check below then fails instead of the test hanging.
    while (position < distance && t < target * 3) {
        if (t >= nextDecision) {
            // A speed of 0 tells paceStep that there is no level on that side; the ladder runs
            // from 10 to 121.
            const double faster = level < 121 ? speedOf(level + 1) : 0;
            const double slower = level > 10 ? speedOf(level - 1) : 0;
            level += paceStep(distance - position, target - t, speedOf(level), faster, slower);
            // Advancing from the planned time and not from t keeps ten decisions a second on
            // average, whatever the frame length.
            nextDecision += 0.1;
        }
        // Clamping makes the last frame land exactly on the distance, which ends the loop.
        position = std::min(distance, position + speedOf(level) * frame);
        t += frame;
    }
    QVERIFY2(qAbs(t - target) <= 0.02 * target, qPrintable(QStringLiteral("ended at %1 s").arg(t)));
}

void TestShowPlan::pacingRule_data()
{
    QTest::addColumn<double>("remaining");
    QTest::addColumn<double>("toTarget");
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("faster");
    QTest::addColumn<double>("slower");
    QTest::addColumn<int>("step");
    // 1000 px in 10 s needs 100 px/s, well above 50, yet the answer is a single level up.
    QTest::addRow("behind: faster") << 1000.0 << 10.0 << 50.0 << 60.0 << 40.0 << 1;
    QTest::addRow("ahead: slower") << 1000.0 << 40.0 << 50.0 << 60.0 << 40.0 << -1;
    // 1000 / 19 is about 52.6 px/s, nearer to 50 than to 60, so the level stays.
    QTest::addRow("nearest level holds") << 1000.0 << 19.0 << 50.0 << 60.0 << 40.0 << 0;
    QTest::addRow("no faster level") << 1000.0 << 10.0 << 50.0 << 0.0 << 40.0 << 0;
    // With the target time already gone no speed can meet it, and the rule still asks for more
    // speed.
    QTest::addRow("past the target: faster") << 1000.0 << -1.0 << 50.0 << 60.0 << 40.0 << 1;
    // One second before the target the level holds, although 1000 px/s would be needed.
    QTest::addRow("last moment holds") << 1000.0 << 1.0 << 50.0 << 60.0 << 40.0 << 0;
    QTest::addRow("at the end") << 0.0 << 10.0 << 50.0 << 60.0 << 40.0 << 0;
}

void TestShowPlan::pacingRule()
{
    QFETCH(double, remaining);
    QFETCH(double, toTarget);
    QFETCH(double, current);
    QFETCH(double, faster);
    QFETCH(double, slower);
    QFETCH(int, step);
    QCOMPARE(paceStep(remaining, toTarget, current, faster, slower), step);
}

void TestShowPlan::markers_data()
{
    const QStringList keys
        = { QStringLiteral("[roler_A]"), QStringLiteral("[roler_B]"), QStringLiteral("[roler_C]") };
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QList<qsizetype>>("positions");
    // Positions index the script with its markers still in it: "Hi" and the line break put the
    // first at 3, then 9 characters of marker and 8 of text put the second at 20. The order is
    // that of the script, not of the keys.
    QTest::addRow("in order") << QStringLiteral("Hi\n[roler_B]Welcome\n[roler_A]Thanks") << keys
                              << QStringList { QStringLiteral("[roler_B]"), QStringLiteral("[roler_A]") }
                              << QList<qsizetype> { 3, 20 };
    QTest::addRow("at the start and back to back")
        << QStringLiteral("[roler_C][roler_A]x") << keys
        << QStringList { QStringLiteral("[roler_C]"), QStringLiteral("[roler_A]") }
        << QList<qsizetype> { 0, 9 };
    // A key that is not listed, one in other letter case and one without its closing bracket all
    // stay plain text.
    QTest::addRow("unknown markers are text")
        << QStringLiteral("[roler_F] [ROLER_A] [roler_A") << keys << QStringList() << QList<qsizetype>();
    // An empty string matches at every position, so an empty key has to be skipped for the real
    // marker at 1 to be the sole result.
    QTest::addRow("empty key is no marker")
        << QStringLiteral("a[roler_B]b") << QStringList { QString(), QStringLiteral("[roler_B]") }
        << QStringList { QStringLiteral("[roler_B]") } << QList<qsizetype> { 1 };
}

void TestShowPlan::markers()
{
    QFETCH(QString, script);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, found);
    QFETCH(QList<qsizetype>, positions);
    const QList<Marker> markers = findMarkers(script, keys);
    QStringList names;
    QList<qsizetype> places;
    // Splitting the markers into two plain lists lets QCOMPARE work without a comparison operator
    // for Marker.
    for (const Marker &marker : markers) {
        names << marker.key;
        places << marker.position;
    }
    QCOMPARE(names, found);
    QCOMPARE(places, positions);
}

QTEST_APPLESS_MAIN(TestShowPlan)
#include "tst_showplan.moc"
