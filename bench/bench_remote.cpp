#include "benchutil.h"

#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "styleconfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

// The remote-control server on loopback against the real main window: how long a fetch of
// a large script takes, and how soon a large update shows.

namespace {

// A 12 pt font: at the default 72 pt a script of several MB is taller than Qt's text layout
// handles in reasonable time (minutes for 2 MB), and that would be all this measured.
const QByteArray config = QByteArrayLiteral("[style]\n"
                                            "alignment=1\n"
                                            "backgroundColor=\"rgb(0, 0, 0)\"\n"
                                            "fontFamily=DejaVu Sans\n"
                                            "fontSize=12\n"
                                            "lineHeight=100\n");

QString makeScript(qsizetype bytes, QChar tag)
{
    const QStringList markers { u"[roler_A]"_s, u"[roler_B]"_s, u"[roler_C]"_s };
    QString script;
    script.reserve(bytes + 100);
    for (int i = 0; RVMessage::encode(script).size() < bytes; ++i) {
        QString block;
        for (int j = 0; j < 500; ++j)
            block += markers.at(j % 3)
                + QStringLiteral(u"Line %1 %2 of the script, schön.\n").arg(i * 500 + j).arg(tag);
        script += block;
    }
    return script;
}

bool waitFor(const std::function<bool()> &done, int ms = 600000)
{
    return QTest::qWaitFor(done, ms);
}

QByteArray fetch(QTcpSocket &peer, qsizetype expectedSize)
{
    peer.write(RVMessage::fetchKeyword);
    if (!waitFor([&] { return peer.bytesAvailable() >= expectedSize; }, 120000))
        qFatal("no complete fetch reply");
    return peer.readAll();
}

// From the last byte of an update leaving the peer to the end of the first fetch reply that
// shows it. The peer keeps its connection, so it waits out the quiet period that ends the
// update before it asks.
double updateToFetch(RVServer &server, const QString &script)
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!peer.waitForConnected(5000))
        qFatal("cannot connect");
    const QByteArray scriptBytes = RVMessage::encode(script);
    peer.write(RVMessage::settingsMarker + config + RVMessage::contentMarker + scriptBytes);
    if (!waitFor([&] { return peer.bytesToWrite() == 0; }))
        qFatal("update not sent");
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(RVServer::quietPeriodMs + 50);
    const QByteArray expected = RVMessage::settingsMarker + config + RVMessage::contentMarker + scriptBytes;
    const QByteArray answer = fetch(peer, expected.size());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (answer != expected)
        qFatal("the fetch does not show the update");
    return ms;
}

// One fetch on a connection of its own, from `from`: the time from connecting to the whole
// reply, or a negative number when it was not served within `limitMs`.
double timedFetch(RVServer &server, const QHostAddress &from, qsizetype expectedSize, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket peer;
    peer.bind(from);
    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
    bool sent = false;
    QByteArray answer;
    const bool done = QTest::qWaitFor(
        [&] {
            if (!sent && peer.state() == QAbstractSocket::ConnectedState) {
                peer.write(RVMessage::fetchKeyword);
                sent = true;
            }
            answer += peer.readAll();
            return answer.size() >= expectedSize;
        },
        limitMs);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    peer.abort();
    return done ? ms : -1.0;
}

QHostAddress loopback(int n)
{
    return QHostAddress(QStringLiteral("127.0.%1.%2").arg(n / 250).arg(2 + n % 250));
}

// An attacker opens 300 sockets, a few at a time, from many loopback addresses, and keeps each
// dripping a byte now and then so that none ever ends a message. Meanwhile one operator
// fetches again and again.
void slowDrip(RVServer &server, qsizetype expectedSize)
{
    std::vector<std::unique_ptr<QTcpSocket>> attackers;
    QTimer opener;
    QObject::connect(&opener, &QTimer::timeout, [&] {
        if (attackers.size() >= 300)
            return;
        attackers.push_back(std::make_unique<QTcpSocket>());
        attackers.back()->bind(loopback(int(attackers.size())));
        attackers.back()->connectToHost(QHostAddress::LocalHost, server.serverPort());
    });
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        for (auto &attacker : attackers) {
            if (attacker->state() == QAbstractSocket::ConnectedState)
                attacker->write("s");
        }
    });
    opener.start(20);
    drip.start(RVServer::quietPeriodMs / 2);
    int attempts = 0;
    int served = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 12000) {
        ++attempts;
        if (timedFetch(server, QHostAddress::LocalHost, expectedSize, 2000) >= 0)
            ++served;
        QTest::qWait(100);
    }
    opener.stop();
    drip.stop();
    bench::row(QStringLiteral("fetches served to one operator during a 300-socket slow drip (goal: all)"),
               100.0 * served / attempts, QStringLiteral("% of %1").arg(attempts));
}

struct FetchTally
{
    int whole = 0; ///< the reply came in full
    int cut = 0; ///< closed part-way through the reply
    int refused = 0; ///< closed before any byte of the reply
};

// `fetchers` fetchers of one tool, all on one address, each fetching over and over on a
// connection of its own for `ms`: connect, ask, take in the whole reply, close. One closed
// before its reply came tries again a moment later, as a tool would.
FetchTally concurrentFetches(RVServer &server, qsizetype expectedSize, int fetchers, int ms)
{
    FetchTally tally;
    const QHostAddress host = loopback(950);
    QElapsedTimer clock;
    clock.start();
    int open = 0;
    std::function<void()> fetchOnce = [&] {
        if (clock.elapsed() >= ms)
            return;
        auto *peer = new QTcpSocket;
        auto got = std::make_shared<qsizetype>(0);
        auto ended = std::make_shared<bool>(false);
        ++open;
        peer->bind(host);
        // Counts the fetch once, however the connection ended, and starts the next one a
        // moment later (at once after a whole reply).
        auto end = [peer, got, ended, expectedSize, ms, &tally, &open, &clock, &fetchOnce] {
            if (*ended)
                return;
            *ended = true;
            if (*got >= expectedSize)
                ++tally.whole;
            else if (*got > 0)
                ++tally.cut;
            else
                ++tally.refused;
            peer->abort();
            peer->deleteLater();
            if (clock.elapsed() < ms) {
                // Still counted as open until it has started, so that none is left pending.
                QTimer::singleShot(*got >= expectedSize ? 0 : 50, [&open, &fetchOnce] {
                    --open;
                    fetchOnce();
                });
            } else {
                --open;
            }
        };
        QObject::connect(peer, &QTcpSocket::connected, peer,
                         [peer] { peer->write(RVMessage::fetchKeyword); });
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [peer, got, expectedSize, end] {
            *got += peer->readAll().size();
            if (*got >= expectedSize)
                end();
        });
        QObject::connect(peer, &QTcpSocket::errorOccurred, peer, end);
        QObject::connect(peer, &QTcpSocket::disconnected, peer, end);
        peer->connectToHost(QHostAddress::LocalHost, server.serverPort());
    };
    for (int i = 0; i < fetchers; ++i)
        fetchOnce();
    if (!waitFor([&] { return clock.elapsed() >= ms && open == 0; }, ms + 120000))
        qFatal("concurrent fetches did not end");
    return tally;
}

// A tool that fetches with several connections at once from one host: up to 8 is within the
// limit, and then no fetch may fail; 20 is beyond it, and then the ones without a place must be
// refused rather than cut.
void concurrentFetchers(RVServer &server, qsizetype expectedSize)
{
    for (int fetchers : { 5, 8, 20 }) {
        const bool withinLimit = fetchers <= 8;
        const FetchTally tally = concurrentFetches(server, expectedSize, fetchers, 6000);
        const int fetches = tally.whole + tally.cut + tally.refused;
        const QString unit = QStringLiteral("% of %1 fetches").arg(fetches);
        bench::row(QStringLiteral("1 MB fetches cut off, %1 concurrent fetchers on one host").arg(fetchers),
                   100.0 * tally.cut / fetches, unit,
                   withinLimit ? QStringLiteral("0 %") : QStringLiteral("no transfer cut"));
        bench::row(QStringLiteral("1 MB fetches refused (closed before any reply, tried again), "
                                  "%1 concurrent fetchers on one host")
                       .arg(fetchers),
                   100.0 * tally.refused / fetches, unit,
                   withinLimit ? QStringLiteral("0 %") : QStringLiteral("counted: refused instead of cut"));
    }
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(share * double(values.size()))));
}

// 20 clients fetch over and over while a 1 MB update arrives every 2 s.
void fetchesDuringUpdates(RVServer &server, RVMainWindow &window)
{
    const QByteArray update = RVMessage::settingsMarker + config + RVMessage::contentMarker
        + RVMessage::encode(makeScript(1024 * 1024, QLatin1Char('u')));
    QTimer updater;
    QObject::connect(&updater, &QTimer::timeout, [&] {
        auto *peer = new QTcpSocket;
        peer->bind(loopback(900));
        QObject::connect(peer, &QTcpSocket::connected, peer, [peer, &update] {
            peer->write(update);
            peer->disconnectFromHost();
        });
        QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        peer->connectToHost(QHostAddress::LocalHost, server.serverPort());
    });
    updater.start(2000);

    // The clients take turns on one thread: each connects, fetches and closes.
    QList<double> latencies;
    int lost = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; clock.elapsed() < 12000; ++round) {
        for (int client = 0; client < 20; ++client) {
            const qsizetype expected = RVMessage::fetchReply(window.configText(), window.scriptText()).size();
            const double ms = timedFetch(server, loopback(500 + client), expected, 10000);
            if (ms < 0)
                ++lost;
            else
                latencies << ms;
        }
    }
    updater.stop();
    if (latencies.isEmpty())
        qFatal("no fetch was served");
    bench::row(QStringLiteral("fetch latency, 20 clients, 1 MB update every 2 s: median (goal 50)"),
               percentile(latencies, 0.5), QStringLiteral("ms"));
    bench::row(QStringLiteral("fetch latency, 20 clients, 1 MB update every 2 s: 99th pct (goal 2000)"),
               percentile(latencies, 0.99), QStringLiteral("ms"));
    bench::row(QStringLiteral("fetches not served, 20 clients with updates (goal 0)"), lost,
               QStringLiteral("fetches"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    StyleConfig *style = StyleConfig::instance();
    style->configPath = dir.filePath(QStringLiteral("config.ini"));
    {
        QFile file(style->configPath);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write config.ini");
        file.write(config);
    }

    RVMainWindow window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("no window");
    style->reloadStyle(style->configPath);
    RVServer server(&window, nullptr, 0);

    {
        const QString script = makeScript(1024 * 1024, QLatin1Char('f'));
        window.setScriptText(script);
        bench::waitForShown(window);
        const QByteArray expected = RVMessage::fetchReply(style->readConfigText(), window.scriptText());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!peer.waitForConnected(5000))
            qFatal("cannot connect");
        const double ms = bench::medianMs(
            [&] {
                if (fetch(peer, expected.size()) != expected)
                    qFatal("wrong fetch reply");
            },
            9, 500);
        bench::row(QStringLiteral("remote fetch round trip, 1 MB script (median)"), ms, QStringLiteral("ms"));
    }

    QList<double> small;
    QList<double> large;
    for (int run = 0; run < 3; ++run) {
        small << updateToFetch(server, makeScript(1024 * 1024, QChar(u'a' + run)));
        large << updateToFetch(server, makeScript(10 * 1024 * 1024, QChar(u'A' + run)));
    }
    std::sort(small.begin(), small.end());
    std::sort(large.begin(), large.end());
    const double smallMs = small.at(small.size() / 2);
    const double largeMs = large.at(large.size() / 2);
    bench::row(QStringLiteral("remote update 1 MB: last byte to a fetch showing it (median)"), smallMs,
               QStringLiteral("ms"));
    bench::row(QStringLiteral("remote update 10 MB: last byte to a fetch showing it (median)"), largeMs,
               QStringLiteral("ms"));
    bench::row(QStringLiteral("remote update 10 MB / 1 MB (at most 10.5)"), largeMs / smallMs,
               QStringLiteral("x"));

    window.setScriptText(makeScript(1024 * 1024, QLatin1Char('d')));
    bench::waitForShown(window);
    slowDrip(server, RVMessage::fetchReply(window.configText(), window.scriptText()).size());
    concurrentFetchers(server, RVMessage::fetchReply(window.configText(), window.scriptText()).size());
    fetchesDuringUpdates(server, window);
    return 0;
}
