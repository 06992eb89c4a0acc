#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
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
    void validators_data();
    void validators();
    void installedProgramRuns();
    void debianPackage();

private:
    struct Run
    {
        int exitCode = -1;
        QByteArray output;
    };
    static Run run(const QString &program, const QStringList &arguments, int timeoutMs = 180000,
                   const QString &workingDir = QString());
    void checkInstalledProgram(const QString &root);

    QTemporaryDir m_dir;
    QString m_root; // the install tree's prefix, <tmp>/usr
};

namespace {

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
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

// The names of the process's visible windows, once `wanted` of them are up (or after 20 s).
QStringList windowNames(qint64 pid, int wanted)
{
    QElapsedTimer timer;
    timer.start();
    QStringList names;
    while (timer.elapsed() < 20000) {
        names.clear();
        for (const QString &id : visibleWindows(pid))
            names << windowName(id);
        if (names.size() >= wanted)
            break;
        QTest::qWait(200);
    }
    return names;
}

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
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.output = "timed out: " + process.readAll();
        return result;
    }
    result.output = process.readAll();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

void TestPackaging::initTestCase()
{
    for (const char *tool :
         { "xdotool", "xprop", "desktop-file-validate", "appstreamcli", "lintian", "dpkg-deb" })
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
    QVERIFY(m_dir.isValid());
    m_root = m_dir.filePath(QStringLiteral("install/usr"));
    const Run install = run(QStringLiteral(ROLVANE_CMAKE),
                            { QStringLiteral("--install"), QStringLiteral(ROLVANE_BUILD_DIR),
                              QStringLiteral("--prefix"), m_root });
    QVERIFY2(install.exitCode == 0, install.output.constData());
}

void TestPackaging::installTree_data()
{
    QTest::addColumn<QString>("path");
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
    QVERIFY(QFileInfo(m_root + QLatin1Char('/') + path).isFile());
}

// Each PNG lies in the folder of its size, as icon themes look them up.
void TestPackaging::iconSizes()
{
    const QString base = m_root + QStringLiteral("/share/icons/hicolor");
    for (int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString file = QStringLiteral("%1/%2x%2/apps/rolvane.png").arg(base).arg(size);
        QImageReader reader(file);
        QVERIFY2(reader.canRead(), qPrintable(file));
        QCOMPARE(reader.size(), QSize(size, size));
    }
}

void TestPackaging::validators_data()
{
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
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    rolvane.setProcessEnvironment(environment);
    rolvane.setWorkingDirectory(config.path());
    rolvane.start(program, { root + QStringLiteral("/share/rolvane/examples/sample.txt") });
    QVERIFY(rolvane.waitForStarted());
    auto cleanup = qScopeGuard([&rolvane] {
        if (rolvane.state() != QProcess::NotRunning) {
            rolvane.kill();
            rolvane.waitForFinished();
        }
    });

    const QStringList names = windowNames(rolvane.processId(), 2);
    QVERIFY2(names.contains(QStringLiteral(u"Rolvane サブ画面")),
             qPrintable(names.join(QLatin1String(", "))));
    // The main window's title names the script once it is open.
    QString mainWindow;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(mainWindow = findWindow(rolvane.processId(), QStringLiteral(u"sample.txt — Rolvane1.2"))).isEmpty(),
        10000);
    const Run icon
        = run(QStringLiteral("xprop"), { QStringLiteral("-id"), mainWindow, QStringLiteral("_NET_WM_ICON") });
    QVERIFY2(icon.output.contains("Icon (16 x 16)"), icon.output.constData());

    QVERIFY(QFileInfo::exists(config.filePath(QStringLiteral("rolvane/config.ini"))));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/bin/config.ini")));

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
        run(QStringLiteral("xdotool"),
            { QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow, QStringLiteral("key"),
              QStringLiteral("ctrl+q") });
        rolvane.waitForFinished(15000);
    }
    QCOMPARE(rolvane.state(), QProcess::NotRunning);
    QCOMPARE(rolvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(rolvane.exitCode(), 0);
    const QByteArray terminal = rolvane.readAllStandardOutput() + rolvane.readAllStandardError();
    QVERIFY2(terminal.isEmpty(), terminal.constData());
}

void TestPackaging::debianPackage()
{
    const QString out = m_dir.filePath(QStringLiteral("deb"));
    const Run pack = run(QStringLiteral(ROLVANE_CPACK),
                         { QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), out }, 300000,
                         QStringLiteral(ROLVANE_BUILD_DIR));
    QVERIFY2(pack.exitCode == 0, pack.output.constData());
    const QStringList debs = QDir(out).entryList({ QStringLiteral("rolvane_*.deb") }, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = out + QLatin1Char('/') + debs.first();

    auto field = [&deb](const char *name) {
        return QString::fromUtf8(
                   run(QStringLiteral("dpkg-deb"), { QStringLiteral("-f"), deb, QLatin1String(name) }).output)
            .trimmed();
    };
    const QString depends = field("Depends");
    for (const char *library :
         { "libqt6widgets6", "libqt6gui6", "libqt6network6", "libqt6openglwidgets6", "qt6-qpa-plugins" })
        QVERIFY2(depends.contains(QLatin1String(library)), qPrintable(depends));
    QVERIFY(field("Recommends").contains(QLatin1String("libreoffice-writer")));
    QVERIFY(field("Suggests").contains(QLatin1String("fonts-noto-cjk")));

    // Errors fail; warnings are shown so they can be seen, and none is expected either.
    const Run lint = run(QStringLiteral("lintian"),
                         { QStringLiteral("--fail-on"), QStringLiteral("error,warning"), deb });
    QVERIFY2(lint.exitCode == 0, lint.output.constData());

    const QString root = m_dir.filePath(QStringLiteral("root"));
    const Run unpack = run(QStringLiteral("dpkg"), { QStringLiteral("-x"), deb, root });
    QVERIFY2(unpack.exitCode == 0, unpack.output.constData());
    checkInstalledProgram(root + QStringLiteral("/usr"));
}

QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
