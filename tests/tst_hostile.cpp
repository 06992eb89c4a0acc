#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// The real program against files and signals from outside: files that are not regular files,
// termination signals whatever is on screen, and the temporary folders it leaves behind.
class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void notRegularFiles_data();
    void notRegularFiles();
    void terminatedWithModalOpen_data();
    void terminatedWithModalOpen();
    void terminatedDuringConversion();
    void temporaryFolders_data();
    void temporaryFolders();
    void staleFoldersRemoved();
};

namespace {

const QString scriptWords = QStringLiteral("[roler_A]hello world this is the test of the program");

// Records the folders made in a folder, also those gone again at once.
class FolderWatch
{
public:
    explicit FolderWatch(const QString &folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY(FolderWatch)

    /// The names of the folders made so far.
    QStringList made()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while (m_fd >= 0 && (n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if ((event->mask & IN_ISDIR) && event->len > 0)
                    m_made << QFile::decodeName(event->name);
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_made;
    }

private:
    int m_fd;
    QStringList m_made;
};

// One copy of the program in a folder of its own: its config.ini beside it, its own settings,
// temporary and runtime folders.
class Copy
{
public:
    Copy()
    {
        for (const char *folder : { "bin", "config/rolvane", "tmp", "runtime" })
            QDir(m_home.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(path(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_program = path(QStringLiteral("bin/rolvane"));
        if (QFile::copy(QStringLiteral(ROLVANE_PROGRAM), m_program))
            QFile::setPermissions(m_program, QFile::permissions(m_program) | QFile::ExeOwner);
    }
    ~Copy() { end(); }
    Q_DISABLE_COPY(Copy)

    bool isValid() const { return m_home.isValid() && QFile::exists(m_program); }
    QString path(const QString &relative) const { return m_home.filePath(relative); }
    QString settingsFile(const QString &name) const { return path(QStringLiteral("config/rolvane/") + name); }
    QString tmp() const { return path(QStringLiteral("tmp")); }
    QString runtime() const { return path(QStringLiteral("runtime")); }
    QString display() const { return m_display; }
    QProcess &process() { return m_process; }
    qint64 pid() const { return m_process.processId(); }

    bool start(const QStringList &arguments, const QString &display = QString())
    {
        m_display = display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        environment.insert(QStringLiteral("TMPDIR"), tmp());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(m_program, arguments);
        return m_process.waitForStarted();
    }

    /// xdotool on the copy's display.
    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }

    /// The copy's visible windows whose names hold `name`.
    QStringList windows(const QString &name) const
    {
        return xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(pid()), QStringLiteral("--name"), name })
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitForWindow(const QString &name, int timeoutMs = 60000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (!windows(name).isEmpty())
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(200);
        }
        return false;
    }

    /// Keys typed into the main window, as the operator types them.
    void press(const QString &keys) const
    {
        const QStringList main = windows(QStringLiteral("Rolvane"));
        if (main.isEmpty())
            return;
        xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), main.first(),
                  QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys });
    }

    /// Ends the copy with a signal; true when it ended by itself within five seconds, with
    /// exit code 0.
    bool endsOn(int signal)
    {
        ::kill(pid_t(pid()), signal);
        return m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }

    /// The program's folders in its temporary and runtime folders.
    QStringList programFolders(const QString &pattern = QStringLiteral("rolvane-*")) const
    {
        QStringList found;
        for (const QString &folder : { tmp(), runtime() }) {
            const QStringList names
                = QDir(folder).entryList({ pattern }, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
            for (const QString &name : names)
                found << folder + QLatin1Char('/') + name;
        }
        return found;
    }

private:
    QTemporaryDir m_home;
    QString m_program;
    QString m_display;
    QProcess m_process;
};

bool makeFifo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A fetch on the 2404 port: what the program answers within a few seconds, or empty.
QByteArray fetch(int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    while (clock.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, 2404);
        if (socket.waitForConnected(1000)) {
            socket.write("get_content_and_setting");
            reply.clear();
            while (socket.waitForReadyRead(1000))
                reply += socket.readAll();
            if (reply.contains("content_2404_"))
                return reply;
        }
        QTest::qWait(300);
    }
    return QByteArray();
}

// A process number that no process has: one that has just ended.
qint64 endedProcessNumber()
{
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    gone.waitForFinished();
    return gone.processId() > 0 ? gone.processId() : 999999;
}

} // namespace

void TestHostile::initTestCase()
{
    QVERIFY(QFile::exists(QStringLiteral(ROLVANE_PROGRAM)));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is needed to type into the program");
}

// Each file the program reads, made a FIFO (or a device): the program neither hangs at the read
// nor stops answering. Opening a FIFO for reading waits for a writer that never comes.
void TestHostile::notRegularFiles_data()
{
    QTest::addColumn<QString>("fifo"); // relative to the copy's folder; "path>device": a link to it
    QTest::addColumn<QStringList>("arguments"); // "@script" and "@fifo" stand for the paths
    QTest::addColumn<QString>("keys"); // typed once the window is there

    const QString script = QStringLiteral("@script");
    QTest::addRow("config.ini") << QStringLiteral("bin/config.ini") << QStringList() << QString();
    // A device that never ends: read to its end, it would fill the memory.
    QTest::addRow("config.ini linked to /dev/zero")
        << QStringLiteral("bin/config.ini>/dev/zero") << QStringList() << QString();
    QTest::addRow("remote.ini") << QStringLiteral("config/rolvane/remote.ini") << QStringList() << QString();
    QTest::addRow("webremote.ini") << QStringLiteral("config/rolvane/webremote.ini") << QStringList()
                                   << QString();
    QTest::addRow("voice.ini, follow mode started")
        << QStringLiteral("config/rolvane/voice.ini") << QStringList { script } << QStringLiteral("v");
    QTest::addRow("script opened") << QStringLiteral("fifo.txt") << QStringList { QStringLiteral("@fifo") }
                                   << QString();
    QTest::addRow("recording followed")
        << QStringLiteral("recording.wav")
        << QStringList { QStringLiteral("--follow-wav"), QStringLiteral("@fifo"), script }
        << QStringLiteral("v");
    QTest::addRow("help opened") << QStringLiteral("bin/doc/help.html") << QStringList()
                                 << QStringLiteral("F1");
}

void TestHostile::notRegularFiles()
{
    QFETCH(QString, fifo);
    QFETCH(QStringList, arguments);
    QFETCH(QString, keys);

    Copy copy;
    QVERIFY(copy.isValid());
    const QString device = fifo.section(QLatin1Char('>'), 1);
    fifo = fifo.section(QLatin1Char('>'), 0, 0);
    if (device.isEmpty())
        QVERIFY(makeFifo(copy.path(fifo)));
    else
        QVERIFY(QFile::link(device, copy.path(fifo)));
    if (fifo.startsWith(QLatin1String("bin/doc/"))) // whichever language the help is looked for in
        QVERIFY(makeFifo(copy.path(QStringLiteral("bin/doc/help.ja.html"))));
    const QString script = copy.path(QStringLiteral("script.txt"));
    QVERIFY(writeFile(script, scriptWords.toUtf8()));
    for (QString &argument : arguments) {
        if (argument == QLatin1String("@script"))
            argument = script;
        else if (argument == QLatin1String("@fifo"))
            argument = copy.path(fifo);
    }

    QVERIFY(copy.start(arguments));
    QVERIFY2(copy.waitForWindow(QStringLiteral("Rolvane")), "no window appeared");
    QVERIFY(!fetch(20000).isEmpty());
    if (!keys.isEmpty()) {
        // Follow mode starts once the script's speech model is built: a few tries.
        for (int i = 0; i < 5; ++i) {
            copy.press(keys);
            QTest::qWait(400);
        }
    }
    QVERIFY2(!fetch().isEmpty(), "the program stopped answering");
    QVERIFY2(copy.endsOn(SIGTERM), "the program did not end on SIGTERM");
    QVERIFY(QFileInfo(copy.path(fifo)).exists() && !QFileInfo(copy.path(fifo)).isFile());
}

// A box or a dialog runs an event loop of its own. With one monitor, start-up warns that the
// presenter's screen cannot open, before the program's main loop even runs.
void TestHostile::terminatedWithModalOpen_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("oneMonitor");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("modal"); // its window title

    QTest::addRow("SIGTERM, start-up warning")
        << int(SIGTERM) << true << QString() << QStringLiteral("warning");
    QTest::addRow("SIGINT, start-up warning")
        << int(SIGINT) << true << QString() << QStringLiteral("warning");
    QTest::addRow("SIGHUP, start-up warning")
        << int(SIGHUP) << true << QString() << QStringLiteral("warning");
    QTest::addRow("SIGTERM, settings dialog")
        << int(SIGTERM) << false << QStringLiteral("ctrl+comma") << QStringLiteral("Settings");
}

void TestHostile::terminatedWithModalOpen()
{
    QFETCH(int, signal);
    QFETCH(bool, oneMonitor);
    QFETCH(QString, keys);
    QFETCH(QString, modal);

    const QString display = oneMonitor ? qEnvironmentVariable("ROLVANE_SINGLE_DISPLAY") : QString();
    if (oneMonitor && display.isEmpty())
        QSKIP("no one-monitor display ($ROLVANE_SINGLE_DISPLAY)");
    Copy copy;
    QVERIFY(copy.isValid());
    QVERIFY(copy.start({}, display));
    if (!keys.isEmpty()) {
        QVERIFY(copy.waitForWindow(QStringLiteral("Rolvane")));
        copy.press(keys);
    }
    QVERIFY2(copy.waitForWindow(modal), qPrintable(modal + QStringLiteral(" did not open")));
    QVERIFY2(copy.endsOn(signal), qPrintable(QStringLiteral("still running with %1 open").arg(modal)));
}

// A .docx is converted by LibreOffice in a private folder, under a progress dialog: the signal
// ends both, and the folder goes.
void TestHostile::terminatedDuringConversion()
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice is not installed");
    Copy copy;
    QVERIFY(copy.isValid());
    const QString document = copy.path(QStringLiteral("script.docx"));
    QVERIFY(QFile::copy(QStringLiteral(ROLVANE_TEST_DATA "/loading/script.docx"), document));
    QVERIFY(copy.start({ document }));
    QTRY_VERIFY_WITH_TIMEOUT(!copy.programFolders(QStringLiteral("rolvane-convert-*")).isEmpty(), 60000);
    QVERIFY2(copy.endsOn(SIGTERM), "the program did not end on SIGTERM during the conversion");
    QVERIFY2(copy.programFolders(QStringLiteral("rolvane-convert-*")).isEmpty(),
             qPrintable(copy.programFolders().join(QLatin1Char(' '))));
}

// The speech model of a script is written to a private folder; however the program ends,
// none of its folders stays.
void TestHostile::temporaryFolders_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("Quit") << QStringLiteral("quit");
    QTest::addRow("SIGTERM") << QStringLiteral("term");
    QTest::addRow("SIGKILL, then a restart that quits") << QStringLiteral("kill");
}

void TestHostile::temporaryFolders()
{
    QFETCH(QString, how);

    Copy copy;
    QVERIFY(copy.isValid());
    const QString script = copy.path(QStringLiteral("script.txt"));
    QVERIFY(writeFile(script, scriptWords.toUtf8()));
    FolderWatch tmp(copy.tmp());
    FolderWatch runtime(copy.runtime());
    QVERIFY(copy.start({ script }));
    QVERIFY(copy.waitForWindow(QStringLiteral("Rolvane")));
    // The folder is made when the model is built.
    QTRY_VERIFY_WITH_TIMEOUT(!(tmp.made() + runtime.made()).filter(QStringLiteral("rolvane-")).isEmpty(),
                             30000);
    // The script's words are not written where other users may look.
    QVERIFY2(tmp.made().filter(QStringLiteral("rolvane-")).isEmpty(), qPrintable(tmp.made().join(u' ')));
    QVERIFY(!fetch().isEmpty());

    if (how == QLatin1String("quit")) {
        copy.press(QStringLiteral("ctrl+q"));
        QVERIFY(copy.process().waitForFinished(10000));
        QCOMPARE(copy.process().exitCode(), 0);
    } else if (how == QLatin1String("term")) {
        QVERIFY(copy.endsOn(SIGTERM));
    } else {
        ::kill(pid_t(copy.pid()), SIGKILL);
        QVERIFY(copy.process().waitForFinished());
        QVERIFY(copy.start({}));
        QVERIFY(copy.waitForWindow(QStringLiteral("Rolvane")));
        copy.press(QStringLiteral("ctrl+q"));
        QVERIFY(copy.process().waitForFinished(10000));
    }
    QVERIFY2(copy.programFolders().isEmpty(), qPrintable(copy.programFolders().join(u' ')));
}

// Folders that copies killed outright left behind go at the next start; those of a copy still
// running, and folders that are not the program's, stay.
void TestHostile::staleFoldersRemoved()
{
    Copy copy;
    QVERIFY(copy.isValid());
    const QByteArray dead = QByteArray::number(endedProcessNumber());
    const QByteArray alive = QByteArray::number(QCoreApplication::applicationPid());
    struct Planted
    {
        QString folder;
        QByteArray owner; // empty: no owner file
        bool stays;
    };
    const QList<Planted> planted = {
        { copy.runtime() + QStringLiteral("/rolvane-speech-dead01"), dead, false },
        { copy.tmp() + QStringLiteral("/rolvane-speech-dead02"), dead, false },
        { copy.runtime() + QStringLiteral("/rolvane-speech-live01"), alive, true },
        { copy.tmp() + QStringLiteral("/rolvane-speech-new001"), QByteArray(), true },
        // What older versions left: the model files in a folder named after the program.
        { copy.tmp() + QStringLiteral("/rolvane-Ab12Cd"), QByteArray(), false },
        { copy.tmp() + QStringLiteral("/rolvane-notes1"), QByteArray(), true },
    };
    for (const Planted &each : planted) {
        QVERIFY(QDir().mkpath(each.folder));
        if (!each.owner.isEmpty())
            QVERIFY(writeFile(each.folder + QStringLiteral("/owner"), each.owner));
        QVERIFY(writeFile(each.folder + QStringLiteral("/script.lm"), "\\data\\\n"));
    }
    QVERIFY(writeFile(copy.tmp() + QStringLiteral("/rolvane-Ab12Cd/script.dict"), "hello HH AH L OW\n"));
    QVERIFY(writeFile(copy.tmp() + QStringLiteral("/rolvane-notes1/notes.txt"), "mine\n"));

    QVERIFY(copy.start({}));
    QVERIFY(copy.waitForWindow(QStringLiteral("Rolvane")));
    QVERIFY(copy.endsOn(SIGTERM));
    for (const Planted &each : planted)
        QVERIFY2(QFileInfo::exists(each.folder) == each.stays, qPrintable(each.folder));
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
