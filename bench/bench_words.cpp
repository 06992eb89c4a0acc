#include "benchutil.h"

#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvview.h"
#include "rvvoicefollower.h"
#include "styleconfig.h"
#include "textdecoding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QStandardPaths>
#include <QStyleOptionGraphicsItem>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <malloc.h>
#include <unistd.h>

// Loading and laying out large scripts, and the scripts that used to freeze the window: how
// long the window's event loop was held at most, measured by a timer on the window thread.

namespace {

// The longest gap between the ticks of a 5 ms timer while fn runs, in milliseconds.
double longestBlockMs(const std::function<void()> &fn)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start();
    fn();
    QTest::qWait(20);
    longest = std::max(longest, clock.elapsed() - last);
    return double(longest);
}

double currentRssMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

QByteArray ordinaryWords(qsizetype size)
{
    QByteArray text;
    text.reserve(size + 64);
    for (int i = 0; text.size() < size; ++i) {
        text += (i % 3 == 0 ? "[roler_A]" : i % 3 == 1 ? "[roler_B]" : "[roler_C]");
        text += "Line of spoken text number " + QByteArray::number(i)
            + ", long enough to fill a prompter line.\n";
    }
    text.truncate(size);
    return text;
}

// Paints a thin band of the shown text every few screens, so that every block of it is drawn
// at least once; the band is thin so that its own pixels hardly count.
void drawThrough(const RVMainWindow &window)
{
    RVGraphicsTextItem *item = window.mainView()->prompterScene()->textItem();
    if (!item)
        return;
    const QRectF bounds = item->boundingRect();
    QImage band(int(bounds.width()), 16, QImage::Format_RGB32);
    for (qreal top = 0; top < bounds.height(); top += 4000) {
        band.fill(Qt::black);
        QPainter painter(&band);
        painter.translate(0, -top);
        QStyleOptionGraphicsItem option;
        option.exposedRect = QRectF(0, top, bounds.width(), band.height());
        item->paint(&painter, &option, nullptr);
    }
}

// A WAV file of silence: 16 kHz, mono, 16 bits.
QByteArray silentWav(int seconds)
{
    const quint32 samples = quint32(seconds) * 16000;
    QByteArray wav;
    auto put32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav += char((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&](quint16 v) {
        wav += char(v & 0xff);
        wav += char(v >> 8);
    };
    wav += "RIFF";
    put32(36 + samples * 2);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(16000);
    put32(32000);
    put16(2);
    put16(16);
    wav += "data";
    put32(samples * 2);
    wav += QByteArray(qsizetype(samples) * 2, '\0');
    return wav;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    StyleConfig::instance()->configPath = dir.filePath(QStringLiteral("config.ini"));
    RVMainWindow window;
    window.resize(1600, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    const QString path = dir.filePath(QStringLiteral("script.txt"));

    // One long script first, so that what the first one costs once (libraries, caches, the
    // worker threads) is not counted as the 1 MB script's memory.
    if (!writeFile(path, ordinaryWords(256 * 1024)))
        return 1;
    window.openScriptFile(path);
    bench::waitForShown(window);

    // A recording for follow mode to listen to: there may be no microphone.
    const QString wav = dir.filePath(QStringLiteral("quiet.wav"));
    if (!writeFile(wav, silentWav(3)))
        return 1;
    window.setFollowRecording(wav);
    RVVoiceFollower *follower = window.voiceFollower();

    // Large .txt scripts: open, decode and lay out.
    for (const int megabytes : { 1, 10, 50 }) {
        if (!writeFile(path, ordinaryWords(qsizetype(megabytes) * 1024 * 1024)))
            return 1;
        // As opened: follow mode reads a long script's words only when it is switched on. For
        // 1 MB once more, follow mode switched on once the script is shown, until it listens
        // (longer scripts are beyond what it follows).
        for (const bool follow : { false, true }) {
            if (follow && (megabytes > 1 || !follower))
                continue;
            // A short script on screen beforehand, as when one replaces another: the screens'
            // cached strips are there already, and count as the display's memory, not the file's.
            window.setScriptText(QString::fromLatin1(ordinaryWords(16 * 1024)));
            QTest::qWait(300);
            // Freed memory back to the system, so that what the script takes shows as it is
            // taken again rather than hidden in the allocator's free lists (or counted twice).
            malloc_trim(0);
            const double before = currentRssMiB();
            const bool fromNow = bench::resetPeakRss();
            QElapsedTimer clock;
            clock.start();
            bool listening = false;
            const double block = longestBlockMs([&] {
                window.openScriptFile(path);
                bench::waitForShown(window);
                if (follow && follower->start()) {
                    static_cast<void>(QTest::qWaitFor([&] { return !follower->isPreparing(); }, 600000));
                    listening = follower->isActive();
                }
            });
            const double ms = double(clock.elapsed());
            const double added = (fromNow ? bench::peakRssSinceResetMiB() : bench::peakRssMiB()) - before;
            if (follow)
                follower->stop();
            const QString name
                = QStringLiteral("open and lay out a %1 MB .txt%2")
                      .arg(megabytes)
                      .arg(follow ? listening ? QStringLiteral(", then follow mode switched on")
                                              : QStringLiteral(", then follow mode switched "
                                                               "on (it did not listen)")
                                  : QString());
            bench::row(name + QStringLiteral(": time"), ms, QStringLiteral("ms"));
            bench::row(name + QStringLiteral(": longest event-loop block"), block, QStringLiteral("ms"),
                       QStringLiteral("<= 100"));
            bench::row(name + QStringLiteral(": peak memory added"), added, QStringLiteral("MiB"),
                       follow ? QStringLiteral("none set: follow mode's words and speech model, on request")
                              : QStringLiteral("<= %1 (10 x the file)").arg(10 * megabytes));
            if (megabytes == 1 && !follow) {
                // Drawn from top to bottom, as scrolling through it would: a drawn line's glyphs
                // must not stay with the text.
                drawThrough(window);
                const double drawn = (fromNow ? bench::peakRssSinceResetMiB() : bench::peakRssMiB()) - before;
                bench::row(name + QStringLiteral(", then drawn from top to bottom: peak memory added"), drawn,
                           QStringLiteral("MiB"),
                           QStringLiteral("<= %1 (10 x the file)").arg(10 * megabytes));
            }
        }
    }
    window.setScriptText(QString());

    // The freeze cases, from a file and over the remote port, beside ordinary words of as many
    // bytes.
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    auto repeated = [](const QByteArray &unit, qsizetype size) {
        QByteArray bytes;
        bytes.reserve(size + unit.size());
        while (bytes.size() < size)
            bytes += unit;
        return bytes;
    };
    const QList<Case> cases = {
        { "50 KB of <img> tags", repeated("<img>", 50 * 1024) },
        { "150 KB of <img> tags", repeated("<img>", 150 * 1024) },
        { "500 KB of <img> tags", repeated("<img>", 500 * 1024) },
        { "550 KB without spaces", QByteArray(550 * 1024, 'x') },
        { "700 KB of invalid UTF-8", repeated("\xff\xfe\xc3", 700 * 1024) },
    };
    RVServer server(&window, nullptr, 0);
    QFile config(StyleConfig::instance()->configPath);
    const QByteArray settings = config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray();
    for (const Case &each : cases) {
        const QByteArray words = ordinaryWords(each.bytes.size());
        for (const bool remote : { false, true }) {
            double blocks[2] = { 0, 0 };
            for (int k = 0; k < 2; ++k) {
                const QByteArray &bytes = k == 0 ? each.bytes : words;
                window.setScriptText(QStringLiteral("short"));
                if (remote) {
                    const QString expected = RVMessage::decode(bytes);
                    QTcpSocket peer;
                    peer.connectToHost(QHostAddress::LocalHost, server.serverPort());
                    if (!peer.waitForConnected(5000))
                        return 1;
                    blocks[k] = longestBlockMs([&] {
                        peer.write(RVMessage::settingsMarker + settings + RVMessage::contentMarker + bytes);
                        peer.disconnectFromHost();
                        static_cast<void>(
                            QTest::qWaitFor([&] { return window.scriptText() == expected; }, 600000));
                        bench::waitForShown(window);
                    });
                } else {
                    if (!writeFile(path, bytes))
                        return 1;
                    blocks[k] = longestBlockMs([&] {
                        window.openScriptFile(path);
                        bench::waitForShown(window);
                    });
                }
            }
            const QString name = QStringLiteral("%1, %2").arg(QLatin1String(each.name),
                                                              remote ? QStringLiteral("over the port")
                                                                     : QStringLiteral("from a file"));
            bench::row(name + QStringLiteral(": longest event-loop block"), blocks[0], QStringLiteral("ms"),
                       QStringLiteral("<= 100"));
            bench::row(name + QStringLiteral(": same bytes of ordinary words"), blocks[1],
                       QStringLiteral("ms"));
            bench::row(name + QStringLiteral(": ratio to ordinary words"),
                       blocks[1] > 0 ? blocks[0] / blocks[1] : 0, QStringLiteral("x"),
                       QStringLiteral("<= 10"));
        }
    }
    window.setScriptText(QString());

    // Detecting the encoding of a 10 MB Windows-1252 file.
    QByteArray western;
    {
        const QByteArray line
            = QStringLiteral(u"Café au lait, naïve façade, crème brûlée for 5 €, smörgåsbord.\n").toUtf8();
        QString text;
        while (text.size() < 10 * 1024 * 1024)
            text += QString::fromUtf8(line);
        QStringEncoder encoder("windows-1252");
        western = encoder.encode(text);
        if (encoder.hasError() || western.isEmpty()) {
            // Qt without ICU lacks the codec: iconv makes the same bytes.
            western = text.toLatin1();
        }
    }
    QByteArray detected;
    const double detectMs = bench::medianMs([&] { detected = TextDecoding::detect(western); }, 3, 0);
    bench::row(QStringLiteral("detect the encoding of a 10 MB file (%1)").arg(QString::fromLatin1(detected)),
               detectMs, QStringLiteral("ms"));
    const double decodeMs = bench::medianMs([&] { (void)TextDecoding::decode(western, QByteArray()); }, 3, 0);
    bench::row(QStringLiteral("detect and decode a 10 MB file"), decodeMs, QStringLiteral("ms"));
    return 0;
}
