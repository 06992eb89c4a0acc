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
// press with ten pages open.

namespace {

// A page: a WebSocket that remembers the speed of the last state it received.
struct Page
{
    explicit Page(const QString &origin)
        : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = message.value(u"type"_s).toString();
            if (type == u"state"_s) {
                arrival = std::chrono::steady_clock::now();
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
    bool counted = false;
    std::chrono::steady_clock::time_point arrival;
};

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
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(1);
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(ms, &loop, [&] { loop.exit(1); });
    return loop.exec() == 0;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values.at(index);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    RVWebRemoteSettings::setFilePath(dir.filePath(u"webremote.ini"_s));
    StyleConfig::instance()->configPath = dir.filePath(u"config.ini"_s);

    RVMainWindow window;
    window.showMaximized();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("window not shown");
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("[roler_A]Line %1 of the script.\n").arg(i);
    const QString path = dir.filePath(u"script.txt"_s);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the script");
        file.write(text.toUtf8());
    }
    if (!window.openScriptFile(path))
        qFatal("cannot open the script");

    RVWebRemote *remote = window.webRemote();
    remote->setPort(0);
    remote->setEnabled(true);
    if (!remote->isListening())
        qFatal("the remote page does not listen");

    // The pages live in a thread of their own, as a phone is a device of its own: in this
    // thread they could read their messages only after the window's repaint.
    const quint16 port = remote->serverPort();
    const QString code = remote->pairingCode();
    using Clock = std::chrono::steady_clock;
    constexpr int pageCount = 10;
    std::atomic<int> phase { 0 }; // 1: commands done, 2: ten pages paired, 3: key presses done
    std::atomic<int> expected { 0 };
    std::atomic<int> arrived { 0 };
    std::atomic<qint64> lastArrival { 0 };
    std::vector<double> commandMs;

    QThread *pagesThread = QThread::create([&] {
        // Each command makes the window repaint, which on the software renderer takes tens
        // of milliseconds; the next command waits until the window is idle again, as a
        // presenter's taps are far apart next to that.
        auto waitForIdleWindow = [] {
            std::atomic<bool> idle { false };
            QTimer::singleShot(0, qApp, [&idle] { QTimer::singleShot(0, qApp, [&idle] { idle = true; }); });
            if (!runUntil([&] { return idle.load(); }, 10000))
                qFatal("the window stays busy");
        };
        {
            auto page = pairedPage(port, code);
            int speed = 30;
            for (int i = 0; i < 1000; ++i) {
                waitForIdleWindow();
                const bool up = i % 2 == 0;
                speed += up ? 1 : -1;
                const auto start = Clock::now();
                page->socket.sendTextMessage(up ? u"{\"type\":\"command\",\"command\":\"faster\"}"_s
                                                : u"{\"type\":\"command\",\"command\":\"slower\"}"_s);
                page->socket.flush();
                if (!runUntil([&] { return page->speed == speed; }, 5000))
                    qFatal("no state for command %d", i);
                commandMs.push_back(std::chrono::duration<double, std::milli>(page->arrival - start).count());
            }
        }
        phase = 1;
        std::vector<std::unique_ptr<Page>> pages;
        for (int i = 0; i < pageCount; ++i)
            pages.push_back(pairedPage(port, code));
        for (auto &page : pages) {
            QObject::connect(&page->socket, &QWebSocket::textMessageReceived, [&, p = page.get()] {
                if (p->speed == expected && !p->counted) {
                    p->counted = true;
                    lastArrival = Clock::now().time_since_epoch().count();
                    ++arrived;
                }
            });
        }
        phase = 2;
        int round = -1;
        runUntil(
            [&] {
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

    if (!runUntil([&] { return phase == 1; }, 300000))
        qFatal("the command round did not end");
    bench::row(u"remote page: command to its state message, median of 1000 (goal under 100)"_s,
               percentile(commandMs, 0.5), u"ms"_s);
    bench::row(u"remote page: command to its state message, 99th percentile (goal under 100)"_s,
               percentile(commandMs, 0.99), u"ms"_s);

    if (!runUntil([&] { return phase == 2; }, 60000))
        qFatal("the pages did not pair");
    std::vector<double> keyMs;
    for (int i = 0; i < 300; ++i) {
        const bool up = i % 2 == 0;
        arrived = 0;
        expected = window.speedCounter() + (up ? 1 : -1);
        QTest::qWait(20); // the pages take up the new round
        const auto start = Clock::now();
        QTest::keyClick(window.mainView(), up ? Qt::Key_Plus : Qt::Key_Minus);
        if (!runUntil([&] { return arrived == pageCount; }, 5000))
            qFatal("not every page heard of key press %d", i);
        const auto end = Clock::time_point(Clock::duration(lastArrival.load()));
        keyMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    phase = 3;
    pagesThread->wait();
    delete pagesThread;
    bench::row(u"remote page: key press to the state on all of 10 pages, median (goal under 100)"_s,
               percentile(keyMs, 0.5), u"ms"_s);
    bench::row(u"remote page: key press to the state on all of 10 pages, 99th pct. (goal under 100)"_s,
               percentile(keyMs, 0.99), u"ms"_s);
    return 0;
}
