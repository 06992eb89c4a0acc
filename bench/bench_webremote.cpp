/*
 * Measures how quickly the web remote answers over real loopback sockets, and how well the window
 * thread keeps up under load. The window and the remotes live on the main thread, whose event loop
 * has to keep running for anything to be answered; the clients run in worker threads with loops of
 * their own. The threads tell each other how far they are through atomics, and the client objects
 * just store what they last heard, which polled conditions then check. A client sends its code
 * only after the remote has asked for it. Clients are used and destroyed on the thread that made
 * them, and results are read once that thread has signalled or ended.
 */
#include "benchutil.h"

#include "rvmainwindow.h"
#include "rvview.h"
#include "rvwebremote.h"
#include "rvwebremotesettings.h"
#include "styleconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QtTest>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// The remote page's state protocol against the real main window, on loopback: how soon the
// state message that reports a command's effect arrives, from a page's command and from a key
// press with ten pages open; how long the window thread is blocked while four paired pages send
// commands as fast as they can; and how soon a new phone pairs while peers without the code try
// to lock it out.

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock is one for the whole process, so a start taken on one thread can be compared
// with an end taken on another.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A page: a WebSocket that remembers the speed of the last state it received.
struct Page
{
    // The origin goes out with the WebSocket handshake, as a browser sends it for the page that
    // opens the socket.
    explicit Page(const QString &origin)
        : socket(origin)
    {
        // The handler keeps a pointer to this object, so a Page must stay at its address; the
        // callers hold it through unique_ptr, which lets a vector grow without moving the page.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = message.value(u"type"_s).toString();
            if (type == u"state"_s) {
                // Stamped after the JSON is parsed, so a measured delay includes the client's
                // parsing.
                arrival = Clock::now();
                speed = message.value(u"speed"_s).toInt();
                ++states;
            } else if (type == u"pairing"_s) {
                pairing = message.value(u"state"_s).toString();
            }
        });
    }

    QWebSocket socket;
    QString pairing;
    int speed = 0;
    int states = 0;
    // Set once this page has reported the speed expected in the current key press round, so that a
    // repeated state is not counted twice.
    bool counted = false;
    Clock::time_point arrival;
};

// Opens a page and returns it when it is paired and has its first state, so speed already holds
// the window's value. The page belongs to the calling thread. The waits may sleep between looks
// because nothing is timed here; a failure ends the run.
std::unique_ptr<Page> pairedPage(quint16 port, const QString &code)
{
    auto page = std::make_unique<Page>(QStringLiteral("http://127.0.0.1:%1").arg(port));
    page->socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(port)));
    if (!QTest::qWaitFor([&] { return page->pairing == u"required"_s; }, 10000))
        qFatal("no page connection");
    page->socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject { { u"type"_s, u"pair"_s }, { u"code"_s, code } })
                              .toJson(QJsonDocument::Compact)));
    if (!QTest::qWaitFor([&] { return page->pairing == u"paired"_s && page->states > 0; }, 10000))
        qFatal("pairing failed");
    return page;
}

// Runs this thread's event loop until done() holds. Unlike QTest::qWaitFor, which sleeps
// between its looks, the loop wakes for every socket event, as the program's own loop does.
bool runUntil(const std::function<bool()> &done, int ms)
{
    QEventLoop loop;
    QTimer look;
    // done() runs on this thread about once a millisecond and is first looked at after one tick.
    // Where a figure must be finer than that, the callers use a time stamped on arrival, not the
    // time of return.
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(1);
    // The exit code tells the two endings apart: quit() returns 0 and gives true, the timeout
    // returns 1 and gives false. With the loop as its context, a shot still pending is dropped
    // when the function returns.
    QTimer::singleShot(ms, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

// Takes index share * n of the sorted copy, capped at the last: 500 values give index 250 for the
// median and 495 for 0.99. The vector must hold at least one value, or at() throws.
double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values.at(index);
}

// One message type serves both ways to pair: key is "code" for a new page and "token" for one that
// comes back.
QByteArray pairMessage(const QString &key, const QString &value)
{
    return QJsonDocument(QJsonObject { { u"type"_s, u"pair"_s }, { key, value } })
        .toJson(QJsonDocument::Compact);
}

// A page that speaks the WebSocket protocol by hand, from a loopback address of its own, as an
// attacker's socket or a phone on another address.
class RawPage : public QObject
{
public:
    // Binding to a source address first makes the remote see this client as a peer of its own. It
    // needs a system that treats the whole 127 range as loopback, as Linux does.
    RawPage(quint16 port, const QString &from)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        if (!socket.bind(QHostAddress(from)))
            qFatal("cannot bind to %s", qPrintable(from));
        socket.connectToHost(QHostAddress::LocalHost, port);
        // Written before the connection is up; the socket buffers the request and sends it once
        // connected. The accept value in the answer is not compared, as read() looks just at the
        // status.
        socket.write(
            u"GET /socket HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Origin: http://127.0.0.1:%1\r\nSec-WebSocket-Version: 13\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"_s.arg(port)
                .toLatin1());
    }

    // Sends one text frame. The payload must stay within 125 bytes, because 126 and 127 in the
    // length field announce longer forms: a 33-byte pair message gives a second byte of 0xA1.
    void send(const QByteArray &payload)
    {
        QByteArray frame;
        // The final-fragment bit together with the text opcode: the whole message is in this one
        // frame.
        frame.append(char(0x81));
        frame.append(char(0x80 | int(payload.size()))); // the messages here are short
        // The protocol requires a client to mask its frames, and a server must refuse unmasked
        // ones. A fixed key is enough here: byte i is XORed with key byte i % 4.
        const char mask[4] = { 0x11, 0x22, 0x33, 0x44 };
        frame.append(mask, 4);
        for (qsizetype i = 0; i < payload.size(); ++i)
            frame.append(char(payload.at(i) ^ mask[i % 4]));
        socket.write(frame);
    }

    QTcpSocket socket;
    QString pairing; ///< the last pairing state heard
    // Kept from the pairing message that carried one; the page that returns during a flood of
    // codes pairs with it.
    QString token;
    int wrong = 0;
    // Tells the code flood to pass over this socket once the remote has dropped it.
    bool closed = false;

private:
    // TCP may split a message or join several, so bytes collect in m_buffer and only complete
    // parts are taken out. The handshake answer comes first, then the loop takes as many frames as
    // are there.
    void read()
    {
        m_buffer += socket.readAll();
        if (!m_upgraded) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // Bytes after the blank line are already frames and stay in the buffer. With any
            // status but 101 the frame loop does not run, so pairing stays empty and a wait on it
            // times out.
            m_upgraded = m_buffer.startsWith("HTTP/1.1 101");
            m_buffer.remove(0, end + 4);
        }
        while (m_upgraded && m_buffer.size() >= 2) {
            // Frames from a server carry no mask, so the payload follows the length directly.
            qsizetype length = quint8(m_buffer.at(1)) & 0x7F;
            qsizetype header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return;
                // A length of 126 means that the next two bytes hold the real one, high byte
                // first: 0x01 0x2C is 300.
                length = qsizetype(quint8(m_buffer.at(2))) << 8 | quint8(m_buffer.at(3));
                header = 4;
            }
            // An incomplete frame stays in the buffer and is tried again when more bytes arrive.
            if (m_buffer.size() < header + length)
                return;
            const int opcode = m_buffer.at(0) & 0x0F;
            const QByteArray payload = m_buffer.mid(header, length);
            m_buffer.remove(0, header + length);
            // Control frames such as pings are dropped unanswered. The frame is already out of the
            // buffer, so the loop moves on.
            if (opcode != 0x1)
                continue;
            const QJsonObject message = QJsonDocument::fromJson(payload).object();
            if (message.value(u"type"_s).toString() == u"pairing"_s) {
                pairing = message.value(u"state"_s).toString();
                wrong += pairing == u"wrong"_s;
                // A later pairing message without a token must not wipe the one already held.
                if (message.contains(u"token"_s))
                    token = message.value(u"token"_s).toString();
            }
        }
    }

    QByteArray m_buffer;
    bool m_upgraded = false;
};

// A page load from a loopback address of its own, kept open afterwards as a browser keeps it.
class PageLoad : public QObject
{
public:
    // HTTP/1.1 keeps a connection open unless one side asks to close it, so after the answer this
    // client still occupies a connection at the remote until it is destroyed.
    PageLoad(quint16 port, const QString &from)
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] { reply += socket.readAll(); });
        if (!socket.bind(QHostAddress(from)))
            qFatal("cannot bind to %s", qPrintable(from));
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    }
    // The closing tag shows that the page arrived to its end; a connection that gets no answer
    // stays false.
    bool answered() const { return reply.contains("</html>"); }

    QTcpSocket socket;
    QByteArray reply;
};

// The window's side of a page, counting the commands that reach the show.
class CountingControls : public RVRemoteControls
{
public:
    // The window is not owned and must outlive this object.
    explicit CountingControls(RVRemoteControls *window)
        : m_window(window)
    {
    }
    RVRemoteState remoteState() const override { return m_window->remoteState(); }
    void runRemoteCommand(RVCommand command) override
    {
        // Counted before it is passed on, so the figure is what the remote let through, whether or
        // not the command changed anything.
        ++commands;
        m_window->runRemoteCommand(command);
    }
    bool hasRemoteCommand(RVCommand command) const override { return m_window->hasRemoteCommand(command); }

    std::atomic<int> commands { 0 };

private:
    RVRemoteControls *m_window;
};

// The largest gap between two ticks of a 1 ms timer on the thread it is made on: how long that
// thread was blocked at the most.
class BlockProbe : public QObject
{
public:
    BlockProbe()
    {
        // A coarse timer may shift its ticks, which would show up as gaps that no work on the
        // thread caused.
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            // An empty m_last marks the first tick, which has nothing to be compared with. Ticks
            // at 0, 1 and 41 ms give a longest gap of 40.
            if (m_last != Clock::time_point())
                longestMs
                    = std::max(longestMs, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    // Clears the result and the last tick, so time between two measurements is not taken for a
    // block. A probe that is already running can be started again.
    void start()
    {
        longestMs = 0;
        m_last = Clock::time_point();
        m_timer.start(1);
    }
    void stop() { m_timer.stop(); }

    double longestMs = 0;

private:
    QTimer m_timer;
    Clock::time_point m_last;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    // Both settings paths are set before the window is made, so that it does not start from the
    // user's own files.
    RVWebRemoteSettings::setFilePath(dir.filePath(u"webremote.ini"_s));
    StyleConfig::instance()->configPath = dir.filePath(u"config.ini"_s);

    RVMainWindow window;
    window.showMaximized();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("window not shown");
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("[roler_A]Line %1 of the script.\n").arg(i);
    if (!window.openScriptFile(bench::writeScript(dir, u"script.txt"_s, text)))
        qFatal("cannot open the script");
    bench::waitForShown(window);

    RVWebRemote *remote = window.webRemote();
    // Port 0 lets the system choose a free port, so the number has to be asked for after the
    // remote listens.
    remote->setPort(0);
    remote->setEnabled(true);
    if (!remote->isListening())
        qFatal("the remote page does not listen");

    // The pages live in a thread of their own, as a phone is a device of its own: in this
    // thread they could read their messages only after the window's repaint.
    const quint16 port = remote->serverPort();
    const QString code = remote->pairingCode();
    constexpr int pageCount = 10;
    constexpr int commandCount = 500;
    std::atomic<int> phase { 0 }; // 1: commands done, 2: ten pages paired, 3: key presses done
    // The main thread sets the speed the pages must report and clears arrived; the pages' thread
    // counts up to ten.
    std::atomic<int> expected { 0 };
    std::atomic<int> arrived { 0 };
    // Holds the clock's raw tick count, since an atomic integer is all that crosses the threads;
    // the main thread turns it back into a time point.
    std::atomic<qint64> lastArrival { 0 };
    // A plain vector: the pages' thread fills it before it sets phase to 1, and the main thread
    // reads it only after seeing that.
    std::vector<double> commandMs;

    QThread *pagesThread = QThread::create([&] {
        // Each command makes the window repaint, which on the software renderer takes tens
        // of milliseconds; the next command waits until the window is idle again, and comes no
        // sooner than the page's rate allows, as a presenter's taps are far apart.
        auto waitForIdleWindow = [] {
            std::atomic<bool> idle { false };
            // The first shot runs on the window's thread once its loop gets to it; the second
            // needs a further pass, so work queued by then gets its turn. The flag lives on this
            // stack, which holds because the function returns only after it is set or ends the
            // process.
            QTimer::singleShot(0, qApp, [&idle] { QTimer::singleShot(0, qApp, [&idle] { idle = true; }); });
            if (!runUntil([&] { return idle.load(); }, 10000))
                qFatal("the window stays busy");
        };
        {
            // The block closes this page before the ten others connect.
            auto page = pairedPage(port, code);
            // Has to match the speed the window starts with: the first command is awaited as 31,
            // and from another start value that wait would time out.
            int speed = 30;
            Clock::time_point sent;
            for (int i = 0; i < commandCount; ++i) {
                waitForIdleWindow();
                // On the first turn sent is still the clock's epoch, so there is no delay. Later
                // the gap follows the limit: 20 commands a second would mean 50 ms.
                runUntil([&] { return msSince(sent) >= 1000.0 / RVWebRemote::commandsPerSecond; }, 1000);
                // Taking turns keeps the speed at 30 or 31, far from running off, and makes each
                // expected state differ from the one before, so an old state is not taken for the
                // answer.
                const bool up = i % 2 == 0;
                speed += up ? 1 : -1;
                sent = Clock::now();
                page->socket.sendTextMessage(up ? u"{\"type\":\"command\",\"command\":\"faster\"}"_s
                                                : u"{\"type\":\"command\",\"command\":\"slower\"}"_s);
                // Hands the message to the system now; otherwise it could wait for the next pass
                // of the event loop and lengthen the measured time.
                page->socket.flush();
                if (!runUntil([&] { return page->speed == speed; }, 5000))
                    qFatal("no state for command %d", i);
                commandMs.push_back(std::chrono::duration<double, std::milli>(page->arrival - sent).count());
            }
        }
        phase = 1;
        std::vector<std::unique_ptr<Page>> pages;
        for (int i = 0; i < pageCount; ++i)
            pages.push_back(pairedPage(port, code));
        for (auto &page : pages) {
            // Slots run in the order they were connected, so the page's own handler has already
            // updated speed when this one compares it.
            QObject::connect(&page->socket, &QWebSocket::textMessageReceived, [&, p = page.get()] {
                if (p->speed == expected && !p->counted) {
                    p->counted = true;
                    // Stored before arrived is raised, so when the main thread sees ten, the time
                    // is that of the tenth page.
                    lastArrival = Clock::now().time_since_epoch().count();
                    ++arrived;
                }
            });
        }
        phase = 2;
        int round = -1;
        runUntil(
            [&] {
                // The counted flags belong to this thread, so the main thread cannot clear them
                // itself. A changed expected value with arrived at 0 is its sign that a new round
                // begins.
                if (arrived == 0 && round != expected) {
                    round = expected;
                    for (auto &page : pages)
                        page->counted = false;
                }
                return phase == 3;
            },
            600000);
    });
    pagesThread->start();

    // This wait also drives the window and the remote, which need this thread's event loop to
    // answer the pages.
    if (!runUntil([&] { return phase == 1; }, 300000))
        qFatal("the command round did not end");
    const QString latencyGoal = u"<= 100"_s;
    bench::row(u"remote page: command to its state message, median of %1"_s.arg(commandCount),
               percentile(commandMs, 0.5), u"ms"_s, latencyGoal);
    bench::row(u"remote page: command to its state message, 99th percentile"_s, percentile(commandMs, 0.99),
               u"ms"_s, latencyGoal);

    if (!runUntil([&] { return phase == 2; }, 60000))
        qFatal("the pages did not pair");
    std::vector<double> keyMs;
    for (int i = 0; i < 300; ++i) {
        const bool up = i % 2 == 0;
        arrived = 0;
        // The new value always differs from the last by one, which is how the pages' thread
        // notices the round. Without the pause below, a page still marked as counted would miss
        // the new state and the wait for all ten would time out.
        expected = window.speedCounter() + (up ? 1 : -1);
        QTest::qWait(20); // the pages take up the new round
        const auto start = Clock::now();
        QTest::keyClick(window.mainView(), up ? Qt::Key_Plus : Qt::Key_Minus);
        if (!runUntil([&] { return arrived == pageCount; }, 5000))
            qFatal("not every page heard of key press %d", i);
        // Ends at the last page's stamp, so the delay until this thread notices is left out.
        const auto end = Clock::time_point(Clock::duration(lastArrival.load()));
        keyMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Ends the loop on the pages' thread, which then destroys its pages itself before wait()
    // returns.
    phase = 3;
    pagesThread->wait();
    delete pagesThread;
    bench::row(u"remote page: key press to the state on all of 10 pages, median"_s, percentile(keyMs, 0.5),
               u"ms"_s, latencyGoal);
    bench::row(u"remote page: key press to the state on all of 10 pages, 99th percentile"_s,
               percentile(keyMs, 0.99), u"ms"_s, latencyGoal);

    // A flood of commands from four paired pages while the text rolls: the window thread goes on
    // drawing, and only the pages' rate reaches the show.
    {
        // Sits between a second remote and the same window, so that the commands passing through
        // can be counted. It is declared before the remote, which is therefore destroyed first.
        CountingControls counting(&window);
        RVWebRemote flooded(&counting, window.showCore());
        flooded.setPort(0);
        flooded.setEnabled(true);
        const quint16 floodPort = flooded.serverPort();
        const QString floodCode = flooded.pairingCode();
        constexpr int floodPages = 4;
        constexpr int floodMs = 10000;
        std::atomic<int> stage { 0 }; // 1: pages paired, 2: flood over
        std::atomic<int> states { 0 };
        QThread *floodThread = QThread::create([&] {
            std::vector<std::unique_ptr<Page>> pages;
            for (int i = 0; i < floodPages; ++i)
                pages.push_back(pairedPage(floodPort, floodCode));
            // Drops the states received while pairing, so that the rate covers the flood.
            for (auto &page : pages)
                page->states = 0;
            stage = 1;
            const QString commands[] = { u"faster"_s, u"pageDown"_s, u"slower"_s, u"pageUp"_s };
            int next = 0;
            QTimer push;
            QObject::connect(&push, &QTimer::timeout, [&] {
                for (auto &page : pages) {
                    // Each send adds to the unsent bytes, so the loop ends at 64 KiB. That keeps
                    // the socket supplied without letting the queue grow for the whole ten
                    // seconds.
                    while (page->socket.bytesToWrite() < 64 * 1024)
                        page->socket.sendTextMessage(
                            u"{\"type\":\"command\",\"command\":\"%1\"}"_s.arg(commands[next++ % 4]));
                }
            });
            // An interval of 0 fires on every pass of the loop, so the buffers are topped up as
            // soon as the sockets drain.
            push.start(0);
            const auto start = Clock::now();
            runUntil([&] { return msSince(start) >= floodMs; }, floodMs + 5000);
            push.stop();
            // Summed before stage becomes 2, after which the main thread reads the total.
            for (auto &page : pages)
                states += page->states;
            stage = 2;
        });
        window.showCore()->run(RVCommand::Home, RVShow::Source::Operator);
        window.showCore()->run(RVCommand::PlayPause, RVShow::Source::Operator);
        BlockProbe probe;
        probe.start();
        // The condition never holds, so this is a two-second pause with the events running; a
        // plain sleep would itself be the block that the probe measures.
        runUntil([] { return false; }, 2000);
        // Copied now because the next start() clears the probe.
        const double quietMs = probe.longestMs;
        floodThread->start();
        if (!runUntil([&] { return stage == 1; }, 30000))
            qFatal("the flooding pages did not pair");
        // Reset once the pages are paired, so that the count and the clock cover the same span.
        counting.commands = 0;
        probe.start();
        const auto start = Clock::now();
        if (!runUntil([&] { return stage == 2; }, floodMs + 20000))
            qFatal("the flood did not end");
        const double seconds = msSince(start) / 1000;
        probe.stop();
        floodThread->wait();
        delete floodThread;
        window.showCore()->run(RVCommand::Stop, RVShow::Source::Operator);
        bench::row(u"remote page: longest block of the window thread while rolling, no flood"_s, quietMs,
                   u"ms"_s, latencyGoal);
        bench::row(
            u"remote page: longest block of the window thread, 10 s command flood from 4 paired pages"_s,
            probe.longestMs, u"ms"_s, latencyGoal);
        // The goal allows each page its steady rate plus its burst spread over the flood. With a
        // rate of 20 and a burst of 10 it would be 4 * (20 + 10 * 1000 / 10000) = 84.
        bench::row(
            u"remote page: commands that reached the show per second during the flood"_s,
            counting.commands / seconds, u"1/s"_s,
            u"<= %1"_s.arg(floodPages
                           * (RVWebRemote::commandsPerSecond + RVWebRemote::commandBurst * 1000 / floodMs)));
        // One state per gap is the most a page should get: a gap of 50 ms would make the goal 20 a
        // second.
        bench::row(u"remote page: state messages per page per second during the flood"_s,
                   states / seconds / floodPages, u"1/s"_s, u"<= %1"_s.arg(1000.0 / RVWebRemote::stateGapMs));
    }

    // Lock-out attacks, each on a remote of its own so that its limits start afresh: the time a
    // new phone on another address needs to load the page and pair.
    struct Attack
    {
        QString name;
        QString kind;
    };
    // The kind selects the branch below. The numbers in the names are fixed text, while the loops
    // take theirs from the limits in RVWebRemote, so a changed limit needs a changed name.
    const std::vector<Attack> attacks = {
        { u"15 sockets that never pair and a paired page"_s, u"sockets"_s },
        { u"32 idle keep-alive page loads"_s, u"loads"_s },
        { u"wrong codes flooding from one address"_s, u"codes"_s },
        { u"wrong codes from 8 addresses"_s, u"many"_s },
    };
    // Sized in advance so that the worker fills entries by index; the main thread reads them after
    // wait(). In tokenMs a remaining -1 means not measured, and no row is printed.
    std::vector<double> phoneMs(attacks.size(), -1);
    std::vector<double> tokenMs(attacks.size(), -1);
    std::unique_ptr<RVWebRemote> attacked;
    std::atomic<bool> attacksDone { false };
    QThread *attackThread = QThread::create([&] {
        for (size_t a = 0; a < attacks.size(); ++a) {
            const QString kind = attacks[a].kind;
            quint16 attackPort = 0;
            QString attackCode;
            // The remote has to be made on the main thread, where the window lives. The blocking
            // call lets the lambda fill this stack's variables before they are used, and it needs
            // the main thread to be in its event loop.
            QMetaObject::invokeMethod(
                qApp,
                [&] {
                    attacked = std::make_unique<RVWebRemote>(&window, window.showCore());
                    attacked->setPort(0);
                    attacked->setEnabled(true);
                    attackPort = attacked->serverPort();
                    attackCode = attacked->pairingCode();
                },
                Qt::BlockingQueuedConnection);

            // A page paired beforehand: it takes one client place throughout, and its token serves
            // for the return further down.
            auto before = std::make_unique<RawPage>(attackPort, u"127.0.0.3"_s);
            if (!runUntil([&] { return before->pairing == u"required"_s; }, 5000))
                qFatal("no page connection");
            before->send(pairMessage(u"code"_s, attackCode));
            if (!runUntil([&] { return before->pairing == u"paired"_s; }, 5000))
                qFatal("the page paired before the attack did not pair");

            // Moves to the next address when one has reached its limit of unpaired sockets: with a
            // limit of 4, sockets 0 to 3 share the first address and 4 to 7 the second.
            const auto attacker
                = [](int i) { return u"127.0.0.%1"_s.arg(10 + i / RVWebRemote::maxUnpairedPerAddress); };
            std::vector<std::unique_ptr<RawPage>> pages;
            std::vector<std::unique_ptr<PageLoad>> loads;
            QTimer flood;
            if (kind == u"sockets"_s) {
                // Together with the page already paired these would fill every client place.
                for (int i = 0; i < RVWebRemote::maxClients - 1; ++i)
                    pages.push_back(std::make_unique<RawPage>(attackPort, attacker(i)));
                // The result is not looked at: sockets that the remote turns away do not stop the
                // round, it just starts after five seconds.
                runUntil(
                    [&] {
                        return std::all_of(pages.begin(), pages.end(),
                                           [](const auto &p) { return p->pairing == u"required"_s; });
                    },
                    5000);
            } else if (kind == u"loads"_s) {
                for (int i = 0; i < RVWebRemote::maxConnections; ++i)
                    loads.push_back(std::make_unique<PageLoad>(attackPort, attacker(i)));
                runUntil(
                    [&] {
                        return std::all_of(loads.begin(), loads.end(),
                                           [](const auto &l) { return l->answered(); });
                    },
                    5000);
            } else {
                // The same number of sockets is opened for both kinds; the remainder puts them all
                // on one address or spreads them over several.
                const int addresses = kind == u"codes"_s ? 1 : 8;
                for (int i = 0; i < RVWebRemote::maxUnpairedPerAddress; ++i)
                    pages.push_back(
                        std::make_unique<RawPage>(attackPort, u"127.0.0.%1"_s.arg(10 + i % addresses)));
                int guess = 0;
                QObject::connect(&flood, &QTimer::timeout, [&] {
                    for (const auto &page : pages) {
                        // Skips dropped sockets and those with 4 KiB still unsent, so that the
                        // queue stays small when the remote reads slowly.
                        if (!page->closed && page->socket.bytesToWrite() < 4096)
                            page->send(pairMessage(
                                u"code"_s, u"%1"_s.arg(++guess % 100000000, 8, 10, QLatin1Char('0'))));
                    }
                });
                flood.start(1);
                // A second of wrong codes goes ahead, so the phone arrives when the remote has
                // already had to deal with them.
                runUntil([] { return false; }, 1000);
            }

            const auto start = Clock::now();
            // Page and socket share an address that no other client uses, as they would on one
            // phone.
            PageLoad load(attackPort, u"127.0.0.2"_s);
            RawPage phone(attackPort, u"127.0.0.2"_s);
            bool codeSent = false;
            const bool pairedInTime = runUntil(
                [&] {
                    // The condition is polled every millisecond, so codeSent keeps the code from
                    // going out again. Waiting for the page to load follows a real phone, which
                    // needs it before a code can be typed.
                    if (!codeSent && phone.pairing == u"required"_s && load.answered()) {
                        codeSent = true;
                        phone.send(pairMessage(u"code"_s, attackCode));
                    }
                    return phone.pairing == u"paired"_s && load.answered();
                },
                10000);
            // A phone that does not get in is recorded as 10,000 ms, far over the goal, and the
            // remaining kinds still run.
            phoneMs[a] = pairedInTime ? msSince(start) : 10000;

            if (kind == u"codes"_s || kind == u"many"_s) {
                // The page paired before comes back with its token, from an address of the flood.
                const QString token = before->token;
                // The old connection closes first, after its token has been copied, so the page
                // returns as a new client. The flood goes on meanwhile, driven by this thread's
                // loop.
                before.reset();
                const auto back = Clock::now();
                RawPage again(attackPort, u"127.0.0.10"_s);
                bool tokenSent = false;
                const bool backInTime = runUntil(
                    [&] {
                        if (!tokenSent && again.pairing == u"required"_s) {
                            tokenSent = true;
                            again.send(pairMessage(u"token"_s, token));
                        }
                        return again.pairing == u"paired"_s;
                    },
                    10000);
                tokenMs[a] = backInTime ? msSince(back) : 10000;
            }
            flood.stop();
            pages.clear();
            loads.clear();
            before.reset();
            // Destroyed on the thread that made it. The call blocks, so the next round cannot
            // create its remote before this one is gone.
            QMetaObject::invokeMethod(
                qApp, [&] { attacked.reset(); }, Qt::BlockingQueuedConnection);
        }
        attacksDone = true;
    });
    attackThread->start();
    // The main thread has to stay in its loop here: the blocking calls from the worker and the
    // remote's own traffic are both handled by it.
    if (!runUntil([&] { return attacksDone.load(); }, 300000))
        qFatal("the attacks did not end");
    attackThread->wait();
    delete attackThread;
    const QString pairGoal = u"<= 2000"_s;
    for (size_t a = 0; a < attacks.size(); ++a) {
        bench::row(u"remote page: a new phone loads the page and pairs during: %1"_s.arg(attacks[a].name),
                   phoneMs[a], u"ms"_s, pairGoal);
        if (tokenMs[a] >= 0)
            bench::row(
                u"remote page: a paired page comes back with its token during: %1"_s.arg(attacks[a].name),
                tokenMs[a], u"ms"_s, pairGoal);
    }
    return 0;
}
