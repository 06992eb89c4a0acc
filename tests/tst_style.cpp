/*
 * Tests StyleConfig through its text conversions and through real ini files in a temporary folder.
 * The object is a single shared instance, so init puts its fields back, points it at the test's
 * config.ini and deletes that file before each run. The file tests then write some text, call
 * loadAndApply and compare the fields or the file; save is checked by reading the file back with
 * QSettings. The last test looks at the brushes that loading gives to two views.
 */
#include "styleconfig.h"

#include <QFile>
#include <QGraphicsView>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Colour texts, config.ini creation and completion, and the style read from it.
class TestStyle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each row of a data-driven one, so
    // rows cannot influence one another.
    void init();

    void colorToText_data();
    void colorToText();
    void textToColor_data();
    void textToColor();
    void colorToHex_data();
    void colorToHex();

    void firstStartCreatesFile();
    void missingKeysCompleted();
    void presentKeysKept();
    void loadedValues_data();
    void loadedValues();
    void saveKeepsOtherKeys();
    void invalidBackgroundSavedAsBlack();
    void backgroundPaintsBothViews();

private:
    void writeFile(const QByteArray &contents);
    QString readFile() const;

    // One folder serves all tests and is removed with the test object, so it is the file in it
    // that has to be cleared each time.
    QTemporaryDir m_dir;
};

// Sets the values a first start is expected to produce, so nothing from an earlier test stays in
// the shared instance.
static void resetStyle(StyleConfig *style)
{
    style->backgroundColor = Qt::black;
    style->lineHeight = 100;
    style->fontFamily = QStringLiteral(u"宋体");
    style->fontSize = 72;
    style->alignment = 1;
    // The views of the painting test are local to it. Dropping the pointers keeps a later
    // loadAndApply from using destroyed views.
    style->setBackgroundTargets(nullptr, nullptr);
}

void TestStyle::init()
{
    // Test mode moves the standard locations away from the user's own settings.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig *style = StyleConfig::instance();
    resetStyle(style);
    style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    // Without a file a test begins as a first start; the others write their own afterwards.
    QFile::remove(style->configPath);
}

void TestStyle::writeFile(const QByteArray &contents)
{
    // The file closes when the function returns, so the contents are on disk before loadAndApply
    // reads them.
    QFile file(StyleConfig::instance()->configPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QString TestStyle::readFile() const
{
    QFile file(StyleConfig::instance()->configPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestStyle::colorToText_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("text");
    QTest::addRow("white") << QColor(Qt::white) << "rgb(255, 255, 255)";
    QTest::addRow("black") << QColor(Qt::black) << "rgb(0, 0, 0)";
    QTest::addRow("no leading zeros") << QColor(1, 20, 255) << "rgb(1, 20, 255)";
    // A default-made QColor is invalid, yet its components are 0 and it is written as black.
    QTest::addRow("invalid reads as black") << QColor() << "rgb(0, 0, 0)";
}

void TestStyle::colorToText()
{
    QFETCH(QColor, color);
    QFETCH(QString, text);
    QCOMPARE(StyleConfig::colorToText(color), text);
}

void TestStyle::textToColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    const QColor c(10, 20, 30);
    // The first five rows are one colour in different spellings: the "rgb", the brackets and the
    // blanks are all optional.
    QTest::addRow("rgb without blanks") << "rgb(10,20,30)" << c;
    QTest::addRow("rgb with blanks") << "rgb(10, 20, 30)" << c;
    QTest::addRow("blanks, no rgb") << "(10, 20, 30)" << c;
    QTest::addRow("bare numbers") << "10,20,30" << c;
    QTest::addRow("blanks everywhere") << " rgb ( 10 , 20 , 30 ) " << c;
    // White is the answer whenever the text does not split into exactly three parts at its commas;
    // a hex text has a single part.
    QTest::addRow("hex text is white") << "#0a141e" << QColor(Qt::white);
    QTest::addRow("two parts is white") << "rgb(1, 2)" << QColor(Qt::white);
    QTest::addRow("four parts is white") << "rgb(1, 2, 3, 4)" << QColor(Qt::white);
    QTest::addRow("empty is white") << "" << QColor(Qt::white);
    // Three parts with a number outside 0 to 255 give an invalid colour, not white and not a
    // clamped value. Callers have to expect both outcomes.
    QTest::addRow("out of range is invalid") << "rgb(300, 0, 0)" << QColor();
    QTest::addRow("negative is invalid") << "rgb(-1, 0, 0)" << QColor();
    // A part that is no number counts as 0 and leaves the others alone.
    QTest::addRow("no number gives 0") << "rgb(x, 5, 6)" << QColor(0, 5, 6);
    QTest::addRow("empty parts give 0") << "rgb(,,)" << QColor(0, 0, 0);
    // The prefix is recognised in lower case only, so "RGB" spoils the first part, which becomes
    // 0, while 2 and 3 survive.
    QTest::addRow("upper-case RGB is not removed") << "RGB(1, 2, 3)" << QColor(0, 2, 3);
}

void TestStyle::textToColor()
{
    QFETCH(QString, text);
    QFETCH(QColor, color);
    const QColor result = StyleConfig::textToColor(text);
    // Validity is compared first, as the colour and its alpha mean something only when it is
    // valid.
    QCOMPARE(result.isValid(), color.isValid());
    if (color.isValid()) {
        QCOMPARE(result, color);
        QCOMPARE(result.alpha(), 255);
    }
}

void TestStyle::colorToHex_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("hex");
    QTest::addRow("black") << QColor(Qt::black) << "#000000";
    // Each component takes two digits: 0 becomes 00 and 10 becomes 0a.
    QTest::addRow("zero-filled, lower case") << QColor(255, 0, 10) << "#ff000a";
    QTest::addRow("white") << QColor(Qt::white) << "#ffffff";
    QTest::addRow("invalid") << QColor() << "#000000";
}

void TestStyle::colorToHex()
{
    QFETCH(QColor, color);
    QFETCH(QString, hex);
    QCOMPARE(StyleConfig::colorToHex(color), hex);
}

void TestStyle::firstStartCreatesFile()
{
    StyleConfig *style = StyleConfig::instance();
    // Holds because init removed the file; otherwise the test would not be a first start.
    QVERIFY(!QFile::exists(style->configPath));
    style->loadAndApply();
    QVERIFY(QFile::exists(style->configPath));
    const QString text = readFile();
    QVERIFY2(text.startsWith(QStringLiteral("[style]")), qPrintable(text));
    // The quotes matter: QSettings reads an unquoted value with commas as a list of strings.
    QVERIFY(text.contains(QStringLiteral("backgroundColor=\"rgb(0, 0, 0)\"")));
    QVERIFY(text.contains(QStringLiteral("lineHeight=100")));
    // The family must appear as readable UTF-8 text, not as escape codes.
    QVERIFY(text.contains(QStringLiteral(u"fontFamily=宋体")));
    QVERIFY(text.contains(QStringLiteral("fontSize=72")));
    QVERIFY(text.contains(QStringLiteral("alignment=1")));
    QCOMPARE(style->backgroundColor, QColor(Qt::black));
    QCOMPARE(style->fontFamily, QStringLiteral(u"宋体"));
    QCOMPARE(style->fontSize, 72);
    QCOMPARE(style->lineHeight, 100);
    QCOMPARE(style->alignment, 1);
}

void TestStyle::missingKeysCompleted()
{
    // One key of five is present; loading has to add the other four and leave the 40 alone.
    writeFile("[style]\nfontSize=40\n");
    StyleConfig *style = StyleConfig::instance();
    style->loadAndApply();
    QCOMPARE(style->fontSize, 40);
    QCOMPARE(style->lineHeight, 100);
    // Looks at the file through a QSettings of its own, so the completion is checked in the
    // settings and not just in the fields.
    QSettings settings(style->configPath, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const char *key : { "style/backgroundColor", "style/lineHeight", "style/fontFamily",
                             "style/fontSize", "style/alignment" })
        QVERIFY2(keys.contains(QLatin1String(key)), key);
    QCOMPARE(settings.value(QStringLiteral("style/fontSize")).toInt(), 40);
}

void TestStyle::presentKeysKept()
{
    // An unusable value that is present is never replaced by a default.
    writeFile("[style]\nlineHeight=abc\nalignment=7\n");
    StyleConfig *style = StyleConfig::instance();
    style->loadAndApply();
    // "abc" converts to 0, and this 0 is used instead of the default 100: just a missing key gets
    // a default.
    QCOMPARE(style->lineHeight, 0);
    // Loading does not check the range, so code that uses the alignment can meet values such as 7.
    QCOMPARE(style->alignment, 7);
    // Loading must not write the converted 0 back over the text.
    QVERIFY(readFile().contains(QStringLiteral("lineHeight=abc")));
}

void TestStyle::loadedValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("family");
    QTest::addRow("rgb without blanks") << QByteArray("[style]\nbackgroundColor=\"rgb(10,20,30)\"\n")
                                        << QColor(10, 20, 30) << QStringLiteral(u"宋体");
    QTest::addRow("hex background is white")
        << QByteArray("[style]\nbackgroundColor=#102030\n") << QColor(Qt::white) << QStringLiteral(u"宋体");
    QTest::addRow("two parts is white") << QByteArray("[style]\nbackgroundColor=\"rgb(1, 2)\"\n")
                                        << QColor(Qt::white) << QStringLiteral(u"宋体");
    // The escapes are the code points of the two characters, U+5B8B and U+4F53, so both ways of
    // writing the family must load alike. The background is black here because its key is missing.
    QTest::addRow("escaped family (older files)")
        << QByteArray("[style]\nfontFamily=\\x5b8b\\x4f53\n") << QColor(Qt::black) << QStringLiteral(u"宋体");
    QTest::addRow("utf-8 family") << QByteArray("[style]\nfontFamily=黑体\n") << QColor(Qt::black)
                                  << QStringLiteral(u"黑体");
}

void TestStyle::loadedValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QColor, background);
    QFETCH(QString, family);
    writeFile(file);
    StyleConfig *style = StyleConfig::instance();
    style->loadAndApply();
    QCOMPARE(style->backgroundColor, background);
    QCOMPARE(style->fontFamily, family);
}

void TestStyle::saveKeepsOtherKeys()
{
    // Besides a known key the file has an unknown one in the same section and one in a section of
    // its own, to show that save updates the file and does not rewrite it from the fields alone.
    writeFile("[style]\nfontSize=40\nextra=kept\n[other]\nname=value\n");
    StyleConfig *style = StyleConfig::instance();
    style->loadAndApply();
    // Changing a field does not touch the file; save carries it over.
    style->fontSize = 20;
    style->backgroundColor = QColor(1, 2, 3);
    style->save();
    QSettings settings(style->configPath, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("style/fontSize")).toInt(), 20);
    // The colour is stored in the form colorToText gives, with blanks after the commas.
    QCOMPARE(settings.value(QStringLiteral("style/backgroundColor")).toString(),
             QStringLiteral("rgb(1, 2, 3)"));
    QCOMPARE(settings.value(QStringLiteral("style/extra")).toString(), QStringLiteral("kept"));
    QCOMPARE(settings.value(QStringLiteral("other/name")).toString(), QStringLiteral("value"));
}

void TestStyle::invalidBackgroundSavedAsBlack()
{
    writeFile("[style]\nbackgroundColor=\"rgb(300, 0, 0)\"\n");
    StyleConfig *style = StyleConfig::instance();
    style->loadAndApply();
    // The field keeps the invalid colour after loading; it turns into black on the way to the
    // file, so the next load finds a valid one.
    QVERIFY(!style->backgroundColor.isValid());
    style->save();
    QSettings settings(style->configPath, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("style/backgroundColor")).toString(),
             QStringLiteral("rgb(0, 0, 0)"));
}

void TestStyle::backgroundPaintsBothViews()
{
    writeFile("[style]\nbackgroundColor=\"rgb(10, 20, 30)\"\n");
    QGraphicsView mainView;
    QGraphicsView subView;
    StyleConfig *style = StyleConfig::instance();
    // The targets have to be set before loading, because loadAndApply is what paints them.
    style->setBackgroundTargets(&mainView, &subView);
    style->loadAndApply();
    for (QGraphicsView *view : { &mainView, &subView }) {
        // The pattern is checked too, since a brush without a pattern paints nothing even with the
        // right colour.
        QCOMPARE(view->backgroundBrush().style(), Qt::SolidPattern);
        QCOMPARE(view->backgroundBrush().color(), QColor(10, 20, 30));
    }
}

// The views are widgets, so this test needs a full application object.
QTEST_MAIN(TestStyle)
#include "tst_style.moc"
