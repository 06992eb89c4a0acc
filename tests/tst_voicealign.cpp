// The aligner and the script's word list, without recogniser or window: word sequences in,
// places out.
#include "rvaligner.h"
#include "rvlanguagemodel.h"
#include "rvscriptwords.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The result is empty when the sample cannot be opened. sampleWords() is then empty too and
// indexOf() finds nothing, so the check at the top of align_data() is what reports it.
QString sampleText()
{
    QFile file(QStringLiteral(ROLVANE_SOURCE_DIR "/examples/sample.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The markers are not shown, so they are not said.
    return QString::fromUtf8(file.readAll()).remove(QRegularExpression(QStringLiteral("\\[roler_[A-E]\\]")));
}

QStringList sampleWords()
{
    // Read and split once, at the first call; later calls get the same list, so an index from
    // indexOf() stays valid in every row.
    static const QStringList words = RVScriptWords::texts(RVScriptWords::split(sampleText()));
    return words;
}

// The script words from..to-1 as heard, with some replaced, dropped or added.
QStringList slice(int from, int to)
{
    return sampleWords().mid(from, to - from);
}

// Gives the index of the first place where the phrase stands in the script, or -1. The phrase must
// be written as split() gives words: lower case, no punctuation, one space between words.
int indexOf(const QString &phrase)
{
    const QStringList words = phrase.split(u' ');
    const QStringList &all = sampleWords();
    // The bound keeps every compared run at full length; a phrase longer than the script never
    // enters the loop.
    for (int i = 0; i + words.size() <= all.size(); ++i) {
        if (all.mid(i, words.size()) == words)
            return i;
    }
    return -1;
}

} // namespace

// The tests share nothing but the cached sample words. Places are word indexes: a place is the
// index of the next word to be said, so after eight words read from the start it is 8.
class TestVoiceAlign : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void numbers_data();
    void numbers();
    void align_data();
    void align();
    void growingHypothesis();
    void utterancesChain();
    void languageModel();
};

void TestVoiceAlign::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QList<int>>("positions");

    // Positions are character offsets in the original text: the comma at 12 and the space at 13
    // are skipped, so "and" starts at 14.
    QTest::addRow("punctuation and case dropped")
        << QStringLiteral("Good evening, and WELCOME.")
        << QStringList { u"good"_s, u"evening"_s, u"and"_s, u"welcome"_s } << QList<int> { 0, 5, 14, 18 };
    // The position is that of the word's first letter, after the opening quote. The curly
    // apostrophe in the last word comes out as a straight one.
    QTest::addRow("apostrophes kept inside, quotes dropped")
        << QStringLiteral("'don't' say \u2018it\u2019s\u2019")
        << QStringList { u"don't"_s, u"say"_s, u"it's"_s } << QList<int> { 1, 8, 13 };
    // "8th" loses its ending and is read as "eight". "21" begins at 8 and gives two words, both at
    // 8, so positions may repeat.
    QTest::addRow("numbers spelled, each word at the number")
        << QStringLiteral("At 8th, 21 boats")
        << QStringList { u"at"_s, u"eight"_s, u"twenty"_s, u"one"_s, u"boats"_s }
        << QList<int> { 0, 3, 8, 8, 11 };
    QTest::addRow("hyphens split") << QStringLiteral("well-known") << QStringList { u"well"_s, u"known"_s }
                                   << QList<int> { 0, 5 };
    QTest::addRow("ideographs are not English words")
        << QStringLiteral("大家好 hello 志愿者") << QStringList { u"hello"_s } << QList<int> { 4 };
    QTest::addRow("line and paragraph separators")
        << QStringLiteral("one\u2028two\u2029three") << QStringList { u"one"_s, u"two"_s, u"three"_s }
        << QList<int> { 0, 4, 8 };
}

void TestVoiceAlign::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QFETCH(QList<int>, positions);
    const QList<RVScriptWord> words = RVScriptWords::split(text);
    QCOMPARE(RVScriptWords::texts(words), expected);
    QList<int> got;
    for (const RVScriptWord &w : words)
        got << w.position;
    QCOMPARE(got, positions);
}

void TestVoiceAlign::numbers_data()
{
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("spoken");
    QTest::addRow("zero") << qint64(0) << QStringLiteral("zero");
    QTest::addRow("teen") << qint64(13) << QStringLiteral("thirteen");
    QTest::addRow("round tens") << qint64(90) << QStringLiteral("ninety");
    QTest::addRow("hundreds") << qint64(405) << QStringLiteral("four hundred five");
    QTest::addRow("thousands") << qint64(2024) << QStringLiteral("two thousand twenty four");
    QTest::addRow("millions") << qint64(3000001) << QStringLiteral("three million one");
    // One thousand million is refused with an empty list, which joins to an empty string.
    QTest::addRow("too large") << qint64(1000000000) << QString();
}

void TestVoiceAlign::numbers()
{
    QFETCH(qint64, number);
    QFETCH(QString, spoken);
    QCOMPARE(RVScriptWords::spellNumber(number).join(u' '), spoken);
}

void TestVoiceAlign::align_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("heard");
    QTest::addColumn<int>("expected");

    const int thank = indexOf(QStringLiteral("thank you anna"));
    const int before = indexOf(QStringLiteral("before we hear"));
    const int sponsors = indexOf(QStringLiteral("i would like to thank our sponsors"));
    const int guest = indexOf(QStringLiteral("our first guest"));
    const int nobody = indexOf(QStringLiteral("what i can tell you"));
    // The chain proves that all five phrases were found, as -1 would break it, and that they stand
    // in this order. The skipping rows below depend on that order.
    QVERIFY(thank > 0 && before > thank && sponsors > before && guest > sponsors && nobody > guest);

    QTest::addRow("reading word for word") << 0 << slice(0, 8) << 8;
    // Replacing words keeps their count, so the ten heard words still end at place 10.
    QStringList misheard = slice(0, 10);
    misheard[2] = QStringLiteral("the");
    misheard[6] = QStringLiteral("harbour");
    QTest::addRow("misheard words") << 0 << misheard << 10;
    QStringList missing = slice(0, 12);
    // Taken out from the back, so that each index still means the word's place in the script. Nine
    // words are left, but the last one is script word 11, hence place 12.
    missing.removeAt(9);
    missing.removeAt(4);
    missing.removeAt(2);
    QTest::addRow("missing words") << 0 << missing << 12;
    QStringList extra = slice(0, 10);
    extra.insert(3, QStringLiteral("of"));
    // Index 7 counts the word just inserted, so this one goes in before script word 6. Twelve
    // words are heard for ten of the script.
    extra.insert(7, QStringLiteral("people"));
    QTest::addRow("extra words") << 0 << extra << 10;
    QTest::addRow("heard so far: the place is just after the last word")
        << 0 << QStringList { u"good"_s, u"evening"_s, u"and"_s } << 3;
    QTest::addRow("ad-lib moves nothing")
        << before << QStringList { u"i"_s,    u"want"_s,    u"to"_s,    u"say"_s, u"how"_s, u"much"_s,
                                   u"this"_s, u"evening"_s, u"means"_s, u"to"_s,  u"me"_s }
        << before;
    QTest::addRow("ad-lib in script words far from the place moves nothing")
        << before << QStringList { u"lifeboat"_s, u"harbour"_s, u"volunteers"_s, u"coffee"_s, u"boat"_s }
        << before;
    QTest::addRow("a lone word further on does not pull the place")
        << thank << QStringList { u"radio"_s } << thank;
    const int goes = indexOf(QStringLiteral("goes to the new lifeboat"));
    // Four words match and "like" stands where the script has "lifeboat", so the place stops in
    // front of that word, at goes + 4.
    QTest::addRow("a misheard last word does not pull the place a few words on")
        << goes << QStringList { u"goes"_s, u"to"_s, u"the"_s, u"new"_s, u"like"_s } << goes + 4;
    QTest::addRow("skipping a passage within reach")
        << before << slice(sponsors, sponsors + 7) << sponsors + 7;
    QTest::addRow("skipping beyond the window: a distinctive run moves there")
        << 0 << slice(nobody, nobody + 8) << nobody + 8;
    // The six words heard all lie before the starting place and end right at it, so it must
    // neither fall back nor run on.
    QTest::addRow("re-reading a little behind") << thank + 12 << slice(thank + 6, thank + 12) << thank + 12;
    // Eight words from four before the place: the first four are repeated, the other four carry it
    // on to thank + 16.
    QTest::addRow("going back a few words and on")
        << thank + 12 << slice(thank + 8, thank + 16) << thank + 16;
    // At the end the place equals the number of words, one past the last valid index.
    QTest::addRow("the end of the script")
        << sampleWords().size() - 4 << slice(sampleWords().size() - 4, sampleWords().size())
        << int(sampleWords().size());
    QTest::addRow("only silence") << guest << QStringList {} << guest;
    // Marks in angle or square brackets count as no word, and the "(2)" of a pronunciation variant
    // is ignored, which leaves three words.
    QTest::addRow("fillers and alternative pronunciations")
        << 0 << QStringList { u"<sil>"_s, u"good"_s, u"evening(2)"_s, u"[NOISE]"_s, u"and"_s } << 3;
}

void TestVoiceAlign::align()
{
    QFETCH(int, start);
    QFETCH(QStringList, heard);
    QFETCH(int, expected);
    // A new aligner for each row, so no row starts from what another one heard.
    RVAligner aligner(sampleWords());
    aligner.setPlace(start);
    QCOMPARE(aligner.update(heard), expected);
    QCOMPARE(aligner.place(), expected);
}

void TestVoiceAlign::growingHypothesis()
{
    // A recogniser reports the utterance as it grows and revises its last word.
    RVAligner aligner(sampleWords());
    // Each call passes the whole utterance so far, not just the new words, and beginUtterance() is
    // not called in between.
    QCOMPARE(aligner.update({ u"good"_s }), 1);
    QCOMPARE(aligner.update({ u"good"_s, u"evening"_s }), 2);
    // The wrong last word leaves the place at 2, and once it is revised in the next call the place
    // goes on to 4 as if it had not been heard.
    QCOMPARE(aligner.update({ u"good"_s, u"evening"_s, u"harvest"_s }), 2);
    QCOMPARE(aligner.update({ u"good"_s, u"evening"_s, u"and"_s, u"welcome"_s }), 4);
    QCOMPARE(aligner.update(slice(0, 9)), 9);
}

void TestVoiceAlign::utterancesChain()
{
    // Each utterance goes on from where the last one left the place.
    RVAligner aligner(sampleWords());
    const int lights = indexOf(QStringLiteral("lights charity gala"));
    QCOMPARE(aligner.update(slice(0, lights)), lights);
    // From here the lists hold only the new utterance's words, so the aligner has to be told that
    // the earlier ones are finished.
    aligner.beginUtterance();
    QCOMPARE(aligner.update(slice(lights, lights + 6)), lights + 6);
    aligner.beginUtterance();
    // A pause, then ad-libbing: nothing moves.
    QCOMPARE(aligner.update({ u"i"_s, u"am"_s, u"so"_s, u"happy"_s }), lights + 6);
    aligner.beginUtterance();
    // The ad-lib left no trace: reading goes on from lights + 6.
    QCOMPARE(aligner.update(slice(lights + 6, lights + 10)), lights + 10);
}

void TestVoiceAlign::languageModel()
{
    const QByteArray arpa = RVLanguageModel::arpa({ u"one"_s, u"two"_s, u"one"_s, u"three"_s });
    // "one" occurs twice but is counted once: three words and two sentence marks make five
    // unigrams. The pairs, with the marks at both ends, are five as well.
    QVERIFY(arpa.startsWith("\\data\\\nngram 1=5\nngram 2=5\n"));
    // Every word and both sentence marks are unigrams; each pair seen is a bigram.
    for (const char *line : { " <s> ", " one ", " two ", " three", " </s>" })
        QVERIFY2(arpa.contains(line), line);
    // The line break in each string checks that nothing follows the pair on its line.
    for (const char *pair : { " <s> one\n", " one two\n", " two one\n", " one three\n", " three </s>\n" })
        QVERIFY2(arpa.contains(pair), pair);
    QVERIFY(arpa.endsWith("\\end\\\n"));
}

// No application object is created; the tests need neither an event loop nor a display.
QTEST_APPLESS_MAIN(TestVoiceAlign)
#include "tst_voicealign.moc"
