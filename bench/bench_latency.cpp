// From an input to both screens showing it, in the real main window on the two-monitor display:
// a key press, a command from the phone page and an update on port 2404, each 60 times, on the
// sample and (keys and phone) on a 20,000-line script, there also Page Down into text that was
// never drawn; and the resident memory with each script.
//
// "Painted" is when the paint event of a viewport has been handled and its window has put the
// frame out to the X server: a queued call made from the paint event runs only after the
// window's whole repaint, flush included. Paints count only once the show has announced the
// change, so a paint that was already under way cannot pass for the input's.
//
// Where each time starts, and so what "read" covers:
// - key: just before QTest::keyClick delivers the key event to the main view. The X server's
//   way to the program is left out: the event is handed to the widget directly.
// - phone: just before sendTextMessage on a WebSocket on loopback, flushed at once. The page's
//   server reads the frame in the window's event loop, so the time includes the kernel's
//   loopback, that read, the WebSocket frame and the JSON.
// - 2404: just before the peer closes, after its whole update has reached the server; the
//   close ends the message. The time includes noticing the close, writing config.ini, reloading
//   the style and laying the new script out.

#include "benchutil.h"

#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvsubview.h"
#include "rvview.h"
#include "rvviewportchoice.h"
#include "rvwebremote.h"
#include "rvwebremotesettings.h"
#include "styleconfig.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int repeats = 60;
// An input that has not reached both screens by then counts as lost, so the bench always ends.
constexpr int timeoutMs = 2000;
const QString goal = u"<= 16.7"_s; // one frame at 60 Hz after the input is read

QElapsedTimer g_clock;

double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

// Runs the event loop as the program does: asleep until something happens.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double residentMiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QString text = QString::fromLatin1(status.readAll());
    const QRegularExpressionMatch m = QRegularExpression(u"VmRSS:\\s+(\\d+) kB"_s).match(text);
    return m.hasMatch() ? m.captured(1).toDouble() / 1024.0 : 0;
}

// Nearest rank: the smallest value that at least `share` of the values do not exceed.
double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto rank = qsizetype(std::ceil(share * double(values.size())));
    return values.at(std::clamp<qsizetype>(rank - 1, 0, values.size() - 1));
}

// Watches both viewports for the first paint of each after the show announced a change.
class Probe : public QObject
{
public:
    Probe(QWidget *mainViewport, QWidget *presenterViewport)
        : m_viewports { mainViewport, presenterViewport }
    {
        for (QWidget *viewport : m_viewports)
            viewport->installEventFilter(this);
    }

    // Starts one input: from now on the next change announced, then one paint of each viewport.
    void arm()
    {
        m_armed = true;
        m_changedMs.reset();
        m_paintedMs = { -1, -1 };
    }
    void disarm() { m_armed = false; }
    void changed()
    {
        if (m_armed && !m_changedMs)
            m_changedMs = nowMs();
    }
    bool done() const { return m_paintedMs[0] >= 0 && m_paintedMs[1] >= 0; }
    double changedMs() const { return m_changedMs.value_or(-1); }
    double bothPaintedMs() const { return std::max(m_paintedMs[0], m_paintedMs[1]); }

    std::function<void()> onDone;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_armed && m_changedMs) {
            const int which = watched == m_viewports[0] ? 0 : 1;
            // The window flushes after the last of its paints; a queued call runs after that.
            QMetaObject::invokeMethod(
                this,
                [this, which] {
                    if (!m_armed || m_paintedMs[which] >= 0)
                        return;
                    m_paintedMs[which] = nowMs();
                    if (done() && onDone)
                        onDone();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::array<QWidget *, 2> m_viewports;
    bool m_armed = false;
    std::optional<double> m_changedMs;
    std::array<double, 2> m_paintedMs { -1, -1 };
};

// The times of one kind of input, from its start to the change and to both paints.
struct Times
{
    QList<double> toChange;
    QList<double> toScreens;
    int lost = 0;
};

// Delivers one input at `start` (its clock reading just before the input) and waits for both
// screens; the input returns that reading.
void measure(Probe &probe, Times &times, const std::function<double()> &input)
{
    probe.arm();
    const double start = input();
    bool painted = probe.done();
    if (!painted) {
        QEventLoop loop;
        probe.onDone = [&loop] { loop.quit(); };
        QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(1); });
        painted = loop.exec() == 0;
        probe.onDone = nullptr;
    }
    probe.disarm();
    if (painted) {
        times.toChange << probe.changedMs() - start;
        times.toScreens << probe.bothPaintedMs() - start;
    } else {
        ++times.lost;
    }
}

// Lets the window finish what an input left (strips drawn ahead, the page's state message)
// before the next one, as a presenter's inputs are far apart next to a frame.
void settle(RVMainWindow *window)
{
    runFor(120);
    for (int guard = 0;
         guard < 50 && (window->mainView()->stripsPending() || window->subScreenView()->stripsPending());
         ++guard)
        runFor(20);
}

void report(const QString &what, const QString &where, const Times &times)
{
    const QString name = u"%1 to both screens painted, %2"_s.arg(what, where);
    bench::row(u"%1, median"_s.arg(name), percentile(times.toScreens, 0.5), u"ms"_s, goal);
    bench::row(u"%1, 95th percentile"_s.arg(name), percentile(times.toScreens, 0.95), u"ms"_s, goal);
    bench::row(u"%1 to the show's change, median (part of the above), %2"_s.arg(what, where),
               percentile(times.toChange, 0.5), u"ms"_s, u"(within the %1)"_s.arg(goal));
    bench::row(
        u"%1 not on both screens within %2 ms, of %3, %4"_s.arg(what).arg(timeoutMs).arg(repeats).arg(where),
        times.lost, QString(), u"0"_s);
}

// A phone page: a WebSocket on loopback with the last pairing state it heard.
struct Page
{
    explicit Page(const QString &origin)
        : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = message.value(u"type"_s).toString();
            if (type == u"pairing"_s)
                pairing = message.value(u"state"_s).toString();
            else if (type == u"state"_s)
                ++states;
        });
    }

    QWebSocket socket;
    QString pairing;
    int states = 0;
};

bool pair(Page &page, quint16 port, const QString &code)
{
    page.socket.open(QUrl(u"ws://127.0.0.1:%1/socket"_s.arg(port)));
    if (!QTest::qWaitFor([&] { return page.pairing == u"required"_s; }, 10000))
        return false;
    page.socket.sendTextMessage(
        QString::fromUtf8(QJsonDocument(QJsonObject { { u"type"_s, u"pair"_s }, { u"code"_s, code } })
                              .toJson(QJsonDocument::Compact)));
    return QTest::qWaitFor([&] { return page.pairing == u"paired"_s && page.states > 0; }, 10000);
}

// The settings text the window serves, asked for as a peer does.
std::optional<QByteArray> fetchConfig(RVMainWindow *window, quint16 port)
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    if (!peer.waitForConnected(5000))
        return std::nullopt;
    const qsizetype expected = RVMessage::fetchReply(window->configText(), window->scriptText()).size();
    peer.write(RVMessage::fetchKeyword);
    QByteArray reply;
    if (!QTest::qWaitFor(
            [&] {
                reply += peer.readAll();
                return reply.size() >= expected;
            },
            10000))
        return std::nullopt;
    const QByteArray settings = RVMessage::settingsMarker;
    const qsizetype content = reply.indexOf(RVMessage::contentMarker);
    if (!reply.startsWith(settings) || content < 0)
        return std::nullopt;
    return reply.mid(settings.size(), content - settings.size());
}

enum class Keys {
    // Page Down and Page Up in turn, so the place always moves: after the first pair both
    // pages are among the views' drawn strips.
    Alternate,
    // Page Down only, into text that no view has drawn yet (a long script).
    Onward,
};

Times keyPresses(RVMainWindow *window, Probe &probe, Keys keys)
{
    Times times;
    for (int i = 0; i < repeats; ++i) {
        const bool down = keys == Keys::Onward || i % 2 == 0;
        measure(probe, times, [&] {
            const double start = nowMs();
            QTest::keyClick(window->mainView(), down ? Qt::Key_PageDown : Qt::Key_PageUp);
            return start;
        });
        settle(window);
    }
    return times;
}

Times phoneCommands(RVMainWindow *window, Probe &probe, Page &page)
{
    Times times;
    for (int i = 0; i < repeats; ++i) {
        measure(probe, times, [&] {
            const QString command = i % 2 == 0 ? u"pageDown"_s : u"pageUp"_s;
            const QString text = u"{\"type\":\"command\",\"command\":\"%1\"}"_s.arg(command);
            const double start = nowMs();
            page.socket.sendTextMessage(text);
            page.socket.flush();
            return start;
        });
        settle(window);
    }
    return times;
}

// Each update has a first line of its own, so every one is a new script on screen.
Times remoteUpdates(RVMainWindow *window, Probe &probe, quint16 port, const QByteArray &config,
                    const QString &script)
{
    Times times;
    for (int i = 0; i < repeats; ++i) {
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, port);
        if (!peer.waitForConnected(5000)) {
            ++times.lost;
            continue;
        }
        const QString text = u"[roler_A]Update number %1 of this script.\n"_s.arg(i) + script;
        peer.write(RVMessage::settingsMarker + config + RVMessage::contentMarker + RVMessage::encode(text));
        peer.flush();
        // Well inside the server's quiet period: only the close ends the message.
        runFor(40);
        measure(probe, times, [&] {
            const double start = nowMs();
            peer.disconnectFromHost();
            return start;
        });
        if (window->scriptText() != text)
            std::fprintf(stderr, "update %d is not the script shown\n", i);
        settle(window);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    g_clock.start();
    QStringList arguments = QCoreApplication::arguments();
    RVViewportChoice::takeOption(arguments);
    // As the program does: the renderer is asked by a child process, which keeps its memory.
    const QString program = QCoreApplication::applicationDirPath() + u"/../rolvane"_s;
    if (QFile::exists(program))
        RVViewportChoice::setProbeProgram(program);

    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    StyleConfig::instance()->configPath = dir.filePath(u"config.ini"_s);
    RVWebRemoteSettings::setFilePath(dir.filePath(u"webremote.ini"_s));

    auto *window = new RVMainWindow;
    window->showMaximized();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    window->initLanguage(2);
    auto *presenter = window->findChild<QAction *>(u"actionSubEnable"_s);
    if (presenter && !presenter->isChecked())
        presenter->setChecked(true);
    runFor(500);
    if (!window->subScreenWindow()->isVisible() || !QTest::qWaitForWindowExposed(window->subScreenWindow())) {
        std::fprintf(stderr, "the presenter's screen needs two monitors side by side\n");
        return 1;
    }

    Probe probe(window->mainView()->viewport(), window->subScreenView()->viewport());
    RVShow *show = window->showCore();
    // Keys and the phone move the place; an update on 2404 brings a new script.
    bool waitForScript = false;
    QObject::connect(show, &RVShow::sig_placeChanged, &probe, [&] {
        if (!waitForScript)
            probe.changed();
    });
    QObject::connect(show, &RVShow::sig_scriptChanged, &probe, [&] {
        if (waitForScript)
            probe.changed();
    });

    RVWebRemote *remote = window->webRemote();
    remote->setPort(0);
    remote->setEnabled(true);
    if (!remote->isListening()) {
        std::fprintf(stderr, "the phone page does not listen\n");
        return 1;
    }
    Page page(u"http://127.0.0.1:%1"_s.arg(remote->serverPort()));
    if (!pair(page, remote->serverPort(), remote->pairingCode())) {
        std::fprintf(stderr, "the phone page did not pair\n");
        return 1;
    }

    const QString samplePath = QStringLiteral(ROLVANE_TEST_DATA "/../../examples/sample.txt");
    QString sample;
    {
        QFile file(samplePath);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(samplePath));
            return 1;
        }
        sample = QString::fromUtf8(file.readAll());
    }
    QString lines20k;
    for (int i = 0; i < 20000; ++i)
        lines20k
            += u"[roler_%1]Line %2 of the script, as long as a spoken sentence\n"_s.arg(QChar(u'A' + i % 5))
                   .arg(i, 5, 10, QLatin1Char('0'));
    const QList<QPair<QString, QString>> scripts {
        { u"sample"_s, samplePath },
        { u"20,000 lines"_s, bench::writeScript(dir, u"lines.txt"_s, lines20k) },
    };

    for (const auto &[name, path] : scripts) {
        if (!window->openScriptFile(path)) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(path));
            return 1;
        }
        bench::waitForShown(*window);
        window->mainView()->setPosition(0);
        settle(window);

        report(u"key press (Page Down/Up)"_s, name, keyPresses(window, probe, Keys::Alternate));
        if (name == u"20,000 lines"_s) {
            window->mainView()->setPosition(0);
            settle(window);
            report(u"key press (Page Down into text not drawn yet)"_s, name,
                   keyPresses(window, probe, Keys::Onward));
        }
        window->mainView()->setPosition(0);
        settle(window);
        report(u"phone command (pageDown/pageUp)"_s, name, phoneCommands(window, probe, page));

        // An update replaces the script; a long one is laid out on a worker thread while the
        // old one stays on screen, which is not the path this times.
        if (name == u"sample"_s) {
            RVServer *server = window->remoteServer();
            const std::optional<QByteArray> config
                = server && server->isListening() ? fetchConfig(window, server->serverPort()) : std::nullopt;
            if (!config) {
                std::fprintf(stderr, "port 2404 does not answer: no update rows\n");
            } else {
                waitForScript = true;
                report(u"2404 update (sample-sized script)"_s, name,
                       remoteUpdates(window, probe, server->serverPort(), *config, sample));
                waitForScript = false;
            }
        }
        bench::row(u"resident memory after the latency runs, %1"_s.arg(name), residentMiB(), u"MiB"_s,
                   name == u"20,000 lines"_s ? u"<= 150"_s : u"(<= 150 with 20,000 lines)"_s);
    }
    delete window;
    return 0;
}
