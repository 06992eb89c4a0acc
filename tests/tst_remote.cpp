/*
 * Runs the server on loopback against a real main window and checks what peers get back, which
 * messages change config.ini and the script, and which connections are closed. The window lives
 * for the whole run, while init() restores config.ini, style and script and makes a new server on
 * a free port for every test row. Peers come from connectPeer(), which returns once the server has
 * taken the connection. Server and peers share one thread, so waits must keep the event loop
 * running. A message ends by a close, a NUL or a pause, so many waits are multiples of
 * RVServer::quietPeriodMs. Tests of long overlapping transfers use LongScriptTarget in place of
 * the window.
 */
#include "rvconfigdialog.h"
#include "rvgraphicsscene.h"
#include "rvgraphicstextitem.h"
#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvremoteaccess.h"
#include "rvremotetarget.h"
#include "rvserver.h"
#include "rvview.h"
#include "styleconfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// The remote-control server on real loopback sockets, driving the real main window: fetch
// requests, update messages, framing over many reads, the refused inputs and the limits.
class TestRemote : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void fetch_data();
    void fetch();
    void update_data();
    void update();
    void styleApplied_data();
    void styleApplied();
    void readingPlace_data();
    void readingPlace();

    void largeUpdateInManyPieces();
    void httpRequestRefused_data();
    void httpRequestRefused();
    void typedSettingsRefused_data();
    void typedSettingsRefused();
    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();
    void connectCyclesLeaveNoSockets();
    void connectionLimits_data();
    void connectionLimits();
    void concurrentFetchers_data();
    void concurrentFetchers();
    void roomForNewConnection_data();
    void roomForNewConnection();
    void hostilePeers_data();
    void hostilePeers();
    void slowPeersClosed();
    void addressClassification_data();
    void addressClassification();
    void accessChoices_data();
    void accessChoices();
    void accessOnLoopback();
    void accessStoredOutsideConfigIni();
    void failedWriteTellsOperator_data();
    void failedWriteTellsOperator();
    void scriptDuringConversionWins();
    void configIniNotAFile();
    void oversizedMessage();
    void acceptResumesAfterDescriptorsRunOut();

    void currentClientRule();
    void previousClientFinishesItsMessage();
    void port2404();

private:
    // A null address leaves the choice of source to the system, and a null server means m_server.
    // The socket belongs to m_peers, so callers never delete it themselves. The result is nullptr
    // on failure and has to be checked.
    QTcpSocket *connectPeer(const QHostAddress &from = QHostAddress(), RVServer *server = nullptr);
    void sendWithPauses(const QList<QByteArray> &pieces, int pauseMs);
    QString statusMessage() const;
    bool closePeer(QTcpSocket *peer);
    static bool flush(QTcpSocket *peer);
    bool deliverAndClose(const QByteArray &message);
    QByteArray fetchOn(QTcpSocket *peer, qsizetype expectedSize);
    QByteArray fetchNow(qsizetype expectedSize);
    QByteArray currentConfig() const;
    QByteArray expectedReply() const;
    void writeConfig(const QByteArray &bytes);

    // One folder for the whole run. failedWriteChangesNothing() expects config.ini to be the only
    // file in it, so tests that run earlier must remove the files they add.
    QTemporaryDir m_dir;
    // Shared by all the tests, so whatever a test leaves in it, such as a status message, is seen
    // by the next one unless init() resets it.
    std::unique_ptr<RVMainWindow> m_window;
    RVServer *m_server = nullptr;
    // Parent of the peer sockets. Resetting it closes those that a test left open, also when the
    // test stopped halfway.
    std::unique_ptr<QObject> m_peers;
};

namespace {

// Differs from newConfig in the value of every key and in its line ends, so a half-applied update
// cannot look like either of the two.
const QByteArray startConfig = QByteArrayLiteral("[style]\n"
                                                 "alignment=1\n"
                                                 "backgroundColor=\"rgb(0, 0, 0)\"\n"
                                                 "fontFamily=DejaVu Sans\n"
                                                 "fontSize=72\n"
                                                 "lineHeight=100\n");
// Holds characters of two and three bytes in UTF-8, so a length counted in characters would not
// match the size of the reply.
const QString startScript = QStringLiteral(u"[roler_A]Good evening.\n[roler_B]Grüße, 宋体.");
// Ends its lines with CR LF: the tests compare the file byte for byte, so a server that rewrote
// the line ends would be noticed.
const QByteArray newConfig = QByteArrayLiteral("[style]\r\n"
                                               "alignment=2\r\n"
                                               "backgroundColor=\"rgb(1, 2, 3)\"\r\n"
                                               "fontFamily=DejaVu Serif\r\n"
                                               "fontSize=50\r\n"
                                               "lineHeight=120\r\n");

QByteArray bytes(const QString &text)
{
    return RVMessage::encode(text);
}

// An update and the answer to a fetch have the same layout: settings marker, settings, content
// marker, script. The two functions differ only in name, to show which direction a test means.
QByteArray updateMessage(const QByteArray &settings, const QByteArray &script)
{
    return RVMessage::settingsMarker + settings + RVMessage::contentMarker + script;
}

QByteArray reply(const QByteArray &settings, const QByteArray &script)
{
    return RVMessage::settingsMarker + settings + RVMessage::contentMarker + script;
}

// 127.0.0.n: the whole of 127/8 is this computer's loopback.
QHostAddress loopback(int n)
{
    // Lets one process act as several peers, since the server tells them apart by source address.
    // n has to stay within 0 to 255.
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

int openDescriptors()
{
    // QDir::System is needed beside Files because sockets and pipes are not regular files and
    // would be left out of the count.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// A script of about `size` bytes with role markers, line ends and characters of two and
// three bytes in UTF-8.
QString longScript(qsizetype size)
{
    QString line = QStringLiteral(u"[roler_B]Schöne Grüße — 宋体 line %1 of a long script.\n");
    QString script;
    script.reserve(size + 100);
    for (int i = 0; bytes(script).size() < size; ++i) {
        QString block;
        for (int j = 0; j < 200; ++j)
            block += line.arg(i * 200 + j);
        script += block;
    }
    return script;
}

// A stand-in for the window that serves a script of a few MB without laying it out, so that
// replies take long enough to overlap; it keeps the scripts of the updates it is sent.
class LongScriptTarget : public RVRemoteTarget
{
public:
    // The script is a run of one plain letter, one byte each in UTF-8, so `size` is both its
    // length and its number of bytes.
    explicit LongScriptTarget(qsizetype size)
        : script(QString(size, QLatin1Char('s')))
    {
    }
    QString scriptText() const override { return script; }
    QString configText() const override { return QString::fromLatin1(startConfig); }
    // Only the script text is kept; configText() goes on giving startConfig, so reply() stays the
    // same after an update.
    void replaceConfigAndScript(const QString &, const QString &text, const QString &) override
    {
        updates << text;
    }
    QByteArray reply() const { return RVMessage::fetchReply(configText(), script); }

    QString script;
    // One entry per update, in the order they arrived, so its size also shows whether a message
    // was cut into several.
    QStringList updates;
};

} // namespace

void TestRemote::initTestCase()
{
    // Comes before anything asks for a standard path: it moves those paths to test locations, so
    // the tester's own settings are neither read nor overwritten.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // Set, and the file written, before the window is made, so that the window starts with this
    // config.ini.
    StyleConfig::instance()->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    writeConfig(startConfig);
    m_window = std::make_unique<RVMainWindow>();
    m_window->resize(1200, 800);
    m_window->show();
    // The window has its real size from here on, which tests of the reading position depend on.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestRemote::cleanupTestCase()
{
    // Widgets have to be destroyed while the application object still exists.
    m_window.reset();
}

void TestRemote::init()
{
    // Several tests point configPath elsewhere. Setting it here again keeps a test that failed
    // halfway from spoiling the next one.
    StyleConfig *style = StyleConfig::instance();
    style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    writeConfig(startConfig);
    // Follows the writing of the file and precedes setScriptText(), so that the text is built with
    // the starting style.
    style->reloadStyle(style->configPath);
    m_window->setScriptText(startScript);
    m_peers = std::make_unique<QObject>();
    // Port 0 lets the system pick a free port, which connectPeer() asks for through serverPort().
    // The tests thus do not collide with the window's own server on 2404.
    m_server = new RVServer(m_window.get(), nullptr, 0);
    QVERIFY(m_server->isListening());
}

void TestRemote::cleanup()
{
    // The peers go first, then the server. Qt Test also calls this after a failed test, so nothing
    // is carried over.
    m_peers.reset();
    delete m_server;
    m_server = nullptr;
}

void TestRemote::writeConfig(const QByteArray &bytes)
{
    // Writes in place and without the program's own code. The file is closed, and its buffer
    // written, when the function returns.
    QFile file(StyleConfig::instance()->configPath);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray TestRemote::currentConfig() const
{
    // A missing file and an empty one give the same result, so a test that has to tell them apart
    // checks for existence itself. It would block on a FIFO.
    QFile file(StyleConfig::instance()->configPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray TestRemote::expectedReply() const
{
    // Built from the present file and script, not from the starting values, so it is right after
    // an update too, provided the caller has already checked both.
    return reply(currentConfig(), bytes(m_window->scriptText()));
}

QTcpSocket *TestRemote::connectPeer(const QHostAddress &from, RVServer *server)
{
    if (!server)
        server = m_server;
    // Binding before connecting is what gives the peer its source address, by which the server
    // counts and admits connections.
    auto *peer = new QTcpSocket(m_peers.get());
    if (!from.isNull() && !peer->bind(from))
        return nullptr;
    // Made before the connection is started, so that the signal cannot be missed.
    QSignalSpy accepted(server->findChild<QTcpServer *>(), &QTcpServer::newConnection);
    peer->connectToHost(QHostAddress::LocalHost, server->serverPort());
    // Says only that the system completed the handshake, which it does before the server accepts;
    // that is why a second wait follows. A connection that the server takes and closes right away
    // still counts as a success here.
    if (!peer->waitForConnected(5000))
        return nullptr;
    // Accepted, so that the order of connections is the order of the calls.
    if (!QTest::qWaitFor([&] { return accepted.count() > 0; }, 5000))
        return nullptr;
    QCoreApplication::processEvents();
    return peer;
}

// Waits, with the event loop running, until the peer's bytes have left it.
bool TestRemote::flush(QTcpSocket *peer)
{
    // Zero means that the bytes were handed to the system, not that the server has read them;
    // callers add a pause where that matters.
    return QTest::qWaitFor([&] { return peer->bytesToWrite() == 0; }, 30000);
}

bool TestRemote::closePeer(QTcpSocket *peer)
{
    // Success is a drop in the number of m_server's connections, so this works only for peers of
    // m_server that it still counts, not for peers of a server local to a test.
    const int before = m_server->connectionCount();
    // Bytes still waiting are sent before the connection closes, so a caller may write and close
    // at once.
    peer->disconnectFromHost();
    const bool closed = QTest::qWaitFor([&] { return m_server->connectionCount() < before; }, 60000);
    peer->deleteLater();
    return closed;
}

// Sends one message and closes the connection, which ends the message; returns once the
// server has handled the close.
bool TestRemote::deliverAndClose(const QByteArray &message)
{
    QTcpSocket *peer = connectPeer();
    if (!peer)
        return false;
    // True says only that the message went out and the connection is gone. Whether the message was
    // applied or refused is for the caller to check.
    peer->write(message);
    return closePeer(peer);
}

QByteArray TestRemote::fetchOn(QTcpSocket *peer, qsizetype expectedSize)
{
    peer->write(RVMessage::fetchKeyword);
    // A short answer shows up as a mismatch in the caller.
    (void)QTest::qWaitFor([&] { return peer->bytesAvailable() >= expectedSize; }, 60000);
    // Takes whatever has arrived, so extra bytes show up as a mismatch as well. An answer that is
    // too short costs the full 60 s first.
    return peer->readAll();
}

QByteArray TestRemote::fetchNow(qsizetype expectedSize)
{
    QTcpSocket *peer = connectPeer();
    if (!peer)
        return QByteArray();
    const QByteArray answer = fetchOn(peer, expectedSize);
    closePeer(peer);
    return answer;
}

void TestRemote::fetch_data()
{
    // Each element is written on its own, with a pause after it, so a row can decide where a
    // message is cut.
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("answered");

    const QByteArray keyword = RVMessage::fetchKeyword;
    QTest::addRow("exact keyword") << QList<QByteArray> { keyword } << true << startScript << true;
    // The keyword counts only when it is the whole message, so even a trailing line end makes it
    // something else.
    QTest::addRow("keyword with CR LF")
        << QList<QByteArray> { keyword + "\r\n" } << true << startScript << false;
    QTest::addRow("other letter case")
        << QList<QByteArray> { "GET_CONTENT_AND_SETTING" } << true << startScript << false;
    // Both copies arrive as one message, and that is not the keyword.
    QTest::addRow("twice in one write")
        << QList<QByteArray> { keyword + keyword } << true << startScript << false;
    // The pause between the two parts is shorter than the quiet period, so they join into one
    // keyword.
    QTest::addRow("keyword split over two reads")
        << QList<QByteArray> { keyword.left(7), keyword.mid(7) } << true << startScript << true;
    // The NUL ends the message, and "junk", coming in the same read, is dropped instead of
    // starting the next message.
    QTest::addRow("NUL ends the keyword")
        << QList<QByteArray> { keyword + '\0' + "junk" } << true << startScript << true;
    QTest::addRow("without config.ini") << QList<QByteArray> { keyword } << false << startScript << true;
    QTest::addRow("empty script") << QList<QByteArray> { keyword } << true << QString() << true;
}

void TestRemote::fetch()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(bool, withConfig);
    QFETCH(QString, script);
    QFETCH(bool, answered);

    // Without the file the peer still gets an answer, with nothing between the two markers.
    if (!withConfig)
        QVERIFY(QFile::remove(StyleConfig::instance()->configPath));
    m_window->setScriptText(script);
    // Put together from the row's own values rather than by expectedReply(), so that it does not
    // depend on what the window gives back.
    const QByteArray expected = reply(withConfig ? startConfig : QByteArray(), bytes(script));

    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    for (const QByteArray &piece : writes) {
        peer->write(piece);
        QVERIFY(flush(peer));
        QTest::qWait(50); // separate reads on the server's side
    }
    // Both branches end with the message finished. The fetch after them then works on the same
    // connection only if nothing of an unanswered message was left in front of the new keyword.
    if (answered) {
        QTRY_COMPARE(peer->bytesAvailable(), expected.size());
        QCOMPARE(peer->readAll(), expected);
    } else {
        // Silence can only be seen by waiting past the end of the message.
        QTest::qWait(RVServer::quietPeriodMs * 2);
        QCOMPARE(peer->bytesAvailable(), 0);
    }
    // The connection stays open and the next message is answered alone.
    QCOMPARE(fetchOn(peer, expected.size()), expected);
    // A fetch must not write to config.ini.
    QVERIFY(!withConfig || currentConfig() == startConfig);
}

void TestRemote::update_data()
{
    // The last two columns give the state afterwards. A row with startConfig and startScript is
    // one in which the whole message is refused.
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("byClose"); // else the connection stays open and falls quiet
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("script");

    const QString script = QStringLiteral(u"[roler_A]New text, ünïcödé 宋体.\r\n[roler_C]Second line.");
    const QByteArray settings = RVMessage::settingsMarker;
    const QByteArray content = RVMessage::contentMarker;
    // Both ways of ending a message are run for a good update and for a refused one.
    for (bool byClose : { true, false }) {
        const char *ending = byClose ? "closed" : "quiet";
        QTest::addRow("settings and script, %s", ending)
            << updateMessage(newConfig, bytes(script)) << byClose << newConfig << script;
        // With two content markers it is unclear where the script starts, so neither settings nor
        // script is taken.
        QTest::addRow("two content markers, %s", ending)
            << updateMessage(newConfig, "one" + content + "two") << byClose << startConfig << startScript;
    }
    // A settings marker inside the script is cut out of the text and does not spoil the message:
    // "before", marker, "after" is stored as "beforeafter".
    QTest::addRow("settings marker in the script") << updateMessage(newConfig, "before" + settings + "after")
                                                   << true << newConfig << QStringLiteral("beforeafter");
    // The settings marker may stand anywhere. What precedes the content marker is the settings,
    // what follows is the script, and the marker itself is removed.
    QTest::addRow("settings marker after the content marker")
        << (newConfig + content + "script " + settings + "text") << true << newConfig
        << QStringLiteral("script text");
    // No settings text is still a valid update: config.ini ends up empty and the script is
    // replaced.
    QTest::addRow("empty settings text") << updateMessage(QByteArray(), "only script") << true << QByteArray()
                                         << QStringLiteral("only script");
    // The length is given because the literal holds a NUL: four letters, the NUL and "dropped "
    // with its space make 13. The markers after it must vanish too, or the second content marker
    // would get the message refused.
    QTest::addRow("NUL ends the message")
        << updateMessage(newConfig, QByteArray("kept\0dropped ", 13) + settings + content) << true
        << newConfig << QStringLiteral("kept");
    // What remains before the NUL has no content marker, so the message is refused even though a
    // marker follows in the same read.
    QTest::addRow("NUL before the content marker")
        << (settings + newConfig + QByteArray("\0", 1) + content + "script") << true << startConfig
        << startScript;
    QTest::addRow("no settings marker")
        << (newConfig + content + "script") << true << startConfig << startScript;
    QTest::addRow("no content marker")
        << (settings + newConfig + "script") << true << startConfig << startScript;
    QTest::addRow("empty script") << updateMessage(newConfig, QByteArray()) << true << newConfig << QString();
}

void TestRemote::update()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, byClose);
    QFETCH(QByteArray, config);
    QFETCH(QString, script);

    if (byClose) {
        QVERIFY(deliverAndClose(message));
    } else {
        QTcpSocket *peer = connectPeer();
        QVERIFY(peer);
        peer->write(message);
        QVERIFY(flush(peer));
        // Long enough for the silence alone to end the message, with the connection still open.
        QTest::qWait(RVServer::quietPeriodMs * 2);
        QCOMPARE(peer->bytesAvailable(), 0); // an update is never answered
        // Ended by the pause alone; the connection stays open and serves the next message.
        QCOMPARE(currentConfig(), config);
        QCOMPARE(m_window->scriptText(), script);
        const QByteArray expected = reply(config, bytes(script));
        QCOMPARE(fetchOn(peer, expected.size()), expected);
        QVERIFY(closePeer(peer));
    }
    QCOMPARE(currentConfig(), config);
    QCOMPARE(m_window->scriptText(), script);
    const QByteArray expected = reply(config, bytes(script));
    // Asks again over a new connection, so the update has to be what every later client sees,
    // whichever way the message ended.
    QCOMPARE(fetchNow(expected.size()), expected);
}

void TestRemote::styleApplied_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lineHeight");
    QTest::addColumn<int>("alignment");

    // The values in the other columns are what StyleConfig, both views and the text document must
    // show after the update.
    QTest::addRow("all five keys") << QByteArray("[style]\n"
                                                 "backgroundColor=\"rgb(10, 20, 30)\"\n"
                                                 "fontFamily=DejaVu Serif\n"
                                                 "fontSize=40\n"
                                                 "lineHeight=150\n"
                                                 "alignment=4\n")
                                   << QColor(10, 20, 30) << QStringLiteral("DejaVu Serif") << 40 << 150 << 4;
    // The colour is written without commas here and cannot be read as one, so the background
    // becomes white instead of keeping the old colour.
    QTest::addRow("right-aligned") << QByteArray("[style]\nalignment=2\nfontSize=30\nlineHeight=90\n"
                                                 "fontFamily=DejaVu Sans\nbackgroundColor=rgb(0 0 0)\n")
                                   << QColor(Qt::white) << QStringLiteral("DejaVu Sans") << 30 << 90 << 2;
    // Keys that are missing fall back to zero or an empty text; the values of the style before are
    // not kept.
    QTest::addRow("empty settings text: zeros and white")
        << QByteArray() << QColor(Qt::white) << QString() << 0 << 0 << 0;
}

void TestRemote::styleApplied()
{
    QFETCH(QByteArray, settings);
    QFETCH(QColor, background);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(int, lineHeight);
    QFETCH(int, alignment);

    QVERIFY(deliverAndClose(updateMessage(settings, "[roler_A]Styled.")));

    StyleConfig *style = StyleConfig::instance();
    QCOMPARE(style->backgroundColor, background);
    QCOMPARE(style->fontFamily, family);
    QCOMPARE(style->fontSize, size);
    QCOMPARE(style->lineHeight, lineHeight);
    QCOMPARE(style->alignment, alignment);
    QCOMPARE(m_window->mainView()->backgroundBrush().color(), background);
    QCOMPARE(m_window->subScreenView()->backgroundBrush().color(), background);

    // The text shown was built with the new style.
    const QTextDocument *document = m_window->mainView()->prompterScene()->textItem()->document();
    // Searches the text as shown instead of assuming where it starts, since what stands in front
    // of it depends on how the role marker is displayed.
    const qsizetype at = document->toPlainText().indexOf(QStringLiteral("Styled."));
    QVERIFY(at >= 0);
    // A cursor needs a document that is not const, but it is only used for reading here.
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    // A cursor reports the format of the character before it, so one past the start of the word
    // gives the format of its first letter.
    cursor.setPosition(int(at) + 1);
    // 1 is left and 2 is right; every other value, such as the 4 and the 0 of the rows, is
    // centred.
    const Qt::Alignment expectedAlignment = alignment == 1 ? Qt::AlignLeft
        : alignment == 2                                   ? Qt::AlignRight
                                                           : Qt::AlignHCenter;
    // The mask removes flags that say nothing about left, right or centre.
    QCOMPARE(cursor.blockFormat().alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter),
             expectedAlignment);
    QCOMPARE(cursor.blockFormat().lineHeight(), qreal(lineHeight));
    // Zero is no usable point size, and an empty family names no font, so both are left unchecked
    // in the row with empty settings.
    if (size > 0)
        QCOMPARE(cursor.charFormat().fontPointSize(), qreal(size));
    if (!family.isEmpty())
        QVERIFY(cursor.charFormat().fontFamilies().toStringList().contains(family));
}

void TestRemote::readingPlace_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("keepsPlace");
    QString longText;
    // As many lines as the old script has, so that the old position still lies inside the new text
    // even at the smaller size of newConfig.
    for (int i = 0; i < 200; ++i)
        longText += QStringLiteral("[roler_A]Line %1 of the new script.\n").arg(i);
    QTest::addRow("new text as long: old place") << longText << true;
    QTest::addRow("new text ends before the old place: from the top") << QStringLiteral("Short.") << false;
}

void TestRemote::readingPlace()
{
    QFETCH(QString, script);
    QFETCH(bool, keepsPlace);

    QString start;
    for (int i = 0; i < 200; ++i)
        start += QStringLiteral("[roler_B]Line %1 of the old script.\n").arg(i);
    m_window->setScriptText(start);
    // Makes sure that 2500 is a place inside the text; otherwise the view could not be there in
    // the first place.
    QVERIFY(m_window->mainView()->maximum() > 3000);
    m_window->mainView()->setPosition(2500);
    QCOMPARE(m_window->mainView()->position(), 2500.0);

    QVERIFY(deliverAndClose(updateMessage(newConfig, bytes(script))));
    QCOMPARE(m_window->scriptText(), script);
    // The position is kept as the same number, not scaled to the new length. When the text is too
    // short for it, the view goes to the top and not to the end.
    QCOMPARE(m_window->mainView()->position(), keepsPlace ? 2500.0 : 0.0);
}

// A 10 MB update that reaches the server in many reads, with pauses shorter than the quiet
// period, cut inside both markers and inside multi-byte characters.
void TestRemote::largeUpdateInManyPieces()
{
    // 12 pt: at 72 pt a script this long is taller than Qt's text layout handles in minutes.
    const QByteArray settings = QByteArrayLiteral("[style]\nfontSize=12\nfontFamily=DejaVu Sans\n");
    const QString script = longScript(10 * 1024 * 1024);
    const QByteArray message = updateMessage(settings, bytes(script));
    QVERIFY(message.size() > 10 * 1024 * 1024);

    // The first cut lies five bytes into the message, inside the settings marker. The second lies
    // six bytes into the content marker; the - 1 takes off the NUL that sizeof counts at the end
    // of the array.
    QList<qsizetype> cuts { 5, qsizetype(sizeof(RVMessage::settingsMarker) - 1 + settings.size() + 6) };
    // Inside "ö" (two bytes) and inside "宋" (three bytes), early and late in the script.
    const qsizetype scriptStart = message.indexOf(RVMessage::contentMarker) + 13;
    for (qsizetype from : { scriptStart, message.size() / 2, message.size() - 4000 }) {
        // These are the bytes of "ö" and, below, of "宋"; adding 1 or 2 puts the cut before the
        // last byte of the character. Decoding each read by itself would damage the text there.
        cuts << message.indexOf("\xc3\xb6", from) + 1;
        cuts << message.indexOf("\xe5\xae\x8b", from) + 2;
    }
    // Steady cuts 131085 bytes apart, at 65536, 196621 and so on, split the rest of the 10 MB into
    // about 80 pieces.
    for (qsizetype at = 64 * 1024; at < message.size(); at += 128 * 1024 + 13)
        cuts << at;
    // The loop below sends what lies between one cut and the next, so the cuts have to be in
    // ascending order.
    std::sort(cuts.begin(), cuts.end());

    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    qsizetype sent = 0;
    // One round more than there are cuts: the last one sends the rest, up to the end of the
    // message.
    for (int i = 0; i <= cuts.size(); ++i) {
        const qsizetype end = i < cuts.size() ? cuts.at(i) : message.size();
        peer->write(message.mid(sent, end - sent));
        sent = end;
        QVERIFY(flush(peer));
        // Mostly short pauses, now and then one close to the quiet period.
        QTest::qWait(i % 10 == 9 ? RVServer::quietPeriodMs * 3 / 5 : 20);
    }
    QCOMPARE(sent, message.size());

    // The message ends by silence and takes time to apply, so both checks poll. The lengths are
    // compared before the texts because a difference in length prints two readable numbers.
    QTRY_COMPARE_WITH_TIMEOUT(currentConfig(), settings, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->scriptText().size(), script.size(), 60000);
    QVERIFY(m_window->scriptText() == script);
    // The connection goes on serving; the reply gives back what was sent, byte for byte.
    const QByteArray expected = reply(settings, bytes(script));
    QVERIFY(fetchOn(peer, expected.size()) == expected);
}

void TestRemote::httpRequestRefused_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("applied");

    // A complete update that would be applied if sent alone, so a refusal can only come from the
    // request line in front of it.
    const QByteArray body = updateMessage(newConfig, "[roler_A]From a web page.");
    QTest::addRow("POST with a valid update as its body")
        << QByteArray("POST / HTTP/1.1\r\nHost: 127.0.0.1:2404\r\nContent-Type: text/plain\r\n"
                      "Content-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body)
        << false;
    // Both markers are there in the right order, which would make this an update if it did not
    // start as a request.
    QTest::addRow("GET with the markers in the address")
        << QByteArray("GET /?a=settings_2404_x&b=content_2404_y HTTP/1.1\r\nHost: example\r\n\r\n") << false;
    // An empty line ahead of the request line does not make the message acceptable.
    QTest::addRow("request line after an empty line")
        << QByteArray("\r\nPUT /upload HTTP/1.0\r\n\r\n" + body) << false;
    // Only the start of a message is judged as a request. Here the same words are part of the
    // script and have to be kept.
    QTest::addRow("a request line inside the script is only text")
        << updateMessage(newConfig, "POST / HTTP/1.1\r\nis what the page said.") << true;
}

void TestRemote::httpRequestRefused()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, applied);

    QVERIFY(deliverAndClose(message));
    QCOMPARE(currentConfig(), applied ? newConfig : startConfig);
    if (!applied)
        QCOMPARE(m_window->scriptText(), startScript);
    else
        QVERIFY(m_window->scriptText().startsWith(QStringLiteral("POST / HTTP/1.1")));
}

void TestRemote::typedSettingsRefused_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("refused");

    // What QSettings itself writes for typed values: a colour as @Variant, a byte array.
    QByteArray variantLine;
    QByteArray byteArrayLine;
    {
        // The inner scope matters: QSettings writes its file when it is destroyed, so the file is
        // complete when it is read below.
        const QString path = m_dir.filePath(QStringLiteral("typed.ini"));
        {
            QSettings typed(path, QSettings::IniFormat);
            typed.setValue(QStringLiteral("style/fontFamily"), QColor(1, 2, 3));
            typed.setValue(QStringLiteral("other/data"), QByteArray("\x01\x02", 2));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Picks the two lines out of the file that QSettings wrote, so the rows use its own
        // notation instead of one made up here.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith("fontFamily="))
                variantLine = line;
            if (line.startsWith("data="))
                byteArrayLine = line;
        }
        QVERIFY(variantLine.contains("@Variant("));
        QVERIFY(byteArrayLine.contains("@ByteArray("));
        // Taken away again, because a later test expects config.ini to be the only file in this
        // folder.
        QFile::remove(path);
    }
    QTest::addRow("@Variant value") << ("[style]\nfontSize=40\n" + variantLine + "\n") << true;
    // The unwanted value stands outside [style]; the whole text is judged, not only the keys that
    // the program uses.
    QTest::addRow("@ByteArray value in another section")
        << ("[style]\nfontSize=40\n[other]\n" + byteArrayLine + "\n") << true;
    // Hexadecimal 40 and, in the next row, octal 100 are both 64, the code of "@". QSettings
    // resolves these escapes while reading, so looking for a plain "@" in the bytes would miss
    // them.
    QTest::addRow("@ written as a hex escape") << QByteArray("[style]\nfontFamily=\\x40Size(3 4)\n") << true;
    QTest::addRow("@ written as an octal escape")
        << QByteArray("[style]\nfontFamily=\\100Point(1 2)\n") << true;
    QTest::addRow("@ inside quotes") << QByteArray("[style]\nfontFamily=\"@Rect(1 2 3 4)\"\n") << true;
    // Each element of a list is converted on its own, so the "@" need not be at the start of the
    // value.
    QTest::addRow("@ in a list value") << QByteArray("[style]\nfontFamily=a, @Size(1 2)\n") << true;
    // A doubled "@" is the notation for a plain one: the value is read as the text "@Size(3 4)"
    // and must get through.
    QTest::addRow("@@ is a plain at sign") << QByteArray("[style]\nfontFamily=@@Size(3 4)\n") << false;
}

void TestRemote::typedSettingsRefused()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, refused);

    // The row shows the fault: QSettings itself reads a typed value out of this text.
    {
        const QString path = m_dir.filePath(QStringLiteral("probe.ini"));
        QFile probe(path);
        QVERIFY(probe.open(QIODevice::WriteOnly));
        probe.write(settings);
        probe.close();
        QSettings read(path, QSettings::IniFormat);
        bool typed = false;
        // A value counts as typed when QSettings gives anything other than a string or a list of
        // strings.
        for (const QString &key : read.allKeys()) {
            const int type = read.value(key).typeId();
            typed = typed || (type != QMetaType::QString && type != QMetaType::QStringList);
        }
        // Ties the row's expectation to what QSettings really does, so a row cannot claim a
        // refusal for text that is harmless.
        QCOMPARE(typed, refused);
        QFile::remove(path);
    }

    QVERIFY(deliverAndClose(updateMessage(settings, "[roler_A]Sent with typed settings.")));
    if (refused) {
        QCOMPARE(currentConfig(), startConfig);
        QCOMPARE(m_window->scriptText(), startScript);
        // The style in memory must be untouched as well, not only the file.
        QCOMPARE(StyleConfig::instance()->fontSize, 72);
    } else {
        QCOMPARE(currentConfig(), settings);
        QCOMPARE(StyleConfig::instance()->fontFamily, QStringLiteral("@Size(3 4)"));
        QCOMPARE(m_window->scriptText(), QStringLiteral("[roler_A]Sent with typed settings."));
    }
}

void TestRemote::failedWriteChangesNothing_data()
{
    QTest::addColumn<bool>("fileSizeLimit"); // else the config folder is a file
    QTest::addRow("disk full mid-write: old config.ini stays whole") << true;
    QTest::addRow("config folder is a file") << false;
}

void TestRemote::failedWriteChangesNothing()
{
    QFETCH(bool, fileSizeLimit);
    StyleConfig *style = StyleConfig::instance();
    // More than 8 KB, well past the 1 KB limit set below. The padding is a line of semicolons,
    // which is a comment in an INI file, so the settings stay valid and only the write can fail.
    const QByteArray bigSettings = newConfig + QByteArray(8192, ';') + '\n';
    const QByteArray message = updateMessage(bigSettings, "[roler_A]Never shown.");

    if (fileSizeLimit) {
        // Any write past 1 KB fails, as on a full disk; tests may run as root, where
        // permissions would not stop the write.
        auto *oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The signal is ignored because its default action would end the test process; the write
        // then fails with an error instead.
        rlimit old {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // Only the soft limit is lowered, so it can be raised again afterwards.
        rlimit low = old;
        low.rlim_cur = 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &low), 0);
        // The result is kept and checked later: a failing QVERIFY returns at once and would leave
        // the limit in force for the tests that follow.
        const bool delivered = deliverAndClose(message);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(delivered);
        QCOMPARE(currentConfig(), startConfig);
        // No temporary or half-written file may stay behind either.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("config.ini") });
    } else {
        // A regular file stands where the path needs a folder, so nothing can be created below it,
        // not even by root.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        style->configPath = m_dir.filePath(QStringLiteral("blocker/config.ini"));
        QVERIFY(deliverAndClose(message));
        QVERIFY(!QFile::exists(style->configPath));
        // Put back before the final checks, which read the old config.ini through this path.
        style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
        QFile::remove(m_dir.filePath(QStringLiteral("blocker")));
    }
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(style->fontSize, 72);
    QCOMPARE(style->fontFamily, QStringLiteral("DejaVu Sans"));
    // Fetching shows that the server still works and gives out the old style and script.
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::connectCyclesLeaveNoSockets()
{
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply()); // warms up lazily opened files
    QTcpSocket *bound = connectPeer(loopback(10)); // and what binding a peer sets up once
    QVERIFY(bound);
    QVERIFY(closePeer(bound));
    // closePeer() only schedules the deletion of a socket. Those deletions have to be done before
    // counting, or the starting number would be too high.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int descriptors = openDescriptors();

    // 100 rounds of 20 connections. The batch must not exceed the server's total limit, since
    // every round waits until all of its peers are connected at once.
    constexpr int batch = 20;
    for (int cycle = 0; cycle < 2000; cycle += batch) {
        std::vector<std::unique_ptr<QTcpSocket>> peers;
        for (int i = 0; i < batch; ++i) {
            peers.push_back(std::make_unique<QTcpSocket>());
            // Addresses of their own: the server takes only a few connections from each.
            peers.back()->bind(loopback(10 + i));
            peers.back()->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        }
        for (auto &peer : peers)
            QVERIFY(peer->waitForConnected(5000));
        // Waits until the server has taken all of them; closing earlier could remove connections
        // it has never seen.
        QTRY_COMPARE(m_server->connectionCount(), batch);
        for (int i = 0; i < batch; ++i) {
            // Half of the peers reset the connection and half close it in order, because the two
            // reach the server in different ways.
            if (i % 2)
                peers.at(i)->abort(); // reset
            else
                peers.at(i)->disconnectFromHost(); // orderly close
        }
        QTRY_COMPARE(m_server->connectionCount(), 0);
    }
    // First the server's socket objects, then the descriptors of the process have to be back to
    // where they started.
    QTRY_COMPARE(m_server->findChildren<QTcpSocket *>().size(), 0);
    QTRY_COMPARE(openDescriptors(), descriptors);
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::connectionLimits_data()
{
    QTest::addColumn<int>("addresses"); // peers come from this many loopback addresses, in turn
    QTest::addColumn<int>("peers");
    QTest::addColumn<int>("kept");
    // Each peer has an address of its own, so the total limit is reached before the limit per
    // address; four connections too many are opened.
    QTest::addRow("cap reached: the oldest closed for a new one")
        << RVServer::maxConnections + 4 << RVServer::maxConnections + 4 << RVServer::maxConnections;
    // All peers share one address and two are too many, so the limit per address has to act long
    // before the total one.
    QTest::addRow("one address: at most eight")
        << 1 << RVServer::maxConnectionsPerPeer + 2 << RVServer::maxConnectionsPerPeer;
}

void TestRemote::connectionLimits()
{
    QFETCH(int, addresses);
    QFETCH(int, peers);
    QFETCH(int, kept);

    std::vector<QTcpSocket *> open;
    for (int i = 0; i < peers; ++i) {
        QTcpSocket *peer = connectPeer(loopback(10 + i % addresses));
        QVERIFY(peer);
        open.push_back(peer);
    }
    QTRY_COMPARE(m_server->connectionCount(), kept);
    // The oldest went; the newest stay open, and the newest of all is served.
    for (int i = 0; i < peers; ++i) {
        // The first peers - kept connections must be gone: four in the first row, two in the
        // second. None of them has sent anything, so the order of connecting decides.
        if (i < peers - kept)
            QTRY_COMPARE(open.at(i)->state(), QAbstractSocket::UnconnectedState);
        else
            QCOMPARE(open.at(i)->state(), QAbstractSocket::ConnectedState);
    }
    // The server must serve the latest connection although the limit was passed to let it in.
    QCOMPARE(fetchOn(open.back(), expectedReply().size()), expectedReply());
    // Another address is not held back by the crowd.
    QTcpSocket *other = connectPeer(loopback(200));
    QVERIFY(other);
    QCOMPARE(fetchOn(other, expectedReply().size()), expectedReply());
}

void TestRemote::concurrentFetchers_data()
{
    QTest::addColumn<int>("fetchers");
    QTest::addRow("5 at once") << 5;
    QTest::addRow("8 at once") << 8;
}

// Fetchers of one tool on one address, all fetching a long script at the same time.
void TestRemote::concurrentFetchers()
{
    QFETCH(int, fetchers);
    // Declared before the server that uses it, so the server is destroyed first.
    LongScriptTarget target(1024 * 1024);
    RVServer server(&target, nullptr, 0);
    const QByteArray expected = target.reply();

    std::vector<QTcpSocket *> peers;
    for (int i = 0; i < fetchers; ++i) {
        peers.push_back(connectPeer(loopback(30), &server));
        QVERIFY(peers.back());
    }
    // The requests go out only after all peers are connected, so that the replies overlap.
    for (QTcpSocket *peer : peers)
        peer->write(RVMessage::fetchKeyword);
    // Collects what each peer has received so far, because every poll empties the sockets to keep
    // the transfers moving.
    std::vector<QByteArray> got(peers.size());
    (void)QTest::qWaitFor(
        [&] {
            bool all = true;
            for (size_t i = 0; i < peers.size(); ++i) {
                got[i] += peers[i]->readAll();
                // Ends the wait early when a connection is lost; the loop below then reports which
                // fetcher it was and how far it got.
                if (peers[i]->state() != QAbstractSocket::ConnectedState)
                    return true; // cut off: shown below
                all = all && got[i].size() >= expected.size();
            }
            return all;
        },
        60000);
    for (size_t i = 0; i < peers.size(); ++i) {
        QVERIFY2(got[i] == expected,
                 qPrintable(QStringLiteral("fetcher %1 got %2 of %3 bytes")
                                .arg(i)
                                .arg(got[i].size())
                                .arg(expected.size())));
        QCOMPARE(peers[i]->state(), QAbstractSocket::ConnectedState);
    }
}

void TestRemote::roomForNewConnection_data()
{
    // One letter per connection, oldest first:
    //   F fetches a long reply and takes it in steadily: in the middle of a transfer
    //   U sends a long update steadily: in the middle of a transfer
    //   R drips a byte now and then, a message that never ends
    //   D fetched and took in the whole reply last, just before the new connection
    //   I connected and sent nothing
    QTest::addColumn<QString>("peers");
    QTest::addColumn<int>("addresses"); // peers come from this many addresses, in turn
    QTest::addColumn<int>("closed"); // which one makes room; -1: the new one is closed instead

    // With the three letters put in front, this fills the limit for one address exactly, so the
    // next connection is the one too many.
    const QString fetching(RVServer::maxConnectionsPerPeer - 3, QLatin1Char('F'));
    // Connection 0 is the oldest but in a transfer, and 1 was active last, so the silent
    // connection 2 has to go.
    QTest::addRow("one address: idle longest, not the oldest, not the last active")
        << QStringLiteral("FDI") + fetching << 1 << 2;
    QTest::addRow("one address: an update under way holds its place")
        << QStringLiteral("UFF") + fetching << 1 << -1;
    // Data keeps coming from the first peer, but far too slowly to count as a transfer, so that
    // one is closed.
    QTest::addRow("one address: a dripping message holds no place")
        << QStringLiteral("RFF") + fetching << 1 << 0;
    QTest::addRow("one address: all in transfer, the new one is closed")
        << QString(RVServer::maxConnectionsPerPeer, QLatin1Char('F')) << 1 << -1;
    // The peers are spread over four addresses, so the total limit is reached without passing the
    // limit for any one address.
    QTest::addRow("cap reached: idle longest, not the oldest, not the last active")
        << QStringLiteral("FDI") + QString(RVServer::maxConnections - 3, QLatin1Char('F')) << 4 << 2;
    QTest::addRow("cap reached: all in transfer, the new one is closed")
        << QString(RVServer::maxConnections, QLatin1Char('F')) << 4 << -1;
}

// A new connection beyond a limit: the connection idle longest makes room; one in the middle of
// a transfer never does, and it goes on to the end.
void TestRemote::roomForNewConnection()
{
    QFETCH(QString, peers);
    QFETCH(int, addresses);
    QFETCH(int, closed);

    // At 4 KB every 20 ms a peer takes about 10 s for these 2 MB, so the fetches are still under
    // way when the new connection comes.
    LongScriptTarget target(2 * 1024 * 1024);
    RVServer server(&target, nullptr, 0);
    const QByteArray expected = target.reply();
    const QByteArray updateHead = updateMessage(newConfig, "[roler_A]");
    const QByteArray piece(4096, 'u');

    // Each taking-in peer reads 4 KB every 20 ms, far more than a transfer must move.
    std::vector<QTcpSocket *> open;
    std::vector<QByteArray> got(size_t(peers.size()));
    // Records every byte the sending peer wrote, to be compared with the update that the target
    // receives at the end.
    QByteArray updateSent;
    QTimer pacer;
    // Starts before the peers connect, since connectPeer() runs the event loop. `open` grows in
    // step with `peers`, so index i means the same connection in both.
    connect(&pacer, &QTimer::timeout, this, [&] {
        for (qsizetype i = 0; i < qsizetype(open.size()); ++i) {
            const QChar kind = peers.at(i);
            // The sending peer writes a new piece only when less than one is waiting, so its data
            // does not pile up in the socket.
            if (kind == u'F' || kind == u'D')
                got[size_t(i)] += open[size_t(i)]->read(piece.size());
            else if (kind == u'U' && open[size_t(i)]->bytesToWrite() < piece.size()) {
                open[size_t(i)]->write(piece);
                updateSent += piece;
            } else if (kind == u'R')
                open[size_t(i)]->write("x");
        }
    });
    pacer.start(20);
    for (qsizetype i = 0; i < peers.size(); ++i) {
        QTcpSocket *peer = connectPeer(loopback(40 + int(i % addresses)), &server);
        QVERIFY(peer);
        // Limits what the socket takes in by itself. Once it is full the system holds back the
        // sender; without this the whole reply would arrive at once and no transfer would last.
        peer->setReadBufferSize(piece.size());
        open.push_back(peer);
        if (peers.at(i) == u'F' || peers.at(i) == u'D')
            peer->write(RVMessage::fetchKeyword);
        else if (peers.at(i) == u'U')
            peer->write(updateHead);
    }
    // All places are filled and nobody has been closed yet, which is the state each row starts
    // from.
    QCOMPARE(server.connectionCount(), int(peers.size()));
    // Long enough for a dripping message to show its pace.
    QTest::qWait(RVServer::quietPeriodMs);
    const qsizetype last = peers.indexOf(u'D');
    if (last >= 0) {
        // Zero means no limit: this peer takes in the rest at full speed and so becomes the one
        // that was active last.
        open[size_t(last)]->setReadBufferSize(0);
        QVERIFY(QTest::qWaitFor(
            [&] {
                got[size_t(last)] += open[size_t(last)]->readAll();
                return got[size_t(last)].size() >= expected.size();
            },
            30000));
        QCOMPARE(got[size_t(last)], expected);
    }
    // Otherwise the row shows nothing: the fetches are still going on.
    for (qsizetype i = 0; i < peers.size(); ++i) {
        // Bytes waiting in the socket count as well, because they have already left the server.
        if (peers.at(i) == u'F')
            QVERIFY2(got[size_t(i)].size() + open[size_t(i)]->bytesAvailable() < expected.size(),
                     "a fetch ended before the new connection came");
    }

    // With one address the newcomer shares it and meets the limit per address. Otherwise it comes
    // from an address of its own and meets only the total limit.
    const QHostAddress newFrom = addresses == 1 ? loopback(40) : loopback(99);
    auto *newcomer = new QTcpSocket(m_peers.get());
    QVERIFY(newcomer->bind(newFrom));
    newcomer->connectToHost(QHostAddress::LocalHost, server.serverPort());
    // This also succeeds in the rows where the newcomer is turned away, because the server can
    // close a connection only after the system has set it up.
    QVERIFY(newcomer->waitForConnected(5000));
    if (closed < 0) {
        QTRY_COMPARE(newcomer->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(newcomer->readAll(), QByteArray());
    } else {
        QTRY_COMPARE(open[size_t(closed)]->state(), QAbstractSocket::UnconnectedState);
        // One went and one came, so the number is unchanged.
        QCOMPARE(server.connectionCount(), int(peers.size()));
        // The newest is served at once.
        newcomer->write(RVMessage::fetchKeyword);
        QByteArray answer;
        QVERIFY(QTest::qWaitFor(
            [&] {
                answer += newcomer->readAll();
                return answer.size() >= expected.size();
            },
            30000));
        QCOMPARE(answer, expected);
    }
    // No connection apart from the chosen one may have been touched.
    for (qsizetype i = 0; i < peers.size(); ++i) {
        if (i != closed)
            QVERIFY2(open[size_t(i)]->state() == QAbstractSocket::ConnectedState,
                     qPrintable(QString::number(i)));
    }

    // Every transfer goes on to its end.
    pacer.stop();
    // Lifts the limit so that the remaining bytes arrive quickly instead of at the pace of the
    // timer, which has been stopped.
    for (qsizetype i = 0; i < peers.size(); ++i) {
        if (peers.at(i) == u'F')
            open[size_t(i)]->setReadBufferSize(0);
    }
    QVERIFY(QTest::qWaitFor(
        [&] {
            bool all = true;
            for (qsizetype i = 0; i < peers.size(); ++i) {
                if (peers.at(i) == u'F') {
                    got[size_t(i)] += open[size_t(i)]->readAll();
                    all = all && got[size_t(i)].size() >= expected.size();
                }
            }
            return all;
        },
        60000));
    for (qsizetype i = 0; i < peers.size(); ++i) {
        if (peers.at(i) == u'F')
            QVERIFY2(got[size_t(i)] == expected, qPrintable(QString::number(i)));
    }
    const qsizetype sender = peers.indexOf(u'U');
    if (sender >= 0) {
        // Closing ends the update, which then holds every byte sent.
        open[size_t(sender)]->disconnectFromHost();
        // Exactly one update shows that the sending peer's message was never ended early while it
        // was under way.
        QTRY_COMPARE(target.updates.size(), 1);
        QVERIFY(target.updates.first() == QStringLiteral("[roler_A]") + QString::fromLatin1(updateSent));
    }
}

void TestRemote::sendWithPauses(const QList<QByteArray> &pieces, int pauseMs)
{
    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    for (const QByteArray &piece : pieces) {
        peer->write(piece);
        QVERIFY(flush(peer));
        QTest::qWait(pauseMs);
    }
    // Gives the last piece time to end as a message by silence, so the test covers that case and
    // not only the end by closing.
    QTest::qWait(RVServer::quietPeriodMs * 2);
    QVERIFY(closePeer(peer));
}

QString TestRemote::statusMessage() const
{
    return m_window->statusBar()->currentMessage();
}

// Each row is one way a peer on loopback tried to change the script or shut the operator out.
void TestRemote::hostilePeers_data()
{
    // Exactly one of the first two columns is used: a row names a browser scenario or lists the
    // pieces to send.
    QTest::addColumn<QString>("browser"); // a scenario of tests/browser/remote_attack.cjs
    QTest::addColumn<QList<QByteArray>>("pieces"); // else these are sent on one connection
    QTest::addColumn<int>("pauseMs"); // after each piece

    // A valid update by itself; applying it in any row would change config.ini, the style and the
    // script, which are all compared afterwards.
    const QByteArray update = updateMessage(newConfig, "[roler_A]Sent by a hostile peer.");
    const QByteArray headers = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
                               "Content-Length: "
        + QByteArray::number(update.size() + 2) + "\r\n\r\n";
    const QList<QByteArray> none;
    QTest::addRow("web page: POST of an update") << QStringLiteral("post") << none << 0;
    QTest::addRow("web page: POST with NULs around an update") << QStringLiteral("post-nul") << none << 0;
    QTest::addRow("web page: second POST after a pause") << QStringLiteral("post-pause") << none << 0;
    QTest::addRow("web page: form sent as text/plain") << QStringLiteral("form") << none << 0;
    QTest::addRow("web page: WebSocket attempt") << QStringLiteral("websocket") << none << 0;
    // A NUL ends a message and drops the rest of its read: the update comes in the next read.
    QTest::addRow("headers, NUL, then an update")
        << QString() << QList<QByteArray> { headers + '\0', update } << 100;
    // The update comes later and on its own, so the server has to remember that this connection
    // began as a web request.
    QTest::addRow("headers, a 0.6 s pause, then an update")
        << QString() << QList<QByteArray> { headers, update } << 600;
    // The request line arrives in two parts, neither of which is a complete request line.
    QTest::addRow("request line cut by a pause")
        << QString() << QList<QByteArray> { "POST / HT", "TP/1.1\r\n\r\n", update } << 600;
    // The case of the letters must not matter for recognising a request.
    QTest::addRow("lower-case request line, then an update")
        << QString() << QList<QByteArray> { "post /x http/1.0\r\nhost: a\r\n\r\n", update } << 600;
}

void TestRemote::hostilePeers()
{
    QFETCH(QString, browser);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(int, pauseMs);

    if (browser.isEmpty()) {
        sendWithPauses(pieces, pauseMs);
    } else {
        const QString dir = QStringLiteral(ROLVANE_BROWSER_DIR);
        // Missing tools are a failure and not a skip, and the message says how to get them.
        QVERIFY2(QFileInfo::exists(dir + QStringLiteral("/node_modules/puppeteer-core")),
                 "puppeteer-core is missing: run scripts/test.sh, which installs it");
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is missing: run scripts/test.sh, which installs it");
        QProcess page;
        // Error messages of the script appear in the test's own output, while its standard output
        // stays readable for the check on "sent".
        page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        page.start(
            node,
            { dir + QStringLiteral("/remote_attack.cjs"), QString::number(m_server->serverPort()), browser });
        QVERIFY(page.waitForStarted());
        // The server must keep running while the browser works; the most connections seen at
        // once shows that the page reached it.
        int reached = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                reached = std::max(reached, m_server->connectionCount());
                return page.state() == QProcess::NotRunning;
            },
            120000));
        // If the script is still running after 120 s, the wait above has already failed and the
        // process object ends it.
        QCOMPARE(page.exitCode(), 0);
        QVERIFY(page.readAllStandardOutput().contains("sent"));
        QVERIFY2(reached > 0, "the page never reached the server: the row shows nothing");
        QTest::qWait(RVServer::quietPeriodMs * 2);
    }
    // Nothing that the peer sent may have reached the file, the window or the style in memory.
    QCOMPARE(currentConfig(), startConfig);
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(StyleConfig::instance()->fontSize, 72);
    // The port still serves its own peers.
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

// One peer sends nothing, another drips bytes that never end a message; both would hold a place
// for ever. The operator gets in throughout.
void TestRemote::slowPeersClosed()
{
    QTcpSocket *idle = connectPeer(loopback(20));
    QVERIFY(idle);
    QTcpSocket *drip = connectPeer(loopback(21));
    QVERIFY(drip);
    QTimer dripTimer;
    // `drip` is also the context of the connection, so the timer stops writing to the socket when
    // the socket is destroyed.
    connect(&dripTimer, &QTimer::timeout, drip, [drip] { drip->write("x"); });
    // A byte every half quiet period: the silence is never long enough to end the message, which
    // therefore stays open.
    dripTimer.start(RVServer::quietPeriodMs / 2);

    QElapsedTimer clock;
    clock.start();
    // Half of the allowed time has passed and the silent peer must still be there; it is not
    // closed too early.
    QTest::qWait(RVServer::idleTimeoutMs / 2);
    QCOMPARE(idle->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(idle->state(), QAbstractSocket::UnconnectedState, RVServer::idleTimeoutMs);
    // One second of tolerance, because the clock was started a little after the peers had
    // connected.
    QVERIFY(clock.elapsed() >= RVServer::idleTimeoutMs - 1000);
    // Sending keeps a connection open, but only for as long as a message may take.
    QCOMPARE(drip->state(), QAbstractSocket::ConnectedState);
    // A new peer is served while the dripping one still holds its place.
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
    // This peer outlived the idle one, so what closes it is the limit on the length of a message
    // and not the idle limit.
    QTRY_COMPARE_WITH_TIMEOUT(drip->state(), QAbstractSocket::UnconnectedState, RVServer::messageTimeoutMs);
    QVERIFY(clock.elapsed() >= RVServer::messageTimeoutMs - 1000);
    dripTimer.stop();
    // The bytes it had sent are thrown away and not taken as a script.
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::addressClassification_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("local");

    QTest::addRow("127.0.0.1") << QStringLiteral("127.0.0.1") << true << true;
    QTest::addRow("all of 127/8") << QStringLiteral("127.8.9.10") << true << true;
    QTest::addRow("::1") << QStringLiteral("::1") << true << true;
    QTest::addRow("10/8") << QStringLiteral("10.1.2.3") << false << true;
    QTest::addRow("172.16/12 low end") << QStringLiteral("172.16.0.1") << false << true;
    QTest::addRow("172.16/12 high end") << QStringLiteral("172.31.255.255") << false << true;
    QTest::addRow("just past 172.16/12") << QStringLiteral("172.32.0.1") << false << false;
    QTest::addRow("192.168/16") << QStringLiteral("192.168.1.20") << false << true;
    QTest::addRow("IPv4 link-local") << QStringLiteral("169.254.3.4") << false << true;
    QTest::addRow("IPv6 link-local") << QStringLiteral("fe80::1") << false << true;
    QTest::addRow("IPv6 unique local") << QStringLiteral("fd12:3456::1") << false << true;
    // An IPv4 address wrapped in IPv6 is judged by the IPv4 address inside it, so this one is
    // local and the public one further down is not.
    QTest::addRow("IPv4 written as IPv6") << QStringLiteral("::ffff:192.168.1.2") << false << true;
    QTest::addRow("public IPv4") << QStringLiteral("8.8.8.8") << false << false;
    QTest::addRow("shared address space is not private") << QStringLiteral("100.64.0.1") << false << false;
    QTest::addRow("public IPv6") << QStringLiteral("2001:db8::1") << false << false;
    QTest::addRow("public IPv4 written as IPv6") << QStringLiteral("::ffff:8.8.4.4") << false << false;
}

void TestRemote::addressClassification()
{
    QFETCH(QString, address);
    QFETCH(bool, loopback);
    QFETCH(bool, local);
    const QHostAddress a(address);
    // Catches a typing mistake in a row: text that is no address gives a null address.
    QVERIFY(!a.isNull());
    QCOMPARE(RVRemoteAccess::isLoopback(a), loopback);
    QCOMPARE(RVRemoteAccess::isLocalNetwork(a), local);
}

void TestRemote::accessChoices_data()
{
    // The mode travels through the table as a number and is turned back into the enum in
    // accessChoices().
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("allowed");

    const int off = int(RVRemoteAccess::Mode::Off);
    const int self = int(RVRemoteAccess::Mode::ThisComputer);
    const int local = int(RVRemoteAccess::Mode::LocalNetworks);
    const int any = int(RVRemoteAccess::Mode::Anywhere);
    const int list = int(RVRemoteAccess::Mode::List);
    const QStringList none;
    QTest::addRow("off refuses loopback") << off << none << QStringLiteral("127.0.0.1") << false;
    QTest::addRow("this computer: loopback") << self << none << QStringLiteral("127.0.0.1") << true;
    QTest::addRow("this computer: not the network") << self << none << QStringLiteral("192.0.2.7") << false;
    QTest::addRow("default: local network") << local << none << QStringLiteral("192.168.1.20") << true;
    QTest::addRow("default: not the internet") << local << none << QStringLiteral("8.8.8.8") << false;
    QTest::addRow("anywhere") << any << none << QStringLiteral("8.8.8.8") << true;
    QTest::addRow("list: listed address")
        << list << QStringList { QStringLiteral("127.0.0.1") } << QStringLiteral("127.0.0.1") << true;
    // A single address in the list stands for itself only, even within loopback.
    QTest::addRow("list: other loopback address")
        << list << QStringList { QStringLiteral("127.0.0.1") } << QStringLiteral("127.0.0.2") << false;
    QTest::addRow("list: network") << list << QStringList { QStringLiteral(" 192.168.1.0/24 ") }
                                   << QStringLiteral("192.168.1.20") << true;
    QTest::addRow("list: outside the network")
        << list << QStringList { QStringLiteral("192.168.1.0/24") } << QStringLiteral("192.168.2.1") << false;
    // An empty list lets nobody in, not even this computer; it does not mean "no restriction".
    QTest::addRow("list: empty refuses all") << list << none << QStringLiteral("127.0.0.1") << false;
}

void TestRemote::accessChoices()
{
    QFETCH(int, mode);
    QFETCH(QStringList, list);
    QFETCH(QString, peer);
    QFETCH(bool, allowed);
    RVRemoteAccess access;
    access.mode = RVRemoteAccess::Mode(mode);
    access.addresses = list;
    QCOMPARE(access.allows(QHostAddress(peer)), allowed);
}

void TestRemote::accessOnLoopback()
{
    RVRemoteAccess access;
    access.mode = RVRemoteAccess::Mode::List;
    access.addresses = QStringList { QStringLiteral("127.0.0.1") };
    // Applied to the running server, so the rule must hold for connections made from now on.
    m_server->setAccess(access);

    QTcpSocket *allowed = connectPeer(loopback(1));
    QVERIFY(allowed);
    QCOMPARE(fetchOn(allowed, expectedReply().size()), expectedReply());

    // A peer bound to 127.0.0.2 is let in by the system but closed by the server at once.
    QTcpSocket refused;
    QVERIFY(refused.bind(loopback(2)));
    refused.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    QVERIFY(refused.waitForConnected(5000));
    // Written straight after connecting, so the update may be on its way before the server closes
    // the connection; it still must not be applied.
    refused.write(updateMessage(newConfig, "[roler_A]From a peer not on the list."));
    QTRY_COMPARE(refused.state(), QAbstractSocket::UnconnectedState);
    // Waits past the time at which a message would end by silence, since an update applied late
    // would otherwise go unnoticed.
    QTest::qWait(RVServer::quietPeriodMs * 2);
    QCOMPARE(currentConfig(), startConfig);
    QCOMPARE(m_window->scriptText(), startScript);
    // The listed one was not touched by it.
    QCOMPARE(allowed->state(), QAbstractSocket::ConnectedState);

    // Off closes the port and its connections; back on, it listens again.
    const quint16 port = m_server->serverPort();
    // The port was read beforehand because it was picked by the system: the server has to come
    // back on that same port, which is compared below.
    access.mode = RVRemoteAccess::Mode::Off;
    m_server->setAccess(access);
    QVERIFY(!m_server->isListening());
    QTRY_COMPARE(allowed->state(), QAbstractSocket::UnconnectedState);
    QTcpSocket none;
    none.connectToHost(QHostAddress::LocalHost, port);
    // With nobody listening the system refuses the connection, unlike the peer above, which was
    // connected first and then closed.
    QVERIFY(!none.waitForConnected(2000));
    // A newly made RVRemoteAccess holds the default choice, which lets loopback in again.
    m_server->setAccess(RVRemoteAccess());
    QVERIFY(m_server->isListening());
    QCOMPARE(m_server->serverPort(), port);
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::accessStoredOutsideConfigIni()
{
    const QString path = RVRemoteAccess::defaultPath();
    QFile::remove(path);
    // Without a stored file the choice is the local networks.
    QCOMPARE(RVRemoteAccess::load().mode, RVRemoteAccess::Mode::LocalNetworks);

    // Chosen on the settings page and stored with OK.
    {
        RVConfigDialog dialog(m_window.get());
        auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(2), QStringLiteral("Remote control"));
        QVERIFY(dialog.findChild<QRadioButton *>(QStringLiteral("rb_remoteLocalNetworks"))->isChecked());
        dialog.findChild<QRadioButton *>(QStringLiteral("rb_remoteList"))->setChecked(true);
        // The blank line between the two entries is left out of what is stored, as the comparison
        // below shows.
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("edt_remoteAddresses"))
            ->setPlainText(QStringLiteral("127.0.0.1\n\n192.168.1.0/24\n"));
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_OK")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    // Read back from the file, so this checks what was stored and not what the dialog still holds
    // in memory.
    const RVRemoteAccess stored = RVRemoteAccess::load();
    QCOMPARE(stored.mode, RVRemoteAccess::Mode::List);
    QCOMPARE(stored.addresses,
             (QStringList { QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.0/24") }));
    QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)));
    // Nothing of it in config.ini, which any peer can read and replace.
    QVERIFY(!currentConfig().contains("remote"));
    QVERIFY(!currentConfig().contains("127.0.0.1"));
    // Leaves no stored choice behind for whatever reads this path next.
    QFile::remove(path);
}

void TestRemote::failedWriteTellsOperator_data()
{
    QTest::addColumn<QString>("mountOptions");
    QTest::addRow("read-only folder") << QStringLiteral("ro,size=256k");
    QTest::addRow("disk full") << QStringLiteral("size=16k");
}

// config.ini on a small file system of its own that really refuses the write.
void TestRemote::failedWriteTellsOperator()
{
    QFETCH(QString, mountOptions);
    // Root is needed for mounting. A real file system is used because root ignores folder
    // permissions, so those could not make the write fail.
    if (geteuid() != 0)
        QSKIP("mounting a small file system needs root");
    StyleConfig *style = StyleConfig::instance();
    QTemporaryDir mountDir;
    QVERIFY(mountDir.isValid());
    const QString folder = mountDir.path();
    const QByteArray old = startConfig;
    // Written first, then the options that make the write fail.
    QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                               { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                 QStringLiteral("size=256k"), QStringLiteral("tmpfs"), folder }),
             0);
    // Declared after mountDir and therefore run before that folder is deleted. The -l detaches the
    // file system even if something in it is still in use.
    auto unmount = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("umount"), { QStringLiteral("-l"), folder });
    });
    style->configPath = folder + QStringLiteral("/config.ini");
    // Written while the file system still has 256 KB and is writable; the new options take effect
    // only afterwards.
    writeConfig(old);
    if (mountOptions.startsWith(QLatin1String("ro"))) {
        QCOMPARE(
            QProcess::execute(QStringLiteral("mount"),
                              { QStringLiteral("-o"), QStringLiteral("remount,") + mountOptions, folder }),
            0);
    } else {
        QCOMPARE(
            QProcess::execute(QStringLiteral("mount"),
                              { QStringLiteral("-o"), QStringLiteral("remount,") + mountOptions, folder }),
            0);
    }
    style->reloadStyle(style->configPath);
    // An old message would otherwise be mistaken for the one expected below.
    m_window->statusBar()->clearMessage();

    // Far more than the disk holds.
    const QByteArray settings = newConfig + QByteArray(64 * 1024, ';') + '\n';
    // The settings alone are over 64 KB, against 16 KB of space in the "disk full" row; in the
    // other row any write fails.
    QVERIFY(deliverAndClose(updateMessage(settings, "[roler_A]Never shown.")));

    QCOMPARE(currentConfig(), old);
    // Neither a temporary file nor a part of the new one may be left on the disk.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("config.ini") });
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(style->fontSize, 72);
    const QString refused = QStringLiteral("The style sent from 127.0.0.1 could not be saved: ");
    QVERIFY2(statusMessage().startsWith(refused), qPrintable(statusMessage()));
    // Something has to follow the fixed words, so that the operator also learns the reason.
    QVERIFY(statusMessage().size() > refused.size());

    // An update that is stored later takes the refusal back, but not a message shown after it.
    const QString writable = m_dir.filePath(QStringLiteral("config.ini"));
    style->configPath = writable;
    QVERIFY(deliverAndClose(updateMessage(newConfig, "[roler_A]Stored after all.")));
    QCOMPARE(m_window->scriptText(), QStringLiteral("[roler_A]Stored after all."));
    // The refusal no longer holds once an update has been stored, so the server clears its own
    // message.
    QCOMPARE(statusMessage(), QString());
    style->configPath = folder + QStringLiteral("/config.ini");
    QVERIFY(deliverAndClose(updateMessage(settings, "[roler_A]Never shown.")));
    QVERIFY2(statusMessage().startsWith(refused), qPrintable(statusMessage()));
    // This message now stands in place of the refusal, so the next stored update must leave it
    // alone.
    m_window->statusBar()->showMessage(QStringLiteral("Shown after the refusal."));
    style->configPath = writable;
    QVERIFY(deliverAndClose(updateMessage(newConfig, "[roler_A]Stored again.")));
    QCOMPARE(m_window->scriptText(), QStringLiteral("[roler_A]Stored again."));
    QCOMPARE(statusMessage(), QStringLiteral("Shown after the refusal."));
    // The window is shared, so the message is taken away before the next test.
    m_window->statusBar()->clearMessage();
}

// A stand-in for LibreOffice that takes its time: the script a peer sends meanwhile wins.
void TestRemote::scriptDuringConversionWins()
{
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    {
        QFile office(bin.filePath(QStringLiteral("soffice")));
        QVERIFY(office.open(QIODevice::WriteOnly));
        // The script looks for the argument after --outdir, waits two seconds and then writes its
        // result there as input.txt.
        office.write("#!/bin/sh\n"
                     "out=\n"
                     "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                     "sleep 2\n"
                     "printf '[roler_A]From the document.' > \"$out/input.txt\"\n");
        // Closed before it is run, because the system refuses to execute a file that is still open
        // for writing.
        office.close();
        QVERIFY(office.setPermissions(office.permissions() | QFile::ExeOwner));
    }
    const QByteArray oldPath = qgetenv("PATH");
    // The folder comes first in PATH, so this soffice is found before one that is installed.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + oldPath);
    auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
    const QString document = m_dir.filePath(QStringLiteral("speech.docx"));
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not read by the stand-in");
    }
    m_window->statusBar()->clearMessage();

    // The update arrives while the open waits for the stand-in.
    const QString remote = QStringLiteral("[roler_B]Sent during the conversion.");
    // Fires while openScriptFile() below is waiting, which works only because that wait keeps the
    // event loop running. The peer acts through signals alone, so no second wait is nested inside
    // the first.
    QTimer::singleShot(500, this, [&] {
        auto *peer = new QTcpSocket(m_peers.get());
        connect(peer, &QTcpSocket::connected, peer, [peer, remote] {
            peer->write(updateMessage(newConfig, bytes(remote)));
            peer->disconnectFromHost();
        });
        peer->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    });
    QElapsedTimer clock;
    clock.start();
    // False, because the document was not opened: the update that came in the meantime has
    // replaced the script.
    QVERIFY(!m_window->openScriptFile(document));
    // The converter sleeps for 2000 ms and the update comes after about 500, so returning before
    // 1900 shows that the conversion was stopped and not waited for.
    QVERIFY2(clock.elapsed() < 1900, "the conversion was not cancelled");
    QCOMPARE(m_window->scriptText(), remote);
    QCOMPARE(currentConfig(), newConfig);
    QVERIFY(m_window->mainView()->prompterScene()->textItem()->document()->toPlainText().contains(
        QStringLiteral("Sent during the conversion.")));
    // The operator is told which document was given up and which peer's script took its place.
    QVERIFY2(statusMessage().contains(QStringLiteral("speech.docx"))
                 && statusMessage().contains(QStringLiteral("127.0.0.1")),
             qPrintable(statusMessage()));

    // An open started after the update proceeds as usual.
    QVERIFY(m_window->openScriptFile(document));
    QCOMPARE(m_window->scriptText(), QStringLiteral("[roler_A]From the document."));
}

// A config.ini that is a FIFO would block every open of it: at start-up, at a fetch, at an update.
void TestRemote::configIniNotAFile()
{
    StyleConfig *style = StyleConfig::instance();
    const QString fifo = m_dir.filePath(QStringLiteral("fifo/config.ini"));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("fifo")));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    style->configPath = fifo;
    // Set by hand, since nothing can be read from this path; the window made below must leave
    // these values as they are.
    style->fontSize = 72;
    style->fontFamily = QStringLiteral(u"宋体");
    // A hang fails the test at once instead of at CTest's time limit.
    ::alarm(60);
    // Cancels the alarm on every way out of the test, or it would end the process during a later
    // one.
    auto disarm = qScopeGuard([] { ::alarm(0); });

    {
        // A second window, made only to go through start-up with this path.
        RVMainWindow window;
        QVERIFY2(window.statusBar()->currentMessage().contains(QStringLiteral("is not a regular file")),
                 qPrintable(window.statusBar()->currentMessage()));
        QCOMPARE(style->fontSize, 72);
        QCOMPARE(style->fontFamily, QStringLiteral(u"宋体"));
    }
    // The server neither reads nor replaces it.
    const QByteArray withoutConfig = reply(QByteArray(), bytes(m_window->scriptText()));
    // The expected answer was put together by hand: expectedReply() would open the FIFO through
    // currentConfig() and block. The settings part is empty, as if there were no file.
    QCOMPARE(fetchNow(withoutConfig.size()), withoutConfig);
    m_window->statusBar()->clearMessage();
    QVERIFY(deliverAndClose(updateMessage(newConfig, "[roler_A]Not stored.")));
    // Still there and still no regular file, so the update neither wrote to it nor put a new file
    // in its place.
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    QCOMPARE(m_window->scriptText(), startScript);
    QVERIFY(statusMessage().contains(QStringLiteral("is not a regular file")));
    // The path is set back before the FIFO goes, so that nothing looks for config.ini there
    // afterwards.
    style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    QFile::remove(fifo);
}

void TestRemote::oversizedMessage()
{
    const QByteArray head = updateMessage(newConfig, "[roler_A]");
    // Head and padding together make exactly one byte more than maxMessageBytes.
    QByteArray message = head + QByteArray(RVMessage::maxMessageBytes - head.size() + 1, 'x');
    QTcpSocket *peer = connectPeer();
    QVERIFY(peer);
    peer->write(message);
    message.clear();
    // The server closes the connection itself; this peer neither closes nor falls quiet on
    // purpose.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 60000);
    QTRY_COMPARE(m_server->connectionCount(), 0);
    // The part that was within the limit must not have been applied either.
    QCOMPARE(currentConfig(), startConfig);
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(fetchNow(expectedReply().size()), expectedReply());
}

void TestRemote::acceptResumesAfterDescriptorsRunOut()
{
    auto *listener = m_server->findChild<QTcpServer *>();
    QVERIFY(listener);
    // Shows that accepting really failed, without which the test would prove nothing.
    QSignalSpy acceptFailed(listener, &QTcpServer::acceptError);
    auto *peer = new QTcpSocket(m_peers.get());

    rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    // Leaves room for 32 more descriptors, so that filling them up takes few calls. Only the soft
    // limit changes, and it can be raised again.
    low.rlim_cur = rlim_t(openDescriptors() + 32);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    // Copies descriptor 0 until the system refuses, which means that the limit has been reached.
    for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
        fillers.push_back(fd);
    ::close(fillers.back()); // one left for the peer's own socket
    // Already closed, so it must not be closed again in the loop below, when its number may belong
    // to the peer's socket.
    fillers.pop_back();

    // The peer's socket takes the last free descriptor, so the server has none left for its own
    // end of the connection.
    peer->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    // Results are kept in variables until the descriptors are free and the limit is back, since a
    // failing check would return at once and leave the process without either.
    const bool connected = peer->waitForConnected(5000);
    const bool failed = QTest::qWaitFor([&] { return acceptFailed.count() > 0; }, 5000);
    const int acceptedMeanwhile = m_server->connectionCount();

    for (int fd : fillers)
        ::close(fd);
    setrlimit(RLIMIT_NOFILE, &old);
    QVERIFY(connected);
    QVERIFY2(failed, "the server never ran out of descriptors: the test shows nothing");
    // The system had completed the connection, but the server could not take it yet.
    QCOMPARE(acceptedMeanwhile, 0);

    // Once descriptors are free again the waiting connection is taken and served.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->connectionCount(), 1, 10000);
    QCOMPARE(fetchOn(peer, expectedReply().size()), expectedReply());
    // New connections must work too, not only the one that was waiting.
    QTcpSocket *later = connectPeer();
    QVERIFY(later);
    QCOMPARE(fetchOn(later, expectedReply().size()), expectedReply());
}

void TestRemote::currentClientRule()
{
    QTcpSocket *first = connectPeer();
    QVERIFY(first);
    QTcpSocket *second = connectPeer();
    QVERIFY(second);
    // Past the grace the first client had for a message already on its way.
    QTest::qWait(RVServer::quietPeriodMs * 2);

    // Both a request and an update are sent by the older client, and neither may have any effect
    // now that a newer client has come.
    first->write(RVMessage::fetchKeyword);
    first->write(updateMessage(newConfig, "[roler_A]From the first client."));
    QVERIFY(flush(first));
    QCOMPARE(fetchOn(second, expectedReply().size()), expectedReply());
    QTest::qWait(RVServer::quietPeriodMs * 2);
    // The older client gets no answer at all, although its connection stays open.
    QCOMPARE(first->bytesAvailable(), 0);
    QCOMPARE(m_window->scriptText(), startScript);
    QCOMPARE(currentConfig(), startConfig);

    // The second client's update is applied.
    second->write(updateMessage(newConfig, "[roler_A]From the second client."));
    QTRY_COMPARE(m_window->scriptText(), QStringLiteral("[roler_A]From the second client."));
    QCOMPARE(currentConfig(), newConfig);
    // Losing its turn does not mean being closed.
    QVERIFY(first->state() == QAbstractSocket::ConnectedState);
}

void TestRemote::previousClientFinishesItsMessage()
{
    const QByteArray message = updateMessage(newConfig, "[roler_A]Sent while another client came.");
    QTcpSocket *first = connectPeer();
    QVERIFY(first);
    // Only the start of the message goes out before the second client connects.
    first->write(message.left(20));
    QVERIFY(flush(first));
    // Lets the server read that part first, so it knows that a message is under way when the
    // newcomer arrives.
    QTest::qWait(50);
    QTcpSocket *second = connectPeer();
    QVERIFY(second);
    // The rest is accepted although another client has come since, because the message had already
    // begun.
    first->write(message.mid(20));
    QTRY_COMPARE(m_window->scriptText(), QStringLiteral("[roler_A]Sent while another client came."));
    QCOMPARE(currentConfig(), newConfig);
    // The newcomer sees the result of that update and is served as usual.
    QCOMPARE(fetchOn(second, expectedReply().size()), expectedReply());
}

void TestRemote::port2404()
{
    // The window's own server, which has been running beside the test's server all along.
    RVServer *windowServer = m_window->remoteServer();
    QVERIFY(windowServer);
    // Another program may hold the port on the test machine; that says nothing about this one, so
    // the test is skipped.
    if (!windowServer->isListening())
        QSKIP("port 2404 was taken when the window started");
    QCOMPARE(windowServer->serverPort(), quint16(2404));

    // A second server finds the port taken and runs without remote control.
    RVServer second(m_window.get());
    // A taken port leaves the server not listening, and it can still be created and destroyed like
    // any other.
    QVERIFY(!second.isListening());

    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, 2404);
    QVERIFY(peer.waitForConnected(5000));
    // Taken before the request, so that both the size to wait for and the bytes to compare come
    // from one and the same reading.
    const QByteArray expected = expectedReply();
    peer.write(RVMessage::fetchKeyword);
    QTRY_COMPARE(peer.bytesAvailable(), expected.size());
    QCOMPARE(peer.readAll(), expected);
}

// Makes a full QApplication, which the main window and the settings dialog need.
QTEST_MAIN(TestRemote)
#include "tst_remote.moc"
