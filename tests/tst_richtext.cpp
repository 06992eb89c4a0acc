/*
 * Checks how a script with role markers is split into coloured segments and turned into HTML,
 * comparing the results with literal strings, a golden file and a slow reference splitter. The
 * tests set up the shared StyleConfig instance, give a script to a ScriptDocument and compare its
 * rich text or its segments. Because that style object outlives a test, init puts it back to known
 * values before the next test or data row runs. The expected HTML is pieced together from the
 * constants and the span helper below, which rely on those same values.
 */
#include "scriptdocument.h"
#include "styleconfig.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

using namespace Qt::StringLiterals;

// Role markers and the rich text built from a script.
class TestRichText : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds this slot by its name and runs it before each test function, and again before
    // each data row, so a test may change the style without restoring it.
    void init();

    void workedExample();
    void spans_data();
    void spans();
    void paragraphHead_data();
    void paragraphHead();
    void emptyKeyIsNoMarker();
    void surplusPiecesKept();
    void sameSegmentsAsRepeatedPasses_data();
    void sameSegmentsAsRepeatedPasses();
    void textRoundTrip();
};

namespace {
// Must agree with resetStyle: black gives #000000, alignment 1 gives left, and the font, 72pt and
// 100% are copied from there. Changing a value in one place only breaks the tests that compare the
// whole output.
const QString head = QStringLiteral(
    u"<html><body bgcolor=\"#000000\"><p align = \"left\" style=\"text-indent: 2em;font-family:宋体; "
    u"font-size:72pt; line-height:100%;\">&nbsp;&nbsp;");
const QString tail = QStringLiteral("</p></body></html>");
const QString white = QStringLiteral("rgb(255, 255, 255)");

QString span(const QString &color, const QString &text)
{
    // Only the opening tag goes through arg(); the text is appended afterwards, so a percent
    // sequence in it is not taken for a placeholder.
    return QStringLiteral("<span style=\"color:%1;\">").arg(color) + text + QStringLiteral("</span>");
}

void resetStyle()
{
    StyleConfig *style = StyleConfig::instance();
    style->backgroundColor = Qt::black;
    style->lineHeight = 100;
    style->fontFamily = QStringLiteral(u"宋体");
    style->fontSize = 72;
    style->alignment = 1;
    // Clearing first matters because tests add, remove and replace keys; inserting alone would
    // leave foreign keys in the map.
    style->roleColors.clear();
    for (const char *role : { "[roler_A]", "[roler_B]", "[roler_C]", "[roler_D]", "[roler_E]" })
        style->roleColors.insert(QString::fromLatin1(role), QColor(Qt::white));
}

// The marker search written as the passes it is defined by: earliest key (ties to the smaller
// key), remove it, search the whole work text again. Slow, but the definition.
QList<RoleSegment> referenceSplit(const QString &script, const QMap<QString, QColor> &roles)
{
    // The map must hold at least one key, since first() is read below, and no empty key: that
    // would match at 0 and remove nothing, so the loop would never end.
    QList<RoleSegment> segments;
    QString work = script;
    bool startsWithMarker = false;
    for (;;) {
        qsizetype best = -1;
        QString bestKey;
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            const qsizetype at = work.indexOf(it.key());
            // QMap iterates in ascending key order, so the strict comparison leaves a tie with the
            // smaller key.
            if (at >= 0 && (best < 0 || at < best)) {
                best = at;
                bestKey = it.key();
            }
        }
        if (best < 0)
            break;
        // A match at 0 counts in whichever pass it occurs. In "[roler_[roler_C]B]x", removing the
        // inner marker leaves "[roler_B]x", whose marker is then at 0, so no default segment is
        // added.
        if (best == 0)
            startsWithMarker = true;
        segments.append(RoleSegment { QString(), roles.value(bestKey) });
        work.remove(best, bestKey.size());
    }
    // Text ahead of the first marker takes the colour of the smallest key: "Hi[roler_B]" gives a
    // default segment and then one for [roler_B].
    if (!startsWithMarker)
        segments.prepend(RoleSegment { QString(), roles.first() });
    // Texts are cut from the untouched script, not from the work text, so markers that only arise
    // from a join add a segment but no piece.
    QString marked = script;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        marked.replace(it.key(), QStringLiteral("[roler_split]"));
    const QStringList pieces = marked.split(QStringLiteral("[roler_split]"));
    // A script that starts with a marker yields an empty first piece, which belongs to no segment:
    // "[roler_B]Hi" splits into "" and "Hi", and "Hi" goes to segment 0. Pieces beyond the last
    // segment are dropped here, and segments without a piece keep empty text.
    const qsizetype first = pieces.first().isEmpty() ? 1 : 0;
    for (qsizetype i = first; i < pieces.size() && i - first < segments.size(); ++i)
        segments[i - first].text = pieces.at(i);
    return segments;
}
} // namespace

void TestRichText::init()
{
    resetStyle();
}

void TestRichText::workedExample()
{
    StyleConfig::instance()->roleColors[QStringLiteral("[roler_B]")] = QColor(255, 0, 0);
    ScriptDocument document;
    document.setText(QStringLiteral("Good evening.\n[roler_B]Welcome!\n[roler_A]Thank you."));

    QFile golden(QStringLiteral(ROLVANE_TEST_DATA "/richtext/worked-example.html"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // Trimming lets the golden file end with a newline.
    const QString expected = QString::fromUtf8(golden.readAll()).trimmed();
    QCOMPARE(document.buildRichText(), expected);
    QCOMPARE(document.segments().size(), 3);
    // Long scripts are built the same way, letting each segment go once it is written out.
    QCOMPARE(document.takeRichText(RichTextStyle::current()), expected);
    QVERIFY(document.segments().isEmpty());
}

void TestRichText::spans_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("body");
    const QString red = QStringLiteral("rgb(255, 0, 0)");
    const QString green = QStringLiteral("rgb(0, 255, 0)");
    const QString br = QStringLiteral("<br>&nbsp;&nbsp;");

    QTest::addRow("empty script") << "" << span(white, QString());
    QTest::addRow("no markers") << u"one\ntwo"_s << span(white, u"one"_s + br + u"two"_s);
    QTest::addRow("starts with a marker")
        << u"[roler_B]Hi\n[roler_C]"_s << span(red, u"Hi"_s + br) + span(green, u""_s);
    QTest::addRow("marker at the end") << u"Hi[roler_B]"_s << span(white, u"Hi"_s) + span(red, u""_s);
    QTest::addRow("two markers in a row")
        << u"[roler_B][roler_C]x"_s << span(red, u""_s) + span(green, u"x"_s);
    QTest::addRow("marker mid-line") << u"ab[roler_B]cd"_s << span(white, u"ab"_s) + span(red, u"cd"_s);
    QTest::addRow("unknown markers stay")
        << u"[roler_F] [ROLER_A] [roler_A"_s << span(white, u"[roler_F] [ROLER_A] [roler_A"_s);
    QTest::addRow("empty line") << u"a\n\nb"_s << span(white, u"a"_s + br + br + u"b"_s);
    // Only the line feed becomes a break; the carriage return stays in the text before it.
    QTest::addRow("crlf kept") << u"a\r\nb"_s << span(white, u"a\r"_s + br + u"b"_s);
    QTest::addRow("markup passes unescaped")
        << u"a <b>bold</b> & \"q\""_s << span(white, u"a <b>bold</b> & \"q\""_s);
    // The colours come from the order of removal, green then red, while the texts come from
    // cutting the original script at [roler_C], so "B]x" is shown although it helped form a
    // marker.
    QTest::addRow("marker formed by a join")
        << u"[roler_[roler_C]B]x"_s << span(green, u"[roler_"_s) + span(red, u"B]x"_s);
}

void TestRichText::spans()
{
    QFETCH(QString, script);
    QFETCH(QString, body);
    StyleConfig::instance()->roleColors[QStringLiteral("[roler_B]")] = QColor(255, 0, 0);
    StyleConfig::instance()->roleColors[QStringLiteral("[roler_C]")] = QColor(0, 255, 0);
    ScriptDocument document;
    document.setText(script);
    QCOMPARE(document.buildRichText(), head + body + tail);
}

void TestRichText::paragraphHead_data()
{
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QString>("word");
    QTest::addRow("1 left") << 1 << "left";
    QTest::addRow("2 right") << 2 << "right";
    QTest::addRow("4 centre") << 4 << "center";
    QTest::addRow("0 centre") << 0 << "center";
    QTest::addRow("3 centre") << 3 << "center";
}

void TestRichText::paragraphHead()
{
    QFETCH(int, alignment);
    QFETCH(QString, word);
    StyleConfig *style = StyleConfig::instance();
    style->alignment = alignment;
    style->fontFamily = QStringLiteral("Noto Sans");
    style->fontSize = 40;
    style->lineHeight = 150;
    // The 10 must come out as two hex digits, 0a.
    style->backgroundColor = QColor(255, 0, 10);
    ScriptDocument document;
    const QString expected = QStringLiteral("<html><body bgcolor=\"#ff000a\"><p align = \"%1\" "
                                            "style=\"text-indent: 2em;font-family:Noto Sans; "
                                            "font-size:40pt; line-height:150%;\">&nbsp;&nbsp;")
                                 .arg(word);
    QVERIFY2(document.buildRichText().startsWith(expected), qPrintable(document.buildRichText()));
}

void TestRichText::emptyKeyIsNoMarker()
{
    // A role whose marker text was cleared in the settings must not stop the build.
    StyleConfig *style = StyleConfig::instance();
    style->roleColors.remove(QStringLiteral("[roler_A]"));
    // The empty key sorts first, yet the text before the marker is expected in red, the colour of
    // the smallest non-empty key once [roler_A] is gone.
    style->roleColors.insert(QString(), QColor(1, 2, 3));
    style->roleColors[QStringLiteral("[roler_B]")] = QColor(255, 0, 0);
    ScriptDocument document;
    document.setText(QStringLiteral("a[roler_B]b"));
    QCOMPARE(document.buildRichText(),
             head + span(QStringLiteral("rgb(255, 0, 0)"), u"a"_s)
                 + span(QStringLiteral("rgb(255, 0, 0)"), u"b"_s) + tail);
}

void TestRichText::surplusPiecesKept()
{
    // The separator text inside a script makes more pieces than segments; its text stays shown.
    ScriptDocument document;
    document.setText(QStringLiteral("one[roler_split]two[roler_split]three"));
    QCOMPARE(document.buildRichText(), head + span(white, u"onetwothree"_s) + tail);
    QCOMPARE(document.segments().size(), 1);
}

void TestRichText::sameSegmentsAsRepeatedPasses_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addRow("default keys") << QStringList { u"[roler_A]"_s, u"[roler_B]"_s, u"[roler_C]"_s,
                                                   u"[roler_D]"_s, u"[roler_E]"_s };
    // In "ba" both "b" and "ba" match at 0 and the smaller key "b" wins; in "aab" the key "aab" at
    // 0 beats "ab" at 1.
    QTest::addRow("overlapping keys") << QStringList { u"ab"_s, u"ba"_s, u"aab"_s, u"b"_s };
    QTest::addRow("key inside key") << QStringList { u"[x]"_s, u"[[x]]"_s, u"x"_s };
}

void TestRichText::sameSegmentsAsRepeatedPasses()
{
    QFETCH(QStringList, keys);
    StyleConfig *style = StyleConfig::instance();
    style->roleColors.clear();
    // A different colour per key lets the colour comparison reveal which key was matched.
    for (int i = 0; i < keys.size(); ++i)
        style->roleColors.insert(keys.at(i), QColor(i * 40, 255 - i * 40, i * 10));

    // Random scripts built from key fragments, so removals often join text into new keys.
    QRandomGenerator random(1234);
    QStringList fragments = keys;
    for (const QString &key : keys) {
        fragments << key.left(key.size() / 2) << key.mid(key.size() / 2);
    }
    fragments << u"\n"_s << u"text "_s << u"["_s << u"]"_s << u"[roler_split]"_s;
    for (int round = 0; round < 400; ++round) {
        QString script;
        const int parts = random.bounded(1, 30);
        for (int p = 0; p < parts; ++p)
            script += fragments.at(random.bounded(int(fragments.size())));
        const QList<RoleSegment> expected = referenceSplit(script, style->roleColors);
        ScriptDocument document;
        document.splitRoles(script);
        const QList<RoleSegment> &actual = document.segments();
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(actual.at(i).color, expected.at(i).color);
            // Surplus pieces are appended to the last segment; every other text matches.
            if (i + 1 < expected.size())
                QCOMPARE(actual.at(i).text, expected.at(i).text);
            else
                QVERIFY(actual.at(i).text.startsWith(expected.at(i).text));
        }
    }
}

void TestRichText::textRoundTrip()
{
    ScriptDocument document;
    QCOMPARE(document.text(), QString());
    document.setText(QStringLiteral("[roler_A]x"));
    QCOMPARE(document.text(), QStringLiteral("[roler_A]x"));
    // Building must leave the stored script alone, markers included.
    document.buildRichText();
    QCOMPARE(document.text(), QStringLiteral("[roler_A]x"));
}

// Creates no GUI application, so the test runs without a display. The moc file is included after
// it because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRichText)
#include "tst_richtext.moc"
