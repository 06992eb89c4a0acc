#include "benchutil.h"

#include "rvglobals.h"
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
    g_mainWindow = &window;
    window.resize(1200, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        qFatal("no window");
    style->reloadStyle(style->configPath);
    RVServer server(nullptr, 0);

    {
        const QString script = makeScript(1024 * 1024, QLatin1Char('f'));
        window.setScriptText(script);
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
    g_mainWindow = nullptr;
    return 0;
}
