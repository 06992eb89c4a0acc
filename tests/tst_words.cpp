/*
 * Feeds fixtures and generated text through script loading, rich-text building and the window's
 * layout, and compares what comes out with what went in. A data function supplies the rows for the
 * slot of the same name; init() puts a short known script in the shared window before each row,
 * and cleanup() checks afterwards that no conversion folder is left. Some slots use ScriptDocument
 * alone, others the window, and the signal slots run the built program as a child process. Long
 * scripts are laid out in the background, so their text is on screen only once layoutPending() is
 * false.
 */
#include "documentconverter.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvlayoutjob.h"
#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvtextdocument.h"
#include "rvview.h"
#include "scriptdocument.h"
#include "styleconfig.h"
#include "textdecoding.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <clocale>
#include <csignal>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

// Every word of a script reaches the prompter: text files in older encodings, line ends, text
// that only looks like markup, Markdown, PDF, OpenDocument and RTF scripts, documents that
// cannot be read and why, scripts that used to freeze the window, and ending on a signal.
class TestWords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void encodings_data();
    void encodings();
    void localeCodeset();
    void lineEnds_data();
    void lineEnds();
    void literalText_data();
    void literalText();
    void documents_data();
    void documents();
    void markdown();
    void pdf();
    void clearReasons_data();
    void clearReasons();
    void guessShownInStatus();
    void freezeCases_data();
    void freezeCases();
    void longScriptLaidOutAside_data();
    void longScriptLaidOutAside();
    void cancelKeepsScriptOnScreen_data();
    void cancelKeepsScriptOnScreen();
    void newerScriptWins();
    void layoutStaysBounded_data();
    void layoutStaysBounded();
    void signalDuringConversion_data();
    void signalDuringConversion();
    void signalDuringLayout_data();
    void signalDuringLayout();
    void staleFolderRemovedAtStart();

private:
    // ROLVANE_TEST_DATA comes from the build as a string literal, so the compiler joins it with
    // "/words/". The name may hold a subfolder, as in "source/western.txt".
    QString fixture(const QString &name) const { return QStringLiteral(ROLVANE_TEST_DATA "/words/") + name; }
    QString standIn();
    QStringList privateFolders() const;

    QTemporaryDir m_dir;
    // Set once in initTestCase() and passed on to the started programs as TMPDIR, so
    // privateFolders() sees their folders as well as those of this process.
    QString m_tmp;
    QByteArray m_oldTmp;
    // One window serves all the slots. init() replaces just its script, so a slot that changes
    // anything else, such as the edit mode, has to put it back itself.
    std::unique_ptr<RVMainWindow> m_window;
};

namespace {

// An unreadable file gives an empty string, the same as an empty file, which is why encodings()
// checks for that before it compares. A leading byte order mark is dropped, as it is no part of
// the script's words.
QString readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(QChar::ByteOrderMark)))
        text.remove(0, 1);
    return text;
}

// The text as the prompter shows it: each line without the two spaces every line starts with,
// non-breaking spaces as blanks, and the break opportunities the layout was given left out.
QString shownText(QTextDocument &document)
{
    QString plain = document.toPlainText();
    plain.remove(QChar(0x200B));
    plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
    plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    QStringList lines = plain.split(QLatin1Char('\n'));
    // At most one pair of blanks goes from a line: four blanks and "x" become two blanks and "x",
    // so a script's own indentation still counts in a comparison.
    for (QString &line : lines) {
        // toPlainText() gives non-breaking spaces as blanks.
        if (line.startsWith(QLatin1String("  ")))
            line.remove(0, 2);
    }
    return lines.join(QLatin1Char('\n'));
}

// The same over every stacked piece of the prompter's text; a piece after the first goes on
// after the line break it was cut at.
QString shownText(const RVGraphicsTextItem &item)
{
    QStringList pieces;
    for (int i = 0; i < item.pieceCount(); ++i)
        pieces.append(shownText(*item.pieceDocument(i)));
    return pieces.join(QLatin1Char('\n'));
}

QString shownOnScreen(const RVView *view)
{
    return shownText(*view->prompterScene()->textItem());
}

// Lines of ordinary words, each with a role marker, about size bytes.
QString longScript(qsizetype size, const QString &word = QStringLiteral("line"))
{
    QString text;
    // The size is checked before a line is added, so the text ends with a whole line and runs over
    // by less than one line. The running number makes each line different, so a lost or swapped
    // line shows in a comparison.
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral("[roler_A]The presenter reads %1 number %2 of a long script.\n")
                    .arg(word)
                    .arg(i);
    return text;
}

// Needs no window: ScriptDocument turns the script into HTML and RVTextDocument parses it. With
// keep, the caller takes ownership of the parsed document and can look at its formats after
// comparing the text; with null it is freed on return.
QString shownScript(const QString &script, std::unique_ptr<RVTextDocument> *keep = nullptr)
{
    ScriptDocument document;
    document.setText(script);
    auto rich = std::make_unique<RVTextDocument>();
    rich->setHtml(document.buildRichText());
    const QString shown = shownText(*rich);
    if (keep)
        *keep = std::move(rich);
    return shown;
}

// Takes the first place where word occurs, with case respected. A word that is not there gives an
// empty format, which is neither bold nor fixed-pitch, so callers compare the whole text first to
// be sure that the word is present.
QTextCharFormat formatOf(QTextDocument &document, const QString &word)
{
    const qsizetype at = document.toPlainText().indexOf(word);
    if (at < 0)
        return QTextCharFormat();
    QTextCursor cursor(&document);
    // charFormat() describes the character before the cursor, so the cursor goes one past the
    // word's first letter. Placed right at the word, it could report the format of whatever comes
    // before it.
    cursor.setPosition(int(at) + 1);
    return cursor.charFormat();
}

// A format may ask for fixed pitch or just name a family. "Courier New" matches on a part of its
// name, while "monospace" has to be the whole name; case does not matter for either.
bool isMonospace(const QTextCharFormat &format)
{
    if (format.fontFixedPitch())
        return true;
    for (const QString &family : format.fontFamilies().toStringList()) {
        if (family.contains(QLatin1String("courier"), Qt::CaseInsensitive)
            || family.compare(QLatin1String("monospace"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Alive and not a zombie waiting to be reaped.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The line reads like "123 (name) S 1". The name can itself hold blanks and parentheses, so
    // the last ")" is the one that ends it, and the state letter stands two places further on. A
    // line too short to have one counts as not alive.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && close + 2 < line.size() && line.at(close + 2) != 'Z';
}

// Truncate clears what an earlier row wrote, so rows can reuse one file name. The file closes on
// return, so whoever opens it next finds the bytes on disk and not in a buffer.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Gives 0 for a missing file, an empty one or text that is no number, so callers can poll until
// the result is above 0. This covers the moment when the shell has created the pid file but not
// yet written to it.
qint64 readPid(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

} // namespace

void TestWords::initTestCase()
{
    // Test mode, the config path and TMPDIR are all in place before the window is made, so that
    // nothing it does while starting falls back on the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    // Conversions make their private folders here, so a test sees what is left behind.
    m_tmp = m_dir.filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(m_tmp));
    m_oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_tmp.toLocal8Bit());
    m_window = std::make_unique<RVMainWindow>();
    m_window->resize(1200, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWords::cleanupTestCase()
{
    m_window.reset();
    qputenv("TMPDIR", m_oldTmp);
}

void TestWords::init()
{
    // QtTest calls this before each data row, so a row starts with this text on screen. Later
    // checks use it to tell that a failed, cancelled or unfinished load left the screen alone.
    m_window->setScriptText(QStringLiteral("The earlier script."));
}

void TestWords::cleanup()
{
    // Runs after each row too, so a conversion folder left behind is reported for the row that
    // made it and not for a later one.
    QCOMPARE(privateFolders(), QStringList());
}

QStringList TestWords::privateFolders() const
{
    // Matched by prefix, because other folders appear here as well: a QTemporaryDir made by a slot
    // also goes under TMPDIR.
    return QDir(m_tmp).entryList({ QStringLiteral("rolvane-convert-*") }, QDir::Dirs | QDir::NoDotAndDotDot);
}

void TestWords::encodings_data()
{
    // The file column is what gets loaded, source is the same text in UTF-8, and note is the
    // message expected when the encoding was guessed. Four rows share western.txt, so different
    // bytes must decode to one and the same text.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("note");
    QTest::addRow("gbk without a mark") << "gbk.txt"
                                        << "chinese.txt"
                                        << "Read as GB18030";
    QTest::addRow("shift-jis without a mark") << "shift-jis.txt"
                                              << "japanese.txt"
                                              << "Read as Shift-JIS";
    QTest::addRow("windows-1252 without a mark") << "windows-1252.txt"
                                                 << "western.txt"
                                                 << "Read as Windows-1252";
    QTest::addRow("utf-16 le without a mark") << "utf16le.txt"
                                              << "western.txt"
                                              << "Read as UTF-16 LE";
    QTest::addRow("utf-16 be without a mark") << "utf16be.txt"
                                              << "western.txt"
                                              << "Read as UTF-16 BE";
    QTest::addRow("valid utf-8 read as before, no note") << "source/western.txt"
                                                         << "western.txt"
                                                         << "";
}

void TestWords::encodings()
{
    QFETCH(QString, file);
    QFETCH(QString, source);
    QFETCH(QString, note);
    ScriptDocument document;
    QVERIFY2(document.load(fixture(file)), qPrintable(document.loadError()));
    const QString expected = readUtf8(fixture(QStringLiteral("source/") + source));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(document.text(), expected);
    QCOMPARE(document.loadNote(), note);
    // The role marker is found: the second line's speaker has a segment of its own.
    document.buildRichText();
    QCOMPARE(document.segments().size(), 2);
    // The marker has 9 characters, so the index plus 9 is the first letter after it. Comparing 4
    // letters shows that the second segment begins right there and that the marker is not part of
    // its text.
    QVERIFY(document.segments().at(1).text.startsWith(
        expected.mid(expected.indexOf(QLatin1String("[roler_B]")) + 9, 4)));
}

// A real zh_CN.GBK locale, built for the test: its codeset is honoured, and that is no guess.
void TestWords::localeCodeset()
{
    QTemporaryDir locales;
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    { QStringLiteral("-i"), QStringLiteral("zh_CN"), QStringLiteral("-f"),
                      QStringLiteral("GBK"), locales.filePath(QStringLiteral("zh_CN.GBK")) });
    // A missing tool, a timeout or a missing locale folder skips the slot, since not every system
    // can build this locale. The result is judged by the folder and not by the exit code.
    if (!localedef.waitForFinished(120000)
        || !QFileInfo(locales.filePath(QStringLiteral("zh_CN.GBK"))).isDir())
        QSKIP("localedef could not build zh_CN.GBK here");
    const QByteArray oldLocPath = qgetenv("LOCPATH");
    // Copied into a byte array, because the string that setlocale() returns may be overwritten by
    // the next call.
    const QByteArray oldLocale = std::setlocale(LC_ALL, nullptr);
    qputenv("LOCPATH", locales.path().toLocal8Bit());
    // Results are held in variables and checked only after the locale is back. A failing QVERIFY
    // returns from the slot at once, and would otherwise leave the whole process in zh_CN.GBK for
    // the slots that follow.
    const bool set = std::setlocale(LC_ALL, "zh_CN.GBK") != nullptr;
    const QByteArray codeset = TextDecoding::localeCodeset();
    ScriptDocument document;
    const bool loaded = document.load(fixture(QStringLiteral("gbk.txt")));
    std::setlocale(LC_ALL, oldLocale.constData());
    // A null value means that LOCPATH was not set before. It is then removed again, as an empty
    // variable is not the same as none.
    if (oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", oldLocPath);
    QVERIFY(set);
    QCOMPARE(codeset, QByteArray("GBK"));
    QVERIFY2(loaded, qPrintable(document.loadError()));
    QCOMPARE(document.text(), readUtf8(fixture(QStringLiteral("source/chinese.txt"))));
    QCOMPARE(document.loadNote(), QString());
    // In the C locale (ASCII), bytes that are no ASCII go to the detector.
    const QByteArray sjis = [&] {
        QFile file(fixture(QStringLiteral("shift-jis.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // This is the name the C library gives the codeset of the C locale. Passing it by hand tests
    // that case without changing the locale of the process again.
    const TextDecoding::Result result = TextDecoding::decode(sjis, "ANSI_X3.4-1968");
    QCOMPARE(result.text, readUtf8(fixture(QStringLiteral("source/japanese.txt"))));
    QVERIFY(result.guessed);
}

void TestWords::lineEnds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");
    QTest::addRow("cr only") << "cr.txt"
                             << "first line\nsecond line\nthird line";
    QTest::addRow("lf, cr lf and cr mixed") << "mixed.txt"
                                            << "lf line\ncrlf line \ncr line\nlast line";
}

void TestWords::lineEnds()
{
    QFETCH(QString, file);
    QFETCH(QString, shown);
    QVERIFY(m_window->openScriptFile(fixture(file)));
    // Peers get the file's own line ends back.
    QFile raw(fixture(file));
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QCOMPARE(m_window->scriptText(), QString::fromUtf8(raw.readAll()));
    RVGraphicsTextItem *item = m_window->mainView()->prompterScene()->textItem();
    QVERIFY(item);
    QString text = shownText(*item->document());
    // The carriage return of CR LF stays in the rich text, where it reads as a blank.
    QCOMPARE(text, shown);
    // Line ends become line separators inside the rich text: two for the three lines of cr.txt,
    // three for the four lines of mixed.txt. A CR LF taken as two line ends would give one too
    // many.
    QCOMPARE(item->document()->toRawText().count(QChar::LineSeparator), shown.count(QLatin1Char('\n')));
}

void TestWords::literalText_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("bold"); // a word that must show in bold
    QTest::addColumn<QString>("mono"); // a word that must show in a fixed-pitch font
    QTest::addColumn<QString>("plain"); // a word that must show neither

    QTest::addRow("word line with >><<") << "Page break here>><<followed by more text."
                                         << "Page break here>><<followed by more text."
                                         << ""
                                         << ""
                                         << "followed";
    // If the open tag took effect, "rest" would show in a fixed-pitch font and "<code>" would
    // vanish from the text. The plain column catches the first, the shown column the second.
    QTest::addRow("code tag never closed keeps the rest plain")
        << "Any code inside the <code> block\nand the rest of the script."
        << "Any code inside the <code> block\nand the rest of the script."
        << ""
        << ""
        << "rest";
    QTest::addRow("unknown tag at the start of a line") << "<textblock label=\"\">: the label line."
                                                        << "<textblock label=\"\">: the label line."
                                                        << ""
                                                        << ""
                                                        << "label";
    QTest::addRow("bold never closed") << "<b>Warning and the rest"
                                       << "<b>Warning and the rest"
                                       << ""
                                       << ""
                                       << "rest";
    QTest::addRow("less-than before a blank") << "if 5 < 6 and 7 > 3 then"
                                              << "if 5 < 6 and 7 > 3 then"
                                              << ""
                                              << ""
                                              << "then";
    QTest::addRow("stray close tag") << "text </b> more"
                                     << "text </b> more"
                                     << ""
                                     << ""
                                     << "more";
    QTest::addRow("unknown entity and ampersand in a word") << "AT&T and &bogus; stay"
                                                            << "AT&T and &bogus; stay"
                                                            << ""
                                                            << ""
                                                            << "stay";
    // The counterpart to the rows above: closed, known tags and real entities still have to work.
    // "&lt;tag&gt;" must show as "<tag>" and not be read as a tag a second time.
    QTest::addRow("real markup keeps its effect")
        << "<b>bold</b> and <font color=\"red\">red</font> &amp; &lt;tag&gt; &eacute;"
        << QStringLiteral(u"bold and red & <tag> é") << "bold"
        << ""
        << "red";
    QTest::addRow("closed code keeps its effect") << "a <code>x=1</code> after"
                                                  << "a x=1 after"
                                                  << ""
                                                  << "x=1"
                                                  << "after";
    // The tab is expected as four blanks, because white space in rich text would otherwise shrink
    // to one.
    QTest::addRow("tab keeps a visible gap") << "name\tvalue"
                                             << "name    value"
                                             << ""
                                             << ""
                                             << "value";
    // All three word columns are empty, so this row checks the shown text alone.
    QTest::addRow("image without a size shows nothing, as before") << "a<img>b" << QStringLiteral("ab") << ""
                                                                   << ""
                                                                   << "";
}

void TestWords::literalText()
{
    QFETCH(QString, script);
    QFETCH(QString, shown);
    QFETCH(QString, bold);
    QFETCH(QString, mono);
    QFETCH(QString, plain);
    std::unique_ptr<RVTextDocument> document;
    // This comes first and ends the slot when the text differs, so the words looked up below are
    // known to be in the document.
    QCOMPARE(shownScript(script, &document), shown);
    // An empty word means that the row has nothing to check for this format.
    if (!bold.isEmpty())
        QVERIFY(formatOf(*document, bold).font().bold());
    if (!mono.isEmpty())
        QVERIFY(isMonospace(formatOf(*document, mono)));
    if (!plain.isEmpty()) {
        const QTextCharFormat format = formatOf(*document, plain);
        QVERIFY(!format.font().bold());
        QVERIFY(!isMonospace(format));
    }
}

void TestWords::documents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addRow("docx") << "words.docx";
    QTest::addRow("odt") << "words.odt";
    QTest::addRow("rtf") << "words.rtf";
}

// A document's text shows exactly as written, whatever in it looks like markup.
void TestWords::documents()
{
    if (DocumentConverter::findOffice().isEmpty())
        QSKIP("LibreOffice is not installed");
    QFETCH(QString, file);
    QVERIFY(m_window->openScriptFile(fixture(file)));
    // One expected file serves all three formats. The role marker is taken out because it chooses
    // the speaker and is not shown, and line ends at the very end are dropped on both sides, so
    // their number does not matter.
    QString expected = readUtf8(fixture(QStringLiteral("words.expected")));
    expected.remove(QLatin1Char('\r'));
    while (expected.endsWith(QLatin1Char('\n')))
        expected.chop(1);
    expected.remove(QLatin1String("[roler_B]"));
    QString shown = shownText(*m_window->mainView()->prompterScene()->textItem()->document());
    while (shown.endsWith(QLatin1Char('\n')))
        shown.chop(1);
    QCOMPARE(shown, expected);
}

void TestWords::markdown()
{
    QVERIFY(m_window->openScriptFile(fixture(QStringLiteral("script.md"))));
    QTextDocument *document = m_window->mainView()->prompterScene()->textItem()->document();
    const QString shown = shownText(*document);
    QCOMPARE(shown,
             QStringLiteral(u"Evening news\n\nGood evening and welcome.\n\nWeather\n\n• Rain in the north\n"
                            u"• Sun in the south\n\n1. First item\n2. Second item\n\n"
                            u"Code stays <code> as typed, and 5 < 6."));
    // The words are chosen so that their first occurrence has the wanted format: "Good" is body
    // text, and "evening and" with a small letter lies in the second paragraph and not in the
    // heading "Evening news".
    const QTextCharFormat heading = formatOf(*document, QStringLiteral("Evening"));
    const QTextCharFormat body = formatOf(*document, QStringLiteral("Good"));
    QVERIFY(heading.font().bold());
    // The first heading has to be larger by more than half: with a body of 20 points it must be
    // above 30. For "Weather" below, anything larger than the body is enough.
    QVERIFY(heading.font().pointSizeF() > body.font().pointSizeF() * 1.5);
    QVERIFY(formatOf(*document, QStringLiteral("Weather")).font().pointSizeF() > body.font().pointSizeF());
    QVERIFY(formatOf(*document, QStringLiteral("evening and")).font().italic());
    QVERIFY(formatOf(*document, QStringLiteral("welcome")).font().bold());
    QVERIFY(!body.font().bold());
    QVERIFY(isMonospace(formatOf(*document, QStringLiteral("<code>"))));
    QVERIFY(!isMonospace(formatOf(*document, QStringLiteral("as typed"))));
}

void TestWords::pdf()
{
    ScriptDocument document;
    QVERIFY2(document.load(fixture(QStringLiteral("paragraphs.pdf"))), qPrintable(document.loadError()));
    // One line per paragraph, in reading order; "<" stays text.
    QCOMPARE(
        document.text().split(QLatin1Char('\n')),
        QStringList(
            { QStringLiteral("Good evening, and welcome to the evening news. Tonight we look at the weather "
                             "across the country, the results of the regional elections, and a story "
                             "about a cat that learned to open doors by itself."),
              QStringLiteral("[roler_B]Thank you. The weather first: rain in the north, sunshine in the "
                             "south, and a strong wind along the coast that will last until the end of "
                             "the week, so keep your umbrellas close."),
              QStringLiteral("Short line."),
              QStringLiteral("The last paragraph says 5 < 6 and ends here.") }));
    // text() keeps "<" as it was written, and the sign is escaped when the rich text is built from
    // it. Escaping it earlier would show "&lt;" in the editor and in the text sent to peers.
    QCOMPARE(document.buildRichText().contains(QLatin1String("5 &lt; 6")), true);
}

void TestWords::clearReasons_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    // Rows with false must give their reason even on a machine without LibreOffice, which includes
    // all the password rows. The empty docx has to be converted first, so it is skipped there.
    QTest::addColumn<bool>("needsOffice");
    QTest::addRow("password-protected docx") << "password.docx"
                                             << "is protected by a password" << false;
    QTest::addRow("password-protected word 97 doc") << "password.doc"
                                                    << "is protected by a password" << false;
    QTest::addRow("password-protected odt") << "password.odt"
                                            << "is protected by a password" << false;
    QTest::addRow("empty docx") << "empty.docx"
                                << "The document has no text." << true;
    QTest::addRow("markdown with only blanks") << "blank.md"
                                               << "The document has no text." << false;
}

void TestWords::clearReasons()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QFETCH(bool, needsOffice);
    if (needsOffice && DocumentConverter::findOffice().isEmpty())
        QSKIP("LibreOffice is not installed");
    ScriptDocument document;
    // The document gets a text before the load, so the check after it can show that a failed load
    // neither clears nor half replaces what was there. loadCancelled() must stay false, which
    // keeps a failure apart from a load that was stopped.
    document.setText(QStringLiteral("The earlier script."));
    QVERIFY(!document.load(fixture(file)));
    QVERIFY2(document.loadError().contains(reason), qPrintable(document.loadError()));
    QCOMPARE(document.text(), QStringLiteral("The earlier script."));
    QVERIFY(!document.loadCancelled());
}

void TestWords::guessShownInStatus()
{
    // Cleared before each file, so a message left by an earlier load cannot pass for this one. The
    // UTF-8 file involves no guess and has to leave the bar empty.
    m_window->statusBar()->clearMessage();
    QVERIFY(m_window->openScriptFile(fixture(QStringLiteral("shift-jis.txt"))));
    QCOMPARE(m_window->statusBar()->currentMessage(), QStringLiteral("Read as Shift-JIS"));
    m_window->statusBar()->clearMessage();
    QVERIFY(m_window->openScriptFile(fixture(QStringLiteral("source/japanese.txt"))));
    QCOMPARE(m_window->statusBar()->currentMessage(), QString());
}

void TestWords::freezeCases_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("remote");
    // The loops below stop at the first whole repeat that reaches 102400 bytes: "<img>" fits
    // exactly 20480 times, while the three invalid bytes end at 102402.
    const qsizetype size = 100 * 1024;
    QByteArray images;
    while (images.size() < size)
        images += "<img>";
    QByteArray unbroken(size, 'x');
    QByteArray invalid;
    // The bytes 0xff and 0xfe do not occur in UTF-8, and 0xc3 opens a two-byte character that the
    // next 0xff breaks off, so no part of this text is valid.
    while (invalid.size() < size)
        invalid += "\xff\xfe\xc3";
    QByteArray words;
    while (words.size() < size)
        words += "the presenter reads these ordinary words ";
    for (const bool remote : { false, true }) {
        const char *from = remote ? "sent over the port" : "opened from a file";
        QTest::addRow("ordinary words, %s", from) << words << remote;
        QTest::addRow("image tags, %s", from) << images << remote;
        QTest::addRow("text without spaces, %s", from) << unbroken << remote;
        QTest::addRow("invalid utf-8, %s", from) << invalid << remote;
    }
}

// Scripts that used to hold the window for many seconds. The longest gap between the ticks of
// a timer on the window thread is printed; the limits are the benchmark's business.
void TestWords::freezeCases()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, remote);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    // The timer fires only while the event loop runs, so a held thread shows as a gap. Ticks at 5,
    // 10 and 200 ms give a longest gap of 190. As last starts at 0, the time before the first tick
    // counts too.
    connect(&tick, &QTimer::timeout, this, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    QString expected;
    if (remote) {
        // Port 0 lets the system choose, and serverPort() tells the peer which one it got. Server
        // and peer both live on the window thread, so the bytes move while the waits below run the
        // event loop.
        RVServer server(m_window.get(), nullptr, 0);
        QVERIFY(server.isListening());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(peer.waitForConnected(5000));
        QFile config(StyleConfig::instance()->configPath);
        QVERIFY(config.open(QIODevice::ReadOnly));
        clock.start();
        tick.start();
        // A message carries the settings first and then the script, each after its own marker. The
        // window's own config file serves as the settings part.
        peer.write(RVMessage::settingsMarker + config.readAll() + RVMessage::contentMarker + bytes);
        // The socket closes only after the queued bytes have been written, so the script is not
        // cut short.
        peer.disconnectFromHost();
        // Each route has its own decoder, so the expected text comes from RVMessage here and from
        // TextDecoding for a file.
        expected = RVMessage::decode(bytes);
        // The text is waited for first. Until the message has arrived no layout is pending, and
        // the second wait alone would pass at once.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->scriptText(), expected, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 120000);
    } else {
        const QString path = m_dir.filePath(QStringLiteral("freeze.txt"));
        QVERIFY(writeFile(path, bytes));
        clock.start();
        tick.start();
        QVERIFY(m_window->openScriptFile(path));
        expected = TextDecoding::decode(bytes).text;
        QCOMPARE(m_window->scriptText(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 120000);
    }
    // Gives the 5 ms timer time to fire again, so that a hold at the very end is still counted
    // before it stops.
    QTest::qWait(20);
    tick.stop();
    qInfo("%s: %lld ms in all, the window thread was held for at most %lld ms", QTest::currentDataTag(),
          clock.elapsed(), longest);
    // Every character reaches the screen (images without a size show nothing, as they always did).
    const QString shown = shownOnScreen(m_window->mainView());
    if (!expected.startsWith(QLatin1String("<img>")))
        QCOMPARE(shown.trimmed(), expected.trimmed());
}

void TestWords::longScriptLaidOutAside_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addRow("opened from a file") << false;
    QTest::addRow("sent over the port") << true;
}

// A long script is laid out on a worker thread: the earlier one stays on screen meanwhile, and
// the new one then shows every line, in pieces that each lay out in one short go.
void TestWords::longScriptLaidOutAside()
{
    QFETCH(bool, remote);
    // At about 64 characters a line this makes some 9600 lines, enough for the layout to be
    // pending when it is checked below and to end up in more than one piece.
    const QString script = longScript(600 * 1024);
    // Taken while the short script is on screen. It serves twice: the height must not change while
    // the new layout runs, and must grow more than a hundredfold once it is shown.
    const double earlierHeight = m_window->mainView()->prompterScene()->contentHeight();
    if (remote) {
        RVServer server(m_window.get(), nullptr, 0);
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(peer.waitForConnected(5000));
        QFile config(StyleConfig::instance()->configPath);
        QVERIFY(config.open(QIODevice::ReadOnly));
        peer.write(RVMessage::settingsMarker + config.readAll() + RVMessage::contentMarker + script.toUtf8());
        peer.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(m_window->scriptText(), script, 60000);
    } else {
        const QString path = m_dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(writeFile(path, script.toUtf8()));
        QVERIFY(m_window->openScriptFile(path));
        QCOMPARE(m_window->scriptText(), script);
    }
    // The new text is not on screen before it is ready.
    QVERIFY(m_window->layoutPending());
    // scriptText() already returns the new script at this point, while the screen still has the
    // old one. The two agree again when the layout is done.
    QCOMPARE(shownOnScreen(m_window->mainView()), QStringLiteral("The earlier script."));
    QCOMPARE(m_window->mainView()->prompterScene()->contentHeight(), earlierHeight);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    QString expected = script;
    expected.remove(QStringLiteral("[roler_A]"));
    QCOMPARE(shownOnScreen(m_window->mainView()).trimmed(), expected.trimmed());
    const RVGraphicsTextItem *item = m_window->mainView()->prompterScene()->textItem();
    QVERIFY(item->pieceCount() > 1);
    // Pieces are cut at line breaks, so one can be longer than pieceChars. Twice that is the
    // bound, which keeps the layout of a single piece short.
    for (int i = 0; i < item->pieceCount(); ++i)
        QVERIFY(item->pieceDocument(i)->characterCount() < 2 * RVLayoutJob::pieceChars);
    QVERIFY(m_window->mainView()->prompterScene()->contentHeight() > 100 * earlierHeight);

    // Laid out in pieces, the text is as tall as laid out in one go at the window.
    const double pieced = m_window->mainView()->prompterScene()->contentHeight();
    const qsizetype threshold = RVMainWindow::backgroundLayoutChars;
    // With the threshold at the largest value no script counts as long, so setScriptText() lays
    // out the whole text before it returns. The value is static, so it goes back right after the
    // call, before a check can end the slot.
    RVMainWindow::backgroundLayoutChars = std::numeric_limits<qsizetype>::max();
    m_window->setScriptText(script);
    RVMainWindow::backgroundLayoutChars = threshold;
    QVERIFY(!m_window->layoutPending());
    QVERIFY(qAbs(m_window->mainView()->prompterScene()->contentHeight() - pieced) < 2.0);
}

void TestWords::cancelKeepsScriptOnScreen_data()
{
    QTest::addColumn<bool>("fromEditor");
    QTest::addRow("a script opened from a file") << false;
    QTest::addRow("an edited script") << true;
}

// Cancel in the status bar, shown while a long layout runs, keeps the script on screen with
// its text; an edit goes back to the editor with nothing lost.
void TestWords::cancelKeepsScriptOnScreen()
{
    QFETCH(bool, fromEditor);
    const int delay = RVMainWindow::layoutProgressDelayMs;
    // With no delay the progress widget comes up at once, and the test need not wait for it. The
    // usual value is put back below, once the layout has been started.
    RVMainWindow::layoutProgressDelayMs = 0;
    // The layout must still be running when the button is clicked, so this script is about five
    // times as long as the one in longScriptLaidOutAside().
    const QString script = longScript(3 * 1024 * 1024);
    QAction *edit = m_window->findChild<QAction *>(QStringLiteral("actionEdit"));
    auto *editor = m_window->findChild<QPlainTextEdit *>();
    QVERIFY(edit);
    QVERIFY(editor);
    if (fromEditor) {
        // The first trigger opens the editor. The second closes it and hands its text to the
        // window, which starts the layout.
        edit->trigger();
        QVERIFY(edit->isChecked());
        editor->setPlainText(script);
        edit->trigger();
        QVERIFY(!edit->isChecked());
    } else {
        const QString path = m_dir.filePath(QStringLiteral("long.txt"));
        QVERIFY(writeFile(path, script.toUtf8()));
        QVERIFY(m_window->openScriptFile(path));
    }
    RVMainWindow::layoutProgressDelayMs = delay;
    QVERIFY(m_window->layoutPending());
    QWidget *progress = nullptr;
    // The widget may not exist yet, so the lookup is part of the condition that is tried again,
    // and progress keeps what the last try found.
    QTRY_VERIFY((progress = m_window->findChild<QWidget *>(QStringLiteral("layoutProgress")))
                && progress->isVisible());
    auto *cancel = progress->findChild<QPushButton *>(QStringLiteral("cancelLayout"));
    QVERIFY(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // mouseClick() delivers the click before it returns, and no wait follows, so the layout has to
    // be given up inside the button's handler.
    QVERIFY(!m_window->layoutPending());
    QVERIFY(!progress->isVisible());
    QCOMPARE(m_window->scriptText(), QStringLiteral("The earlier script."));
    QCOMPARE(shownOnScreen(m_window->mainView()), QStringLiteral("The earlier script."));
    QVERIFY(m_window->statusBar()->currentMessage().contains(QLatin1String("cancelled")));
    QCOMPARE(edit->isChecked(), fromEditor);
    if (fromEditor) {
        QCOMPARE(editor->toPlainText(), script);
        // The editor still holds the whole script, so closing it once more starts the layout
        // afresh. This time it runs to its end and the script is taken over.
        edit->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
        QCOMPARE(m_window->scriptText(), script);
    }
    // Nothing that was cancelled shows up later.
    QTest::qWait(200);
    // Left out for the edited script, which was laid out again just above and is now rightly on
    // screen.
    if (!fromEditor)
        QCOMPARE(shownOnScreen(m_window->mainView()), QStringLiteral("The earlier script."));
}

// A script that arrives while a long one is laid out replaces it, and the long one's layout
// never shows.
void TestWords::newerScriptWins()
{
    m_window->setScriptText(longScript(400 * 1024));
    QVERIFY(m_window->layoutPending());
    // Arrives while the first layout is running. The words "newer line" tell the two scripts
    // apart, since their lines are otherwise built alike.
    m_window->setScriptText(longScript(300 * 1024, QStringLiteral("newer line")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->layoutPending(), 60000);
    QVERIFY(shownOnScreen(m_window->mainView()).contains(QLatin1String("newer line")));
    // Here the long layout is overtaken by a script short enough to be laid out within the call,
    // so nothing is pending right afterwards. The wait of 300 ms gives a late result of the long
    // one time to arrive, which would then replace the short text.
    m_window->setScriptText(longScript(400 * 1024));
    m_window->setScriptText(QStringLiteral("A short script."));
    QVERIFY(!m_window->layoutPending());
    QTest::qWait(300);
    QCOMPARE(shownOnScreen(m_window->mainView()), QStringLiteral("A short script."));
}

void TestWords::layoutStaysBounded_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("objects"); // inline objects Qt lays out
    QTest::addColumn<int>("longestRun"); // the longest stretch the line breaker cannot break
    QString unsized;
    QString sized;
    // A thousand tags of each kind. Without a size none may leave an inline object; with a size
    // 256 may, so the other 744 must be dropped.
    for (int i = 0; i < 1000; ++i) {
        unsized += QStringLiteral("<img>");
        sized += QStringLiteral("<img width=4 height=4>");
    }
    QTest::addRow("images without a size are left out") << unsized << 0 << 0;
    QTest::addRow("only the first 256 sized images keep their room") << sized << 256 << 0;
    // 5000 characters in stretches of at most 160 need at least 31 break opportunities. A
    // longestRun of 0, as in the image rows, turns that check off.
    QTest::addRow("a long word gets break opportunities") << QString(5000, QLatin1Char('x')) << 0 << 160;
    QTest::addRow("replacement characters get break opportunities")
        << QString(5000, QChar(QChar::ReplacementCharacter)) << 0 << 160;
}

// Qt's layout takes time growing with the square of the inline objects in a paragraph and of
// a stretch it cannot break: both stay bounded in what the prompter lays out.
void TestWords::layoutStaysBounded()
{
    QFETCH(QString, script);
    QFETCH(int, objects);
    QFETCH(int, longestRun);
    m_window->setScriptText(script);
    QCOMPARE(m_window->scriptText(), script);
    // toRawText() keeps the object and zero-width characters that are counted here. No wait comes
    // before it, so these scripts must be short enough to be laid out within setScriptText(); the
    // longest has 22000 characters.
    const QString raw = m_window->mainView()->prompterScene()->textItem()->document()->toRawText();
    QCOMPARE(int(raw.count(QChar::ObjectReplacementCharacter)), objects);
    int run = 0;
    int longest = 0;
    for (const QChar c : raw) {
        // A blank or a zero-width space ends a stretch. For "xx", a zero-width space and "xxx",
        // run goes 1, 2, 0, 1, 2, 3 and longest becomes 3.
        run = c.isSpace() || c == QChar(0x200B) ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    if (longestRun > 0)
        QVERIFY2(longest <= longestRun, qPrintable(QString::number(longest)));
}

// Stands in for LibreOffice: writes its process id beside itself and waits, as a long
// conversion does.
QString TestWords::standIn()
{
    const QString folder = m_dir.filePath(QStringLiteral("standin"));
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/soffice"));
    // The shell script is written once and then reused by later rows, as m_dir lasts for the whole
    // test. An empty result tells the caller that it could not be written.
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("#!/bin/sh\n"
                   "echo $$ > \"${0%/*}/pid\"\n"
                   "exec /bin/sleep 600\n");
        // Closed before anyone starts it, because Linux refuses to run a file that is open for
        // writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Removed on each call, so that a wait for the pid file cannot be met by the number of an
    // earlier process.
    QFile::remove(folder + QStringLiteral("/pid"));
    return folder;
}

void TestWords::signalDuringConversion_data()
{
    QTest::addColumn<int>("signal");
    QTest::addRow("SIGTERM") << int(SIGTERM);
    QTest::addRow("SIGINT") << int(SIGINT);
    QTest::addRow("SIGHUP") << int(SIGHUP);
}

// The real program, ended by a signal while the stand-in converts: it ends as Quit does, and
// neither the stand-in nor the private folder with the copy of the document is left.
void TestWords::signalDuringConversion()
{
    QFETCH(int, signal);
    const QString folder = standIn();
    QVERIFY(!folder.isEmpty());
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("rolvane"));
    QVERIFY(QFile::copy(QStringLiteral(ROLVANE_PROGRAM), program));
    QProcess rolvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), folder + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("TMPDIR"), m_tmp);
    rolvane.setProcessEnvironment(environment);
    rolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    rolvane.start(program, { fixture(QStringLiteral("words.docx")) });
    QVERIFY(rolvane.waitForStarted());
    // A number in the file means that the conversion is really under way. A signal sent earlier
    // could reach the program before it has a child process or a private folder, and the checks at
    // the end would then prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(readPid(folder + QStringLiteral("/pid")) > 0, 30000);
    const qint64 office = readPid(folder + QStringLiteral("/pid"));
    QVERIFY(processAlive(office));
    QCOMPARE(privateFolders().size(), 1);
    ::kill(pid_t(rolvane.processId()), signal);
    QVERIFY(rolvane.waitForFinished(30000));
    // NormalExit shows that the program handled the signal and ended by itself. Had the signal's
    // default action ended it, QProcess would report CrashExit.
    QCOMPARE(rolvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(rolvane.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(office), 10000);
    QCOMPARE(privateFolders(), QStringList());
}

void TestWords::signalDuringLayout_data()
{
    QTest::addColumn<int>("afterMs");
    // Two delays aim at different stages of the work. Which stage each one meets depends on the
    // speed of the machine, so the slot asks for the same clean end at both.
    QTest::addRow("while reading or laying out") << 1500;
    QTest::addRow("later") << 4000;
}

// A long script is still being read, built or laid out on worker threads when the signal
// comes: they end before the program does, which ends as Quit does.
void TestWords::signalDuringLayout()
{
    QFETCH(int, afterMs);
    const QString script = m_dir.filePath(QStringLiteral("huge.txt"));
    QVERIFY(writeFile(script, longScript(12 * 1024 * 1024).toUtf8()));
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("rolvane"));
    QVERIFY(QFile::copy(QStringLiteral(ROLVANE_PROGRAM), program));
    QProcess rolvane;
    rolvane.setProcessChannelMode(QProcess::ForwardedChannels);
    rolvane.start(program, { script });
    QVERIFY(rolvane.waitForStarted());
    QTest::qWait(afterMs);
    // Shows that the program is still there to receive the signal. Without this, a program that
    // had already ended by itself with code 0 would pass.
    QCOMPARE(rolvane.state(), QProcess::Running);
    ::kill(pid_t(rolvane.processId()), SIGTERM);
    QVERIFY(rolvane.waitForFinished(30000));
    QCOMPARE(rolvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(rolvane.exitCode(), 0);
}

// A copy killed outright leaves its folder and LibreOffice behind; the next start removes both.
void TestWords::staleFolderRemovedAtStart()
{
    const QString folder = standIn();
    QTemporaryDir programDir;
    const QString program = programDir.filePath(QStringLiteral("rolvane"));
    QVERIFY(QFile::copy(QStringLiteral(ROLVANE_PROGRAM), program));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), folder + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("TMPDIR"), m_tmp);
    QProcess killed;
    killed.setProcessEnvironment(environment);
    killed.start(program, { fixture(QStringLiteral("words.docx")) });
    QVERIFY(killed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(readPid(folder + QStringLiteral("/pid")) > 0, 30000);
    const qint64 office = readPid(folder + QStringLiteral("/pid"));
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(10000));
    QVERIFY(processAlive(office));
    QCOMPARE(privateFolders().size(), 1);

    QProcess next;
    next.setProcessEnvironment(environment);
    // It gets the same TMPDIR, so it looks where the killed copy left its folder. It runs on until
    // the SIGTERM below, so the waits in between see what is removed after the start and not what
    // is removed on quitting.
    next.start(program, {});
    QVERIFY(next.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(privateFolders(), QStringList(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(office), 10000);
    ::kill(pid_t(next.processId()), SIGTERM);
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitCode(), 0);
}

QTEST_MAIN(TestWords)
#include "tst_words.moc"
