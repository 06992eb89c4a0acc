/*
 * Starts the built program as separate processes and judges them from outside: xdotool lists,
 * names and activates their windows, and xprop gives the stacking order. Each test copies the
 * program into temporary folders, starts it, waits for its windows and looks at their titles,
 * where "warning" marks the box of a refused copy. Two processes from one folder must clash, while
 * copies in different folders must not. The tests need an X11 display with a running window
 * manager.
 */
#include "rvapplication.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// Start-up of real program processes: the single-instance refusal and its lock.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the tests, and a failure here keeps them from running.
    void initTestCase();
    void secondCopyRefused();
    void copyFromOtherPathRuns();
    void crashedCopyLeavesNoLock();

private:
    QString copyProgram(const QTemporaryDir &dir);
    static QStringList visibleWindows(qint64 pid);
    static QString windowName(const QString &id);
    static QStringList waitForWindows(qint64 pid, int timeoutMs = 20000);
    static QStringList stackingOrder();
    static QString activeWindow();

    // Full path found in initTestCase and used to answer the box; the static helpers cannot reach
    // it and start xdotool by name.
    QString m_xdotool;
};

void TestStartup::initTestCase()
{
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!m_xdotool.isEmpty(), "xdotool is needed to answer the program's message box");
    QVERIFY(QFile::exists(QStringLiteral(ROLVANE_PROGRAM)));
}

// A copy in a folder of its own, so its config.ini and its lock identity are the test's.
QString TestStartup::copyProgram(const QTemporaryDir &dir)
{
    const QString target = dir.filePath(QStringLiteral("rolvane"));
    // A second call for the same folder returns the copy that is already there.
    if (!QFile::exists(target)) {
        // The null string reports a failed copy to the caller.
        if (!QFile::copy(QStringLiteral(ROLVANE_PROGRAM), target))
            return QString();
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ExeOwner);
    }
    return target;
}

// Gives the window ids as decimal texts, one per output line of xdotool. The list is also empty
// when xdotool finds nothing or prints nothing within 5 seconds, so callers poll instead of
// trusting one answer.
QStringList TestStartup::visibleWindows(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(pid) });
    search.waitForFinished(5000);
    return QString::fromLocal8Bit(search.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString TestStartup::windowName(const QString &id)
{
    QProcess name;
    name.start(QStringLiteral("xdotool"), { QStringLiteral("getwindowname"), id });
    name.waitForFinished(5000);
    return QString::fromUtf8(name.readAllStandardOutput()).trimmed();
}

QStringList TestStartup::waitForWindows(qint64 pid, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QStringList windows;
    // Polls until the first window shows or the time is up; qWait keeps events running in between.
    while (windows.isEmpty() && timer.elapsed() < timeoutMs) {
        QTest::qWait(200);
        windows = visibleWindows(pid);
    }
    // Give a starting program a moment to map the rest of its windows.
    QTest::qWait(500);
    // Asks again, since the list from the loop may hold just the first of several windows. After a
    // timeout the result can be empty, which callers have to check.
    return visibleWindows(pid);
}

// The window manager's stacking order, bottom first, as xdotool numbers windows.
QStringList TestStartup::stackingOrder()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                { QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING") });
    xprop.waitForFinished(5000);
    const QString line = QString::fromLatin1(xprop.readAllStandardOutput());
    QStringList order;
    // xprop prints the property's name, a # and then the ids separated by commas, so what follows
    // the # is the list.
    const QStringList parts = line.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // The ids come in hexadecimal and xdotool's in decimal: 0x1a becomes "26". Without the
    // conversion no id would ever be found in this list.
    for (const QString &part : parts)
        order << QString::number(part.trimmed().toULongLong(nullptr, 16));
    return order;
}

QString TestStartup::activeWindow()
{
    QProcess active;
    active.start(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") });
    active.waitForFinished(5000);
    return QString::fromLatin1(active.readAllStandardOutput()).trimmed();
}

void TestStartup::secondCopyRefused()
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir);
    QVERIFY(!program.isEmpty());

    QProcess first;
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // The main window and the presenter's screen: on a slow machine the second one can come
    // well after the first, and raising it later would put it over the box.
    QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(first.processId()).size() >= 2, 30000);
    const QStringList firstWindows = waitForWindows(first.processId());
    QVERIFY2(!firstWindows.isEmpty(), "the first copy shows no window");
    // A box here would mean that the first copy was itself refused, and the rest of the test would
    // prove nothing.
    for (const QString &id : firstWindows)
        QVERIFY(windowName(id) != QLatin1String("warning"));

    QProcess second;
    second.start(program, {});
    QVERIFY(second.waitForStarted());
    const QStringList secondWindows = waitForWindows(second.processId());
    QCOMPARE(secondWindows.size(), 1); // the box, and no main window
    QCOMPARE(windowName(secondWindows.first()), QStringLiteral("warning"));
    // In front of the running copy's windows, which stay on top, and the active window.
    // The window manager restacks asynchronously: give it time to settle.
    const auto boxOnTop = [&] {
        // The order is read anew on each try. Bottom first means that a higher index lies nearer
        // the front, so no window of the first copy may have an index above the box's; one that is
        // not listed gives -1 and does not count against it.
        const QStringList order = stackingOrder();
        const qsizetype box = order.indexOf(secondWindows.first());
        // The box may not be in the window manager's list yet; false makes the caller try again.
        if (box < 0)
            return false;
        for (const QString &id : firstWindows) {
            if (order.indexOf(id) > box)
                return false;
        }
        return true;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(boxOnTop(), qPrintable(stackingOrder().join(QLatin1Char(' '))), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), secondWindows.first(), 10000);

    // With --sync xdotool waits for the box to become active before it sends Return; otherwise the
    // key could reach another window.
    QProcess::execute(m_xdotool,
                      { QStringLiteral("windowactivate"), QStringLiteral("--sync"), secondWindows.first(),
                        QStringLiteral("key"), QStringLiteral("Return") });
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // Being refused is an ordinary end: the second copy exits with 0 once its box is answered.
    QCOMPARE(second.exitCode(), 0);

    // The first copy must survive the second one's attempt.
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    // Waiting lets the process end before its QProcess is destroyed and the temporary folder
    // removed.
    first.waitForFinished();
}

void TestStartup::copyFromOtherPathRuns()
{
    // Two folders give two program paths and so two locks, which is what allows both copies to
    // run.
    QTemporaryDir dirA;
    QTemporaryDir dirB;
    QProcess first;
    first.start(copyProgram(dirA), {});
    QVERIFY(first.waitForStarted());
    QVERIFY(!waitForWindows(first.processId()).isEmpty());

    QProcess other;
    other.start(copyProgram(dirB), {});
    QVERIFY(other.waitForStarted());
    const QStringList windows = waitForWindows(other.processId());
    QVERIFY(!windows.isEmpty());
    for (const QString &id : windows)
        QVERIFY(windowName(id) != QLatin1String("warning"));
    // A window alone is not enough: the second copy must still be running beside the first.
    QCOMPARE(other.state(), QProcess::Running);

    for (QProcess *process : { &first, &other }) {
        process->kill();
        process->waitForFinished();
    }
}

void TestStartup::crashedCopyLeavesNoLock()
{
    QTemporaryDir dir;
    const QString program = copyProgram(dir);
    QProcess crashed;
    crashed.start(program, {});
    QVERIFY(crashed.waitForStarted());
    // Waiting for windows makes sure that start-up has got far enough before the process is
    // killed. SIGKILL cannot be caught, so the program has no chance to remove its lock.
    QVERIFY(!waitForWindows(crashed.processId()).isEmpty());
    ::kill(pid_t(crashed.processId()), SIGKILL);
    // waitForFinished also returns true for a process that was killed.
    QVERIFY(crashed.waitForFinished());
    // Shows that the next start really meets a leftover lock; without it the test could pass for
    // the wrong reason.
    QVERIFY(QFile::exists(RVApplication::lockPathFor(program))); // left behind by the crash

    QProcess next;
    // The same path means the same lock file, which now names a process that is gone, so no box
    // may appear.
    next.start(program, {});
    QVERIFY(next.waitForStarted());
    const QStringList windows = waitForWindows(next.processId());
    QVERIFY(!windows.isEmpty());
    for (const QString &id : windows)
        QVERIFY(windowName(id) != QLatin1String("warning"));
    next.kill();
    next.waitForFinished();
}

// The test shows no windows of its own; a core application is enough for QProcess and qWait.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
