// The markup work done before Qt lays a script out: bounding its nesting and cutting it into
// pieces by estimated height. Plain strings, no application.

#include "rvmarkup.h"
#include "scriptdocument.h"

#include <QFont>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The prompter's own rich text of a short script with the first three roles.
QString ownRichText()
{
    QString script;
    for (int i = 0; i < 20; ++i)
        script += QStringLiteral("[roler_%1]Line %2 of the script\n").arg(QChar(u'A' + i % 3)).arg(i);
    ScriptDocument document;
    document.setText(script);
    return document.buildRichText();
}

QFont pointFont(qreal points)
{
    QFont font(QStringLiteral("Sans"));
    font.setPointSizeF(points);
    return font;
}

// The text cut into pieces, with what each piece re-opens (head) and closes (tail) at a cut
// taken off again: the pieces must give back html exactly.
QString rejoined(const QStringList &pieces, const QString &head, const QString &tail)
{
    QString joined;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QStringView piece = pieces.at(i);
        if (i > 0) {
            if (!piece.startsWith(head))
                return QStringLiteral("piece %1 does not re-open: %2").arg(i).arg(piece.left(80));
            piece = piece.mid(head.size());
        }
        if (i < pieces.size() - 1) {
            if (!piece.endsWith(tail))
                return QStringLiteral("piece %1 does not close: %2").arg(i).arg(piece.right(80));
            piece.chop(tail.size());
        }
        joined += piece;
    }
    return joined;
}

} // namespace

class TestMarkup : public QObject
{
    Q_OBJECT

private slots:
    void boundedMarkup_data();
    void boundedMarkup();
    void shortTextIsOnePiece_data();
    void shortTextIsOnePiece();
    void cutsAfterLineBreaks();
    void piecesHoldAtMostMaxChars();
    void styleSheetsReachEveryPiece();
    void cutsInTextKeepEntitiesAndPairs_data();
    void cutsInTextKeepEntitiesAndPairs();
    void estimateFollowsFontAndResolution();
};

void TestMarkup::boundedMarkup_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("expected");
    const QString ownText = ownRichText();
    QTest::addRow("the prompter's own rich text is kept") << ownText << ownText;
    QTest::addRow("markup within the limits is kept")
        << "<p><b>bold <i>both</i></b><br/><img src=x width=3></p><!-- <table> -->"
        << "<p><b>bold <i>both</i></b><br/><img src=x width=3></p><!-- <table> -->";
    QTest::addRow("table cells become words of a line")
        << "<table border=1><tr><td>a</td><td>b</td></tr></table>c"
        << "<br> a b<br>c";
    QTest::addRow("nesting beyond the limit is cut") << QString(QStringLiteral("<b>").repeated(300) + u"x"_s)
                                                     << QString(QStringLiteral("<b>").repeated(256) + u"x"_s);
    QTest::addRow("close tags inside quoted attributes close nothing")
        << QString(QStringLiteral("<b title=\"</b>\">").repeated(300) + u"x"_s)
        << QString(QStringLiteral("<b title=\"</b>\">").repeated(256) + u"x"_s);
    QTest::addRow("closed elements make room again") << QString(QStringLiteral("<b>x</b>").repeated(1000))
                                                     << QString(QStringLiteral("<b>x</b>").repeated(1000));
    QTest::addRow("names spelt with entities are left out") << "<t&#97;ble><tr><td>x"
                                                            << "<br> x";
    QTest::addRow("quoted names are left out") << "<\"table\">x"
                                               << "x";
}

void TestMarkup::boundedMarkup()
{
    QFETCH(QString, markup);
    QFETCH(QString, expected);
    QCOMPARE(RVMarkup::boundedMarkup(markup), expected);
}

void TestMarkup::shortTextIsOnePiece_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<qreal>("width");
    QTest::addRow("the prompter's own rich text") << ownRichText() << qreal(1500);
    QTest::addRow("no width: text takes no height") << QString(100000, QLatin1Char('x')) << qreal(0);
    QTest::addRow("empty") << QString() << qreal(800);
}

// Text well below the limit is handed back as it is, in one piece.
void TestMarkup::shortTextIsOnePiece()
{
    QFETCH(QString, html);
    QFETCH(qreal, width);
    const QStringList pieces = RVMarkup::splitMarkup(html, width, 1'000'000, pointFont(12), 96);
    QCOMPARE(pieces, QStringList { html });
}

// Cuts fall just after line breaks; each piece closes what is open there and the next one
// opens it again with the same tags.
void TestMarkup::cutsAfterLineBreaks()
{
    const QString head = QStringLiteral("<html><body><p style=\"margin:0\"><span style=\"color:#ff0000;\">");
    const QString tail = QStringLiteral("</span></p></body></html>");
    QString body;
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("Line %1 of the script<br>").arg(i);
    const QString html = head + body + tail;
    const QStringList pieces = RVMarkup::splitMarkup(html, 800, 20'000, pointFont(12), 96);
    QVERIFY2(pieces.size() > 3, qPrintable(QString::number(pieces.size())));
    QCOMPARE(rejoined(pieces, head, tail), html);
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        QVERIFY2(pieces.at(i).chopped(tail.size()).endsWith(QLatin1String("<br>")),
                 qPrintable(pieces.at(i).right(60)));
    }
}

// With maxChars, a piece ends at the last line break before its text would pass that many
// characters (a line break is one), and no earlier: a document's text grows in blocks of powers
// of two, and a piece just past one would hold twice its size.
void TestMarkup::piecesHoldAtMostMaxChars()
{
    const QString head = QStringLiteral("<p><span style=\"color:#ff0000;\">");
    const QString tail = QStringLiteral("</span></p>");
    QString body;
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("Line %1 of the script &amp; more<br>").arg(i);
    const QString html = head + body + tail;
    const qsizetype maxChars = 500;
    const QStringList pieces = RVMarkup::splitMarkup(html, 800, 1e12, pointFont(12), 96, maxChars);
    QVERIFY2(pieces.size() > 10, qPrintable(QString::number(pieces.size())));
    QCOMPARE(rejoined(pieces, head, tail), html);
    // The characters the document holds: a line break and an entity are one each.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    auto documentChars = [](const QString &piece) {
        QString text = piece;
        text.replace(QLatin1String("<br>"), QLatin1String("\n"));
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        return text.remove(tag).size();
    };
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const qsizetype chars = documentChars(pieces.at(i));
        QVERIFY2(chars <= maxChars, qPrintable(QStringLiteral("piece %1: %2").arg(i).arg(chars)));
        // The next line would not have fitted (the paragraph's start counts as one).
        const QString next = pieces.at(i + 1).mid(head.size()).section(QLatin1String("<br>"), 0, 0);
        QVERIFY2(chars + documentChars(next) + 2 > maxChars,
                 qPrintable(QStringLiteral("piece %1 ends early: %2").arg(i).arg(chars)));
    }
}

// A style sheet applies to the whole text, so every piece after it starts with it.
void TestMarkup::styleSheetsReachEveryPiece()
{
    const QString sheet = QStringLiteral("<style>span { font-weight: bold }</style>");
    const QString head = QStringLiteral("<p><span>");
    const QString tail = QStringLiteral("</span></p>");
    QString body;
    for (int i = 0; i < 400; ++i)
        body += QStringLiteral("Line %1<br>").arg(i);
    const QString html = sheet + head + body + tail;
    const QStringList pieces = RVMarkup::splitMarkup(html, 800, 20'000, pointFont(12), 96);
    QVERIFY2(pieces.size() > 3, qPrintable(QString::number(pieces.size())));
    QVERIFY(pieces.first().startsWith(sheet));
    QCOMPARE(pieces.join(QString()).count(sheet), pieces.size());
    QCOMPARE(rejoined(pieces, sheet + head, tail), html);
}

void TestMarkup::cutsInTextKeepEntitiesAndPairs_data()
{
    QTest::addColumn<QString>("text");
    QString words;
    for (int i = 0; i < 20000; ++i)
        words += QStringLiteral("word&amp;%1 ").arg(i);
    QString pairs;
    for (int i = 0; i < 100000; ++i)
        pairs += QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::addRow("words and entities") << words;
    QTest::addRow("one word, no space") << QString(200000, QLatin1Char('x'));
    QTest::addRow("entities, no space") << QStringLiteral("&amp;&#x4e2d;").repeated(20000);
    QTest::addRow("character pairs") << pairs;
}

// A stretch with no line break that is too tall by itself is cut in its text, never inside an
// entity or a character pair, and nothing of it is lost or doubled.
void TestMarkup::cutsInTextKeepEntitiesAndPairs()
{
    QFETCH(QString, text);
    const QString head = QStringLiteral("<p><span style=\"color:#ff0000;\">");
    const QString tail = QStringLiteral("</span></p>");
    const QString html = head + text + tail;
    const QStringList pieces = RVMarkup::splitMarkup(html, 800, 400'000, pointFont(12), 96);
    QVERIFY2(pieces.size() > 3, qPrintable(QString::number(pieces.size())));
    QCOMPARE(rejoined(pieces, head, tail), html);
    for (const QString &piece : pieces) {
        const QString inner = piece.mid(head.size(), piece.size() - head.size() - tail.size());
        QVERIFY(!inner.isEmpty());
        QVERIFY2(!inner.front().isLowSurrogate() && !inner.back().isHighSurrogate(), "character pair cut");
        const qsizetype amp = inner.lastIndexOf(QLatin1Char('&'));
        QVERIFY2(amp < 0 || inner.indexOf(QLatin1Char(';'), amp) > amp, qPrintable(inner.right(20)));
    }
}

// The estimate works in pixels: the same default size in pixels cuts in the same places,
// whether it comes from points at a resolution or from a pixel size; a larger one cuts more.
void TestMarkup::estimateFollowsFontAndResolution()
{
    QString html;
    for (int i = 0; i < 2000; ++i)
        html += QStringLiteral("Line %1 of the script<br>").arg(i);
    auto split = [&](const QFont &font, qreal dotsPerInch) {
        return RVMarkup::splitMarkup(html, 800, 100'000, font, dotsPerInch);
    };
    QFont pixels(QStringLiteral("Sans"));
    pixels.setPixelSize(32);
    const QStringList reference = split(pointFont(24), 96);
    QVERIFY2(reference.size() > 3, qPrintable(QString::number(reference.size())));
    QCOMPARE(split(pointFont(12), 192), reference);
    QCOMPARE(split(pixels, 50), reference);
    QVERIFY(split(pointFont(12), 96).size() < reference.size());
    QVERIFY(split(pointFont(24), 192).size() > reference.size());
}

QTEST_GUILESS_MAIN(TestMarkup)
#include "tst_markup.moc"
