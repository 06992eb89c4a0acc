/*
 * Installs the built program under a temporary prefix and packs it as a Debian package, then
 * checks both from the outside with command-line tools and by running the installed binary.
 * initTestCase does the two slow steps once and leaves their places in m_root and m_deb, which the
 * tests and their data functions read. Tool calls go through run(), which hands back exit code and
 * merged output, so that a failed check can print what the tool said. The window checks poll
 * xdotool through the small helpers in the unnamed namespace. checkStripped and
 * checkInstalledProgram each serve two trees: the installed one and the one unpacked from the
 * package.
 */
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// The program as a packaged desktop program: the install tree, its desktop entry and
// metadata, the Debian package, and the installed program started on the test display.
class TestPackaging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installTree_data();
    void installTree();
    void iconSizes();
    void installedProgramStripped();
    void mimeTypes_data();
    void mimeTypes();
    void describesProgram_data();
    void describesProgram();
    void validators_data();
    void validators();
    void installedProgramRuns();
    void debianPackage();

private:
    // The outcome of one tool call. An exitCode of -1 covers a program that did not start, ran out
    // of time or crashed, so comparing with 0 is enough for a caller.
    struct Run
    {
        int exitCode = -1;
        QByteArray output;
    };
    static Run run(const QString &program, const QStringList &arguments, int timeoutMs = 180000,
                   const QString &workingDir = QString());
    void checkInstalledProgram(const QString &root);
    static void checkStripped(const QString &program);
    QString description(const QString &document) const;

    // Holds the install tree, the package and the unpacked package, and is deleted with all of
    // them when the test object goes.
    QTemporaryDir m_dir;
    QString m_root; // the install tree's prefix, <tmp>/usr
    QString m_deb; // the package CPack made of the build folder
};

namespace {

// Returns window ids as text, one per line of xdotool's output. No match and a failed search both
// give an empty list, so callers poll instead of trusting a single call.
QStringList visibleWindows(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(pid) });
    search.waitForFinished(5000);
    return QString::fromLocal8Bit(search.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString windowName(const QString &id)
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), id });
    name.waitForFinished(5000);
    // Titles are decoded as UTF-8 because some are Japanese, and trimmed because xdotool ends the
    // name with a line break.
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// The names of the process's visible windows, once `wanted` of them are up (or after 20 s).
QStringList windowNames(qint64 pid, int wanted)
{
    QElapsedTimer timer;
    timer.start();
    QStringList names;
    // The time is checked between rounds only, and a round starts one xdotool for the search and
    // one for each window, so the whole wait can run somewhat past 20 s.
    while (timer.elapsed() < 20000) {
        // Starts over each round: a window seen twice must not count as two, and a title may have
        // changed since.
        names.clear();
        for (const QString &id : visibleWindows(pid))
            names << windowName(id);
        if (names.size() >= wanted)
            break;
        QTest::qWait(200);
    }
    return names;
}

// Returns the first window whose title starts with the prefix, or an empty string, which lets a
// caller poll on isEmpty().
QString findWindow(qint64 pid, const QString &prefix)
{
    for (const QString &id : visibleWindows(pid)) {
        if (windowName(id).startsWith(prefix))
            return id;
    }
    return QString();
}

} // namespace

TestPackaging::Run TestPackaging::run(const QString &program, const QStringList &arguments, int timeoutMs,
                                      const QString &workingDir)
{
    QProcess process;
    // Error output lands in the same buffer as normal output, so the checks on `output` also see
    // what a tool writes to stderr.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    Run result;
    // Also false when the program could not be started, so "timed out" in the output may mean that
    // the tool is missing. The second wait reaps the killed process before its output is read.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = "timed out: " + process.readAll();
        return result;
    }
    result.output = process.readAll();
    // The exit code means nothing after a crash, so it is replaced by -1 and cannot pass for a 0.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

void TestPackaging::initTestCase()
{
    // A missing tool is named here, before any test runs. Qt Test skips the test functions when
    // initTestCase fails, so they can rely on m_root and m_deb being set.
    for (const char *tool :
         { "xdotool", "xprop", "desktop-file-validate", "appstreamcli", "lintian", "dpkg-deb" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    QVERIFY(m_dir.isValid());
    // The prefix ends in "usr" to match the layout of the package, whose unpacked tree gets "/usr"
    // appended in debianPackage().
    m_root = m_dir.filePath(QStringLiteral("install/usr"));
    const Run install = run(QStringLiteral(ROLVANE_CMAKE),
                            { QStringLiteral("--install"), QStringLiteral(ROLVANE_BUILD_DIR),
                              QStringLiteral("--prefix"), m_root });
    QVERIFY2(install.exitCode == 0, install.output.constData());

    const QString out = m_dir.filePath(QStringLiteral("deb"));
    // CPack looks for its configuration in the working directory, hence the build folder as the
    // last argument; -B sends the package to the temporary folder instead. Packing gets 300000 ms,
    // five minutes, where other calls have three.
    const Run pack = run(QStringLiteral(ROLVANE_CPACK),
                         { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out }, 300000,
                         QStringLiteral(ROLVANE_BUILD_DIR));
    QVERIFY2(pack.exitCode == 0, pack.output.constData());
    // The underscore right after the name keeps out packages with a longer name, such as one
    // starting "rolvane-". Exactly one match is required, since debs.first() would otherwise be an
    // arbitrary choice.
    const QStringList debs = QDir(out).entryList({ QStringLiteral("rolvane_*.deb") }, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = out + QLatin1Char('/') + debs.first();
}

void TestPackaging::installTree_data()
{
    QTest::addColumn<QString>("path");
    // The paths are relative to the prefix, and each is a row of its own, so a failure names the
    // file that is missing.
    for (const char *path :
         { "bin/rolvane", "share/rolvane/i18n/Rolvane.jp.qm", "share/rolvane/i18n/Rolvane.cn.qm",
           "share/rolvane/i18n/Rolvane.en.qm", "share/rolvane/doc/help.html",
           "share/rolvane/examples/sample.txt", "share/applications/rolvane.desktop",
           "share/metainfo/org.rolvane.rolvane.metainfo.xml", "share/icons/hicolor/scalable/apps/rolvane.svg",
           "share/man/man1/rolvane.1.gz", "share/doc/rolvane/copyright", "share/doc/rolvane/changelog.gz" })
        QTest::addRow("%s", path) << QString::fromLatin1(path);
}

void TestPackaging::installTree()
{
    QFETCH(QString, path);
    // A folder of that name would not do: isFile() holds only for a regular file or a link to one.
    QVERIFY(QFileInfo(m_root + QLatin1Char('/') + path).isFile());
}

// Each PNG lies in the folder of its size, as icon themes look them up.
void TestPackaging::iconSizes()
{
    const QString base = m_root + QStringLiteral("/share/icons/hicolor");
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        // arg() replaces every occurrence of the lowest-numbered marker, so the second call fills
        // both %2: size 16 gives "<base>/16x16/apps/rolvane.png".
        const QString file = QStringLiteral("%1/%2x%2/apps/rolvane.png").arg(base).arg(size);
        QImageReader reader(file);
        // Tells a missing or broken image, with its path, from one of the wrong size, which the
        // next line catches.
        QVERIFY2(reader.canRead(), qPrintable(file));
        QCOMPARE(reader.size(), QSize(size, size));
    }
}

// Neither `cmake --install` without --strip nor the package ships the debug information.
void TestPackaging::checkStripped(const QString &program)
{
    // -S lists the section headers and -W keeps each of them on one line.
    const Run sections
        = run(QStringLiteral("readelf"), { QStringLiteral("-S"), QStringLiteral("-W"), program });
    QVERIFY2(sections.exitCode == 0, sections.output.constData());
    // Proves that the listing really holds section names; without it, empty or unexpected output
    // would pass the checks below, which only ask for names to be absent.
    QVERIFY2(sections.output.contains(".text"), sections.output.constData());
    // The search is for a part of the text, so ".debug_line" also catches ".debug_line_str".
    for (const char *section : { ".debug_info", ".debug_line", ".symtab" })
        QVERIFY2(!sections.output.contains(section), section);
}

void TestPackaging::installedProgramStripped()
{
    checkStripped(m_root + QStringLiteral("/bin/rolvane"));
}

// Every kind of script the program opens is offered to file managers and software centres,
// under the MIME type the shared database gives its suffix.
void TestPackaging::mimeTypes_data()
{
    QTest::addColumn<QString>("mimeType");
    const QMimeDatabase database;
    for (const char *suffix : { "txt", "md", "doc", "docx", "odt", "rtf", "pdf" }) {
        const QString file = QStringLiteral("script.") + QLatin1String(suffix);
        // MatchExtension judges by the name alone, so script.txt and the others need not exist.
        // The expected type thus comes from the MIME database of the machine running the test.
        QTest::addRow(".%s", suffix) << database.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    }
}

void TestPackaging::mimeTypes()
{
    QFETCH(QString, mimeType);
    // application/octet-stream is what the database answers for a suffix it does not know, and
    // looking for that in the lists would show nothing.
    QVERIFY(!mimeType.isEmpty() && mimeType != QLatin1String("application/octet-stream"));

    QFile desktop(m_root + QStringLiteral("/share/applications/rolvane.desktop"));
    QVERIFY(desktop.open(QIODevice::ReadOnly));
    QStringList desktopTypes;
    for (const QByteArray &line : desktop.readAll().split('\n')) {
        // The key with its equals sign is nine characters, so mid(9) leaves the list.
        // "MimeType=text/plain;application/pdf;" gives two types, the empty part after the last
        // semicolon being dropped.
        if (line.startsWith("MimeType="))
            desktopTypes = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    QVERIFY2(desktopTypes.contains(mimeType), qPrintable(desktopTypes.join(QLatin1Char(';'))));

    QFile metainfo(m_root + QStringLiteral("/share/metainfo/org.rolvane.rolvane.metainfo.xml"));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QStringList provided;
    QXmlStreamReader xml(&metainfo);
    while (!xml.atEnd()) {
        // readElementText() moves the reader on to the end of the element and raises an error if
        // it finds child elements, which the check after the loop reports.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("mediatype"))
            provided << xml.readElementText();
    }
    // atEnd() is also true after an error, so a malformed file ends the loop early; this separates
    // that case from a type that is not listed.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY2(provided.contains(mimeType), qPrintable(provided.join(QLatin1Char(' '))));
}

// The text of an installed description, its white space made single spaces.
QString TestPackaging::description(const QString &document) const
{
    // A failed read is not reported here. The result is then empty or holds the tool's own
    // message, and the caller prints it when the needle is not found.
    QByteArray bytes;
    if (document == QLatin1String("man page")) {
        bytes = run(QStringLiteral("gzip"),
                    { QStringLiteral("-dc"), m_root + QStringLiteral("/share/man/man1/rolvane.1.gz") })
                    .output;
        // roff writes the hyphens of an option as \-.
        bytes.replace("\\-", "-");
    } else if (document == QLatin1String("metainfo")) {
        QFile file(m_root + QStringLiteral("/share/metainfo/org.rolvane.rolvane.metainfo.xml"));
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    } else {
        bytes
            = run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), m_deb, QStringLiteral("Description") })
                  .output;
    }
    // Line breaks and indents would otherwise split a needle of two words: "follow" at the end of
    // one line and "mode" on the next must match "follow mode".
    return QString::fromUtf8(bytes).simplified();
}

// The manual page, the AppStream description and the package's description name what the
// program does.
void TestPackaging::describesProgram_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("needle");
    // Three documents times eight needles make 24 rows; the loop below adds four that only the
    // manual page has to satisfy.
    for (const char *document : { "man page", "metainfo", ".deb description" }) {
        for (const char *needle :
             { ".odt", ".rtf", ".md", ".pdf", "follow mode", "--follow-wav", "show control", "port 2405" })
            QTest::addRow("%s: %s", document, needle)
                << QString::fromLatin1(document) << QString::fromLatin1(needle);
    }
    for (const char *needle : { "--viewport=", "pocketsphinx-en-us", "Ctrl+9", "port 2404" })
        QTest::addRow("man page: %s", needle) << QStringLiteral("man page") << QString::fromLatin1(needle);
}

void TestPackaging::describesProgram()
{
    QFETCH(QString, document);
    QFETCH(QString, needle);
    const QString text = description(document);
    // Letter case is ignored so that a phrase may also open a sentence or stand in a heading.
    QVERIFY2(text.contains(needle, Qt::CaseInsensitive), qPrintable(text));
}

void TestPackaging::validators_data()
{
    // The arguments use m_root, which works because initTestCase runs before the data functions.
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addRow("desktop entry") << QStringLiteral("desktop-file-validate")
                                   << QStringList { m_root
                                                    + QStringLiteral("/share/applications/rolvane.desktop") };
    // The screenshot's address is not fetched: tests send nothing off this machine.
    QTest::addRow("AppStream metainfo")
        << QStringLiteral("appstreamcli")
        << QStringList { QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"),
                         m_root + QStringLiteral("/share/metainfo/org.rolvane.rolvane.metainfo.xml") };
}

void TestPackaging::validators()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    const Run check = run(tool, arguments);
    QVERIFY2(check.exitCode == 0, check.output.constData());
    // desktop-file-validate also passes with warnings, which it prints.
    QVERIFY2(!check.output.contains("warning") && !check.output.contains("W:"), check.output.constData());
}

void TestPackaging::installedProgramRuns()
{
    checkInstalledProgram(m_root);
}

// Starts <root>/bin/rolvane as a user would, with a config folder of its own and no runtime
// folder set: it finds its translations (the presenter's window title is Japanese) and its
// help (F1), keeps config.ini in the user's folder, says nothing on the terminal, and Ctrl+Q
// ends it.
void TestPackaging::checkInstalledProgram(const QString &root)
{
    const QString program = root + QStringLiteral("/bin/rolvane");
    QVERIFY(QFileInfo(program).isExecutable());
    QTemporaryDir config;
    QProcess rolvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // Qt can print a warning when this variable is missing, and the run must stay silent, so the
    // check of the terminal output at the end covers that case too.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    rolvane.setProcessEnvironment(environment);
    rolvane.setWorkingDirectory(config.path());
    rolvane.start(program, { root + QStringLiteral("/share/rolvane/examples/sample.txt") });
    QVERIFY(rolvane.waitForStarted());
    // A failing QVERIFY returns from the function at once. The guard then ends the program, and
    // being declared last it runs before the process object and the config folder are destroyed.
    auto cleanup = qScopeGuard([&rolvane] {
        if (rolvane.state() != QProcess::NotRunning) {
            rolvane.kill();
            rolvane.waitForFinished();
        }
    });

    // Waits for two windows, the main one and the presenter's, before looking for the translated
    // title.
    const QStringList names = windowNames(rolvane.processId(), 2);
    QVERIFY2(names.contains(QStringLiteral(u"Rolvane サブ画面")),
             qPrintable(names.join(QLatin1String(", "))));
    // The main window's title names the script once it is open.
    QString mainWindow;
    // The assignment sits inside the polled condition, so mainWindow keeps the id from the try
    // that succeeded. Matching by prefix lets more follow after "1.2".
    QTRY_VERIFY_WITH_TIMEOUT(
        !(mainWindow = findWindow(rolvane.processId(), QStringLiteral(u"sample.txt — Rolvane 1.2")))
             .isEmpty(),
        10000);
    const Run icon
        = run(QStringLiteral("xprop"), { QStringLiteral("-id"), mainWindow, QStringLiteral("_NET_WM_ICON") });
    QVERIFY2(icon.output.contains("Icon (16 x 16)"), icon.output.constData());

    // The file must appear below XDG_CONFIG_HOME and not beside the binary, where an ordinary user
    // could not write.
    QVERIFY(QFileInfo::exists(config.filePath(QStringLiteral("rolvane/config.ini"))));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/bin/config.ini")));

    // --sync waits until the window is active before the key in the same command is sent, since
    // the key goes to the window that has the focus.
    QCOMPARE(run(QStringLiteral("xdotool"),
                 { QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow,
                   QStringLiteral("key"), QStringLiteral("F1") })
                 .exitCode,
             0);
    QTRY_VERIFY_WITH_TIMEOUT(!findWindow(rolvane.processId(), QStringLiteral(u"Rolvane ヘルプ")).isEmpty(),
                             10000);

    // On a slow machine the key can reach the window before its focus has settled: press
    // again until the program has ended.
    for (int attempt = 0; attempt < 3 && rolvane.state() != QProcess::NotRunning; ++attempt) {
        // The result is ignored because the program may end between the loop's check and this
        // call. Three tries of up to 15 s each give it about 45 s.
        run(QStringLiteral("xdotool"),
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow, QStringLiteral("key"),
              QStringLiteral("ctrl+q") });
        rolvane.waitForFinished(15000);
    }
    QCOMPARE(rolvane.state(), QProcess::NotRunning);
    QCOMPARE(rolvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(rolvane.exitCode(), 0);
    // Read only after the end of the program, so messages printed while shutting down count as
    // well.
    const QByteArray terminal = rolvane.readAllStandardOutput() + rolvane.readAllStandardError();
    QVERIFY2(terminal.isEmpty(), terminal.constData());
}

void TestPackaging::debianPackage()
{
    const QString &deb = m_deb;
    // Reads one control field of the package; an absent field comes back as empty text and fails
    // the searches below.
    auto field = [&deb](const char *name) {
        return QString::fromUtf8(
                   run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QLatin1String(name) }).output)
            .trimmed();
    };
    const QString depends = field("Depends");
    // Searched as parts of the whole field, so a version condition or a suffix after the name does
    // no harm.
    for (const char *library :
         { "libqt6widgets6", "libqt6gui6", "libqt6network6", "libqt6openglwidgets6", "qt6-qpa-plugins" })
        QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));
    // Each relation is a package or a list of alternatives.
    QStringList recommends;
    // "a | b, c" becomes the entries "a", "b" and "c". Unlike the search in Depends, an entry has
    // to equal the name exactly.
    for (const QString &relation : field("Recommends").split(QLatin1Char(',')))
        for (const QString &alternative : relation.split(QLatin1Char('|')))
            recommends << alternative.trimmed();
    for (const char *recommended :
         { "libreoffice-writer-nogui", "pocketsphinx-en-us", "qt6-translations-l10n" })
        QVERIFY2(recommends.contains(QLatin1String(recommended)),
                 qPrintable(recommends.join(QLatin1String(", "))));
    QVERIFY(field("Suggests").contains(QLatin1String("fonts-noto-cjk")));

    // Errors fail; warnings are shown so they can be seen, and none is expected either.
    const Run lint = run(QStringLiteral("lintian"),
                         { QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb });
    QVERIFY2(lint.exitCode == 0, lint.output.constData());

    const QString root = m_dir.filePath(QStringLiteral("root"));
    // Unpacks the files without installing them, so it needs no root rights and runs no maintainer
    // scripts.
    const Run unpack = run(QStringLiteral("dpkg"), { QStringLiteral("-x"), deb, root });
    QVERIFY2(unpack.exitCode == 0, unpack.output.constData());
    // The packaged binary is a separate copy from the installed one, so both checks are repeated
    // on it.
    checkStripped(root + QStringLiteral("/usr/bin/rolvane"));
    checkInstalledProgram(root + QStringLiteral("/usr"));
}

// The test process itself shows no windows and gets only a QCoreApplication; the display is needed
// by the programs it starts.
QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
