#include "documentconverter.h"
#include "scriptdocument.h"
#include "styleconfig.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

// Reading scripts from .txt files, and from .doc/.docx files through a real LibreOffice.
// Every test runs with TMPDIR pointing at a fresh empty folder, which must be empty again
// afterwards, and checks that the fixture folder is unchanged.
class TestLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void plainText_data();
    void plainText();
    void refused_data();
    void refused();
    void failedLoadKeepsEarlierText();

    void documents_data();
    void documents();
    void notADocument();
    void officeMissing();
    void officeFoundUnderEitherName_data();
    void officeFoundUnderEitherName();
    void observerWaitingForTheEnd();
    void oneLoadAtATime();
    void timeoutKillsLibreOffice();
    void cancel();

private:
    QString fixture(const QString &name) const { return m_fixtures + QLatin1Char('/') + name; }
    QString writeStandIn(const QString &folder, const QString &name, const QByteArray &script);
    QString slowStandIn();
    // The name matters because the program is looked up on the PATH under more than one name; the
    // tests that don't care use soffice.
    QString fastStandIn(const QString &name = QStringLiteral("soffice"));
    static QStringList listing(const QString &folder);

    QString m_fixtures;
    // Taken once before the first test and compared after each one, so a change shows up right
    // after the test that made it.
    QStringList m_fixtureListing;
    QByteArray m_path;
    // Null when TMPDIR was not set at the start, which init() tells apart from set but empty.
    QByteArray m_tmpdir;
    QString m_startDir;
    // Held by pointer so that each test row gets a new folder; resetting it deletes the folder
    // with all that the row put there.
    std::unique_ptr<QTemporaryDir> m_root;
};

// Every file and folder below `folder`, with size and time of last change.
QStringList TestLoading::listing(const QString &folder)
{
    // Joins path, size and time into one string per entry, so two states of a folder can be
    // compared as plain lists and a failure shows what differs. An empty folder gives an empty
    // list.
    QStringList entries;
    // Hidden and System are needed to see dot files, sockets, fifos and dangling links; without
    // them a leftover lock file or pipe would go unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << QStringLiteral("%1 %2 %3")
                       .arg(info.filePath())
                       .arg(info.size())
                       .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // The iterator promises no order, so two listings of an unchanged folder could differ without
    // this.
    entries.sort();
    return entries;
}

// Runs once, before the data functions as well, which is why those may already call fixture(). A
// failure here keeps the tests from running at all.
void TestLoading::initTestCase()
{
    // Sends the standard writable locations to test folders, so the user's own settings and data
    // are left alone.
    QStandardPaths::setTestModeEnabled(true);
    m_fixtures = QStringLiteral(ROLVANE_TEST_DATA "/loading");
    // Tells a wrong or incomplete test data path apart from a loading failure before any test
    // starts.
    QVERIFY(QFileInfo(fixture(QStringLiteral("script.docx"))).isFile());
    m_fixtureListing = listing(m_fixtures);
    m_path = qgetenv("PATH");
    m_tmpdir = qgetenv("TMPDIR");
    m_startDir = QDir::currentPath();
}

// Runs before every data row, not just once per test function, so rows share no files. The order
// matters: TMPDIR must be back at its first value before the new root folder is made.
void TestLoading::init()
{
    // QTemporaryDir creates its folder below QDir::tempPath(), which reads TMPDIR. After the first
    // row TMPDIR still names the tmp folder of the row before, which cleanup() has deleted, so the
    // new folder could not be created there.
    if (m_tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // The StyleConfig instance outlives the row, so its path has to follow each new root folder.
    StyleConfig::instance()->configPath = m_root->filePath(QStringLiteral("config.ini"));
    QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("tmp")));
    qputenv("TMPDIR", QFile::encodeName(m_root->filePath(QStringLiteral("tmp"))));
    // Makes sure Qt really picks up the new value; otherwise the leftover check would look at a
    // folder nobody uses.
    QCOMPARE(QDir::tempPath(), m_root->filePath(QStringLiteral("tmp")));
    // The default is shared by all converters and timeoutKillsLibreOffice() lowers it to 1500 ms,
    // so it is raised again here for a real LibreOffice with a slow first start.
    DocumentConverter::setDefaultTimeout(120 * 1000);
}

// Runs after failed rows too. PATH and the working folder come first because a failing check below
// returns at once, and the next row would otherwise inherit them.
void TestLoading::cleanup()
{
    qputenv("PATH", m_path);
    // documents() may have moved into a folder below m_root; the process has to leave it before
    // that folder is deleted.
    QDir::setCurrent(m_startDir);
    const QStringList left = listing(m_root->filePath(QStringLiteral("tmp")));
    QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("left in TMPDIR: ") + left.join(QLatin1String(", "))));
    QCOMPARE(listing(m_fixtures), m_fixtureListing);
    m_root.reset();
}

// Writes an executable script and returns its folder, not its path, because the callers put the
// result straight into PATH. If the file can't be opened the result is a null string.
QString TestLoading::writeStandIn(const QString &folder, const QString &name, const QByteArray &script)
{
    QDir(m_root->path()).mkpath(folder);
    const QString path = m_root->filePath(folder + QLatin1Char('/') + name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(script);
    // Closed before anyone runs it: the content must be flushed, and Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    // The shell has to read the script, so the execute bit alone would not do.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return m_root->filePath(folder);
}

// Never answers. Writes its arguments to "arguments" and the id of the child it waits for to
// "sleeper", beside itself; PATH holds only its own folder, so it names programs in full.
QString TestLoading::slowStandIn()
{
    return writeStandIn(QStringLiteral("slow"), QStringLiteral("soffice"),
                        "#!/bin/sh\n"
                        "here=${0%/*}\n"
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/arguments\"\n"
                        "/bin/sleep 600 &\n"
                        "echo $! > \"$here/sleeper\"\n"
                        "wait\n");
}

// Answers at once with a text file where LibreOffice would write it.
QString TestLoading::fastStandIn(const QString &name)
{
    return writeStandIn(QStringLiteral("fast-") + name, name,
                        "#!/bin/sh\n"
                        "out=\n"
                        "while [ $# -gt 1 ]; do\n"
                        "  if [ \"$1\" = --outdir ]; then out=$2; fi\n"
                        "  shift\n"
                        "done\n"
                        "input=${1##*/}\n"
                        "printf '\\357\\273\\277stand-in text\\r\\nline two' > \"$out/${input%.*}.txt\"\n");
}

void TestLoading::plainText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    // One text in several encodings: umlauts and CJK characters come out wrong if the encoding or
    // byte order is mistaken.
    const QString text
        = QStringLiteral(u"[roler_A]Grüße aus Köln.\n[roler_B]中文：你好。日本語：こんにちは。\n");
    // The system encoding is UTF-8 on Linux.
    QTest::addRow("utf-8 without byte-order mark") << "utf8.txt" << text;
    QTest::addRow("utf-8 with byte-order mark") << "utf8-bom.txt" << text;
    QTest::addRow("utf-16 le with byte-order mark") << "utf16le-bom.txt" << text;
    QTest::addRow("utf-16 be with byte-order mark") << "utf16be-bom.txt" << text;
    QTest::addRow("utf-32 le with byte-order mark") << "utf32le-bom.txt" << text;
    QTest::addRow("crlf line ends kept")
        << "crlf.txt" << QStringLiteral("[roler_A]first line\r\nsecond line\r\n\r\nlast line");
    // The incomplete last character must show up as U+FFFD instead of vanishing silently.
    QTest::addRow("sequence cut off at the end was dropped")
        << "truncated-utf8.txt" << QStringLiteral(u"last word: caf\uFFFD");
    QTest::addRow("empty file") << "empty.txt" << QString();
    QTest::addRow("only the last dot counts")
        << "notes.final.txt" << QStringLiteral("notes with two dots in the name\n");
    QTest::addRow("upper-case suffix") << "script.TXT" << QStringLiteral("upper-case suffix\n");
}

void TestLoading::plainText()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);

    ScriptDocument document;
    // Text set beforehand shows that load() replaces it. Without it the empty file's row would
    // pass even if load() did nothing.
    document.setText(QStringLiteral("previous script"));
    QVERIFY2(document.load(fixture(file)), qPrintable(document.loadError()));
    QCOMPARE(document.text(), expected);
    QVERIFY(document.loadError().isEmpty());
}

void TestLoading::refused_data()
{
    QTest::addColumn<QString>("path");
    // False where load() must fail without leaving a message.
    QTest::addColumn<bool>("explained");

    QTest::addRow("mixed-case txt suffix") << fixture(QStringLiteral("script.Txt")) << true;
    QTest::addRow("mixed-case docx suffix") << fixture(QStringLiteral("script.Docx")) << true;
    QTest::addRow("no suffix") << fixture(QStringLiteral("script")) << true;
    QTest::addRow("dot at the end") << fixture(QStringLiteral("script.")) << true;
    // The dot belongs to the folder, so a suffix search over the whole path would wrongly find one
    // here.
    QTest::addRow("dot only in the folder name")
        << QStringLiteral(ROLVANE_TEST_DATA "/loading.txt/script") << true;
    // A cancelled file dialog: nothing to read and nothing to tell.
    QTest::addRow("empty path") << QString() << false;
    QTest::addRow("missing file") << fixture(QStringLiteral("missing.txt")) << true;
    QTest::addRow("missing document") << fixture(QStringLiteral("missing.docx")) << true;
    // This bare name and the ones below are placeholders: QtTest calls the data function before
    // init(), so the row's m_root does not exist yet. refused() creates the file and puts in its
    // full path.
    QTest::addRow("folder named like a script") << QStringLiteral("folder.txt") << true;
#ifdef Q_OS_UNIX
    QTest::addRow("fifo named like a script does not hang") << QStringLiteral("fifo.txt") << true;
#endif
    QTest::addRow("a byte over the size limit, before it is read") << QStringLiteral("oversized.txt") << true;
}

void TestLoading::refused()
{
    QFETCH(QString, path);
    QFETCH(bool, explained);

    if (path == QLatin1String("folder.txt")) {
        // The name passes the suffix check, so the refusal has to come from looking at what the
        // path is.
        QVERIFY(QDir(m_root->path()).mkdir(path));
        path = m_root->filePath(path);
    }
#ifdef Q_OS_UNIX
    if (path == QLatin1String("fifo.txt")) {
        path = m_root->filePath(path);
        // Opening a fifo for reading blocks until a writer comes, and none ever does here. A
        // load() that simply opened it would never return.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
#endif
    // 64 MiB and a byte, made sparse so that it costs nothing: refused unread.
    const bool oversized = path == QLatin1String("oversized.txt");
    if (oversized) {
        path = m_root->filePath(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 64 * 1024 * 1024 + 1 is 67108865 bytes, the smallest size over the limit. The file is
        // closed at the end of this block, before load() sees it.
        QVERIFY(file.resize(qint64(64) * 1024 * 1024 + 1));
    }

    ScriptDocument document;
    document.setText(QStringLiteral("previous script"));
    QVERIFY(!document.load(path));
    QCOMPARE(document.text(), QStringLiteral("previous script"));
    // Checks both directions: a message where one is due, and none for the empty path.
    QCOMPARE(document.loadError().isEmpty(), !explained);
    if (explained)
        QVERIFY2(document.loadError().contains(QFileInfo(path).fileName()), qPrintable(document.loadError()));
    // Matches both missing.txt and missing.docx. The test fails to open the same path itself to
    // learn the wording, so the check holds in any system language.
    if (path.startsWith(fixture(QStringLiteral("missing")))) {
        // The system's own words for the failure are part of the message.
        QFile missing(path);
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QVERIFY2(document.loadError().contains(missing.errorString()), qPrintable(document.loadError()));
    }
    if (oversized)
        QVERIFY2(document.loadError().contains(QLatin1String("larger than 64 MB")),
                 qPrintable(document.loadError()));
}

// Runs several loads on one document, so that state left by one could disturb the next: failures
// keep the text and set an error, and the final success clears both, although the new text is
// empty.
void TestLoading::failedLoadKeepsEarlierText()
{
    ScriptDocument document;
    QVERIFY(document.load(fixture(QStringLiteral("crlf.txt"))));
    const QString first = document.text();
    QVERIFY(!first.isEmpty());
    QVERIFY(!document.load(fixture(QStringLiteral("missing.txt"))));
    QVERIFY(!document.loadError().isEmpty());
    QCOMPARE(document.text(), first);
    QVERIFY(!document.load(fixture(QStringLiteral("script.Txt"))));
    QCOMPARE(document.text(), first);
    QVERIFY(document.load(fixture(QStringLiteral("empty.txt"))));
    QVERIFY(document.loadError().isEmpty());
    QCOMPARE(document.text(), QString());
}

void TestLoading::documents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedFile");
    // True when script.docx is first copied under the row's name into a folder of its own, which
    // becomes the working folder.
    QTest::addColumn<bool>("copied");

    QTest::addRow("docx") << "script.docx"
                          << "script.docx.expected" << false;
    QTest::addRow("doc") << "script.doc"
                         << "script.doc.expected" << false;
    // Given relative to the working folder, so that a careless caller would pass "-script..."
    // to LibreOffice as it is, where it reads as an option.
    QTest::addRow("name starting with a dash, with a blank and non-ascii")
        << QStringLiteral(u"-script 台本.DOCX") << "script.docx.expected" << true;
}

void TestLoading::documents()
{
    QFETCH(QString, file);
    QFETCH(QString, expectedFile);
    QFETCH(bool, copied);
    // Fails rather than skips when LibreOffice is absent, so a run without it can't pass for a
    // full one.
    QVERIFY2(!DocumentConverter::findOffice().isEmpty(), "LibreOffice (soffice) is needed on the PATH");

    QString path = fixture(file);
    QString folder = m_fixtures;
    if (copied) {
        folder = m_root->filePath(QStringLiteral("documents"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(fixture(QStringLiteral("script.docx")), folder + QLatin1Char('/') + file));
        QVERIFY(QDir::setCurrent(folder));
        // Just the file name, so the path starts with the dash; an absolute path would hide the
        // problem.
        path = file;
    }
    // Taken after the copy and compared at the end. It also covers the copied case, whose folder
    // cleanup() doesn't look at, and would show a lock file left beside the document.
    const QStringList before = listing(folder);

    QFile expectedData(fixture(expectedFile));
    QVERIFY(expectedData.open(QIODevice::ReadOnly));
    const QByteArray exported = expectedData.readAll();
    // LibreOffice's UTF-8 export begins with a byte-order mark, which is not part of the text.
    QVERIFY(exported.startsWith("\xef\xbb\xbf"));
    // Skips the three bytes of the mark, so the comparison also proves that load() removed it.
    const QString expected = QString::fromUtf8(exported.mid(3));

    ScriptDocument document;
    document.setText(QStringLiteral("previous script"));
    QString workingDirectory;
    bool wasRunning = false;
    document.setConversionObserver([&](DocumentConverter *converter) {
        // Copied out here because the checks come after load(), when the conversion is over and
        // its working folder must be gone.
        wasRunning = converter->isRunning();
        workingDirectory = converter->workingDirectory();
    });
    QVERIFY2(document.load(path), qPrintable(document.loadError()));
    QVERIFY(wasRunning);
    QVERIFY2(workingDirectory.startsWith(QDir::tempPath() + QLatin1Char('/')), qPrintable(workingDirectory));
    QVERIFY(!QFileInfo::exists(workingDirectory));
    QCOMPARE(document.text(), expected);
    // The comparison above trusts the expected file. These samples make sure that file itself
    // still has the line break, bullet, time and CJK text, should it ever be exported anew.
    for (const QString &part :
         { QStringLiteral("[roler_A]Good evening"), QStringLiteral("manual break"),
           QStringLiteral(u"• The markets"), QStringLiteral("20:00"),
           QStringLiteral(u"中文：各位观众，晚上好。"), QStringLiteral(u"日本語：皆さん、こんばんは。") })
        QVERIFY2(document.text().contains(part), qPrintable(part));
    QVERIFY(document.loadError().isEmpty());
    QCOMPARE(listing(folder), before);
}

void TestLoading::notADocument()
{
    QVERIFY2(!DocumentConverter::findOffice().isEmpty(), "LibreOffice (soffice) is needed on the PATH");
    ScriptDocument document;
    document.setText(QStringLiteral("previous script"));
    DocumentConverter::Status status = DocumentConverter::Idle;
    document.setConversionObserver([&](DocumentConverter *converter) {
        // With the converter as context object the connection ends with it, and the status is read
        // at the moment of finished(), while the converter surely exists.
        QObject::connect(converter, &DocumentConverter::finished, converter,
                         [&status, converter] { status = converter->status(); });
    });
    QVERIFY(!document.load(fixture(QStringLiteral("not-a-document.docx"))));
    // Tells a conversion that ran and failed from a missing program or a timeout, which load()
    // alone reports as the same false.
    QCOMPARE(status, DocumentConverter::Failed);
    QCOMPARE(document.text(), QStringLiteral("previous script"));
    QVERIFY2(document.loadError().contains(QLatin1String("not-a-document.docx")),
             qPrintable(document.loadError()));
}

void TestLoading::officeMissing()
{
    // Created inside the watched TMPDIR, but destroyed when this function returns, before
    // cleanup() lists that folder.
    QTemporaryDir empty;
    qputenv("PATH", QFile::encodeName(empty.path()));
    QVERIFY(DocumentConverter::findOffice().isEmpty());

    ScriptDocument document;
    document.setText(QStringLiteral("previous script"));
    DocumentConverter::Status status = DocumentConverter::Idle;
    bool finishedLater = false;
    document.setConversionObserver([&](DocumentConverter *converter) {
        // A progress dialog opened now must still see the end.
        QObject::connect(converter, &DocumentConverter::finished, converter,
                         [&status, &finishedLater, converter] {
                             status = converter->status();
                             finishedLater = true;
                         });
    });
    QVERIFY(!document.load(fixture(QStringLiteral("script.docx"))));
    // Proves that finished() comes after the observer has connected, even though no process could
    // be started. An earlier signal would leave a dialog open for good.
    QVERIFY(finishedLater);
    QCOMPARE(status, DocumentConverter::NotInstalled);
    QCOMPARE(document.text(), QStringLiteral("previous script"));
    QVERIFY2(document.loadError().contains(QLatin1String("LibreOffice")), qPrintable(document.loadError()));
}

void TestLoading::officeFoundUnderEitherName_data()
{
    QTest::addColumn<QString>("program");
    QTest::addRow("soffice") << "soffice";
    QTest::addRow("libreoffice") << "libreoffice";
}

void TestLoading::officeFoundUnderEitherName()
{
    QFETCH(QString, program);
    // PATH holds one folder with one program, so the row can't pass by finding the other name or
    // an installed LibreOffice.
    qputenv("PATH", QFile::encodeName(fastStandIn(program)));

    ScriptDocument document;
    QVERIFY2(document.load(fixture(QStringLiteral("script.docx"))), qPrintable(document.loadError()));
    // Decoded as any text file: mark dropped, line ends kept.
    QCOMPARE(document.text(), QStringLiteral("stand-in text\r\nline two"));
}

// The observer itself spins an event loop until the conversion is over, so finished() has already
// been emitted when load() gets control back. load() must notice that instead of waiting for a
// second signal.
void TestLoading::observerWaitingForTheEnd()
{
    qputenv("PATH", QFile::encodeName(fastStandIn()));
    ScriptDocument document;
    bool ended = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool hung = false;
    document.setConversionObserver([&](DocumentConverter *converter) {
        // Like a progress dialog run with exec() that closes on finished().
        QEventLoop dialog;
        QObject::connect(converter, &DocumentConverter::finished, &dialog, &QEventLoop::quit);
        dialog.exec();
        ended = !converter->isRunning();
        // If load() then waited for a signal that has already come, break it free.
        QObject::connect(&watchdog, &QTimer::timeout, converter, [&hung, converter] {
            hung = true;
            emit converter->finished(false);
        });
        // Started after the nested loop has ended, so it times just the rest of load(). If that
        // hangs, the faked finished() ends the wait after 10 seconds and the test fails on hung
        // instead of blocking the run.
        watchdog.start(10000);
    });
    QVERIFY2(document.load(fixture(QStringLiteral("script.docx"))), qPrintable(document.loadError()));
    watchdog.stop();
    QVERIFY(ended);
    QVERIFY(!hung);
    QCOMPARE(document.text(), QStringLiteral("stand-in text\r\nline two"));
}

void TestLoading::oneLoadAtATime()
{
    qputenv("PATH", QFile::encodeName(fastStandIn()));
    ScriptDocument document;
    // Starts as true so that the test also fails if the observer is never called.
    bool nested = true;
    QString nestedError;
    document.setConversionObserver([&](DocumentConverter *) {
        // Say a second open command slipped through while the first still runs.
        nested = document.load(fixture(QStringLiteral("utf8.txt")));
        nestedError = document.loadError();
    });
    QVERIFY2(document.load(fixture(QStringLiteral("script.docx"))), qPrintable(document.loadError()));
    QVERIFY(!nested);
    QVERIFY(!nestedError.isEmpty());
    // The outer load is not disturbed by the refused one, and its success clears the error that
    // one left.
    QCOMPARE(document.text(), QStringLiteral("stand-in text\r\nline two"));
    QVERIFY(document.loadError().isEmpty());
}

void TestLoading::timeoutKillsLibreOffice()
{
    const QString bin = slowStandIn();
    qputenv("PATH", QFile::encodeName(bin));
    // Long enough for the script to write both of its files, far shorter than its sleep of 600
    // seconds.
    DocumentConverter::setDefaultTimeout(1500);

    // The scroll timer of the window stands for everything that must go on meanwhile.
    int ticks = 0;
    QTimer scroll;
    connect(&scroll, &QTimer::timeout, this, [&ticks] { ++ticks; });
    // The timer fires only if load() keeps the event loop turning. In 1500 ms about 75 ticks are
    // possible; asking for 5 leaves room for a busy machine.
    scroll.start(20);

    ScriptDocument document;
    document.setText(QStringLiteral("previous script"));
    DocumentConverter::Status status = DocumentConverter::Idle;
    document.setConversionObserver([&](DocumentConverter *converter) {
        QObject::connect(converter, &DocumentConverter::finished, converter,
                         [&status, converter] { status = converter->status(); });
    });
    QVERIFY(!document.load(fixture(QStringLiteral("script.docx"))));
    scroll.stop();
    QCOMPARE(status, DocumentConverter::TimedOut);
    QCOMPARE(document.text(), QStringLiteral("previous script"));
    QVERIFY2(document.loadError().contains(QLatin1String("script.docx")), qPrintable(document.loadError()));
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));

    // How LibreOffice was called: a private profile, output and input in the private folder,
    // and nothing that could read as an option where a file is meant.
    QFile recorded(bin + QStringLiteral("/arguments"));
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QStringList arguments
        = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The script writes one argument per line: the profile, five fixed words, the output folder
    // and the input file. The blank in the filter name shows that it arrives as a single argument.
    QCOMPARE(arguments.size(), 8);
    const QString tmp = QDir::tempPath() + QLatin1Char('/');
    QVERIFY2(arguments.at(0).startsWith(QStringLiteral("-env:UserInstallation=file://") + tmp),
             qPrintable(arguments.at(0)));
    QCOMPARE(arguments.mid(1, 5),
             QStringList({ u"--headless"_s, u"--norestore"_s, u"--convert-to"_s, u"txt:Text (encoded):UTF8"_s,
                           u"--outdir"_s }));
    QVERIFY(arguments.at(6).startsWith(tmp));
    QVERIFY(arguments.at(7).startsWith(tmp));
    // The input lies in the private folder under a name that keeps the suffix, not at the
    // fixture's own path.
    QVERIFY(arguments.at(7).endsWith(QLatin1String(".docx")));

#ifdef Q_OS_LINUX
    // The stand-in's own child is killed with it, as soffice.bin must be.
    QFile sleeperFile(bin + QStringLiteral("/sleeper"));
    QVERIFY(sleeperFile.open(QIODevice::ReadOnly));
    const QByteArray sleeper = sleeperFile.readAll().trimmed();
    QVERIFY(!sleeper.isEmpty());
    auto alive = [&sleeper] {
        // A line of this file looks like "4242 (sleep) S 1 ...". The name may itself hold blanks
        // or brackets, so the state is found from the last bracket: here at index 11, which puts
        // the S at 13. A missing file means the process is gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(sleeper)));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype paren = line.lastIndexOf(')');
        // Z marks a zombie, killed but not yet collected by its parent, and counts as dead.
        return paren >= 0 && line.mid(paren + 2, 1) != "Z";
    };
    // The kill takes effect a moment later, so the check is repeated for a while before it fails.
    QTRY_VERIFY(!alive());
#endif
}

void TestLoading::cancel()
{
    qputenv("PATH", QFile::encodeName(slowStandIn()));
    ScriptDocument document;
    document.setText(QStringLiteral("previous script"));
    DocumentConverter::Status status = DocumentConverter::Idle;
    QString source;
    document.setConversionObserver([&](DocumentConverter *converter) {
        source = converter->sourcePath();
        QObject::connect(converter, &DocumentConverter::finished, converter,
                         [&status, converter] { status = converter->status(); });
        // The operator presses Cancel in the progress dialog a moment later.
        QTimer::singleShot(300, converter, &DocumentConverter::cancel);
    });
    QVERIFY(!document.load(fixture(QStringLiteral("script.doc"))));
    // The converter reports the path the user gave, not that of a working copy.
    QCOMPARE(source, fixture(QStringLiteral("script.doc")));
    QCOMPARE(status, DocumentConverter::Cancelled);
    QCOMPARE(document.text(), QStringLiteral("previous script"));
    QVERIFY2(document.loadError().contains(QLatin1String("script.doc")), qPrintable(document.loadError()));
}

// A QCoreApplication is enough for the timers, processes and event loops used here, so the tests
// run without a display.
QTEST_GUILESS_MAIN(TestLoading)
#include "tst_loading.moc"
