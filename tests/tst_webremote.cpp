/*
 * Drives a real main window and its remote-page server from client sockets in the same process and
 * checks both what the window does and what the clients receive. One window and one server are
 * shared by the tests and set back to a known state before each row; tests that need fresh limits,
 * other access rules or counted calls build a server of their own on the same window. Clients and
 * servers share one event loop, so a test has to wait through QTest for an answer to arrive.
 * Received messages pile up in lists, and a test notes the list's size before acting so that an
 * older message cannot pass for the answer.
 */
#include "rvmainwindow.h"
#include "rvmessage.h"
#include "rvserver.h"
#include "rvshow.h"
#include "rvview.h"
#include "rvwebremote.h"
#include "rvwebremotedialog.h"
#include "rvwebremotesettings.h"
#include "styleconfig.h"
#include "ui_rvmainwindow.h"
#include "ui_rvwebremotedialog.h"

#include "modaldialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The first message of the type (and pairing state) after the first `from` messages.
QJsonObject findMessage(const QList<QJsonObject> &messages, const QString &type, const QString &state,
                        qsizetype from)
{
    // Starting at `from` lets a caller pass the size the list had before it acted, so that
    // messages already there are not taken for the answer. With 3 messages noted, the search
    // begins at index 3, the first new one.
    for (qsizetype i = from; i < messages.size(); ++i) {
        const QJsonObject &m = messages.at(i);
        if (m.value(u"type"_s).toString() == type
            && (state.isEmpty() || m.value(u"state"_s).toString() == state))
            return m;
    }
    // An empty object stands for "not found". Text that was no JSON object is stored as an empty
    // object too, but it has no type and so never matches a type that is asked for.
    return QJsonObject();
}

// The compact form has no spaces or line breaks, and QJsonObject writes its keys in sorted order,
// so the bytes are predictable. framing_data() relies on that when it cuts a pairing message in
// two.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The key is either "code", for the digits an operator reads out, or "token", which a page got
// when it paired and sends to come back without the code.
QByteArray pairMessage(const QString &key, const QString &value)
{
    return compact(QJsonObject { { u"type"_s, u"pair"_s }, { key, value } });
}

// One WebSocket frame as a client sends it: masked unless told otherwise.
QByteArray frame(int opcode, const QByteArray &payload, bool masked = true, bool final = true,
                 int reserved = 0)
{
    // Nothing is checked here, so that rows of framing_data() can build frames that break the
    // protocol: no mask, a reserved bit, an unknown opcode or a fragmented control frame.
    QByteArray bytes;
    // The top bit marks the last fragment and the low four bits are the opcode. A whole text
    // message starts with 0x81, its first fragment with 0x01, and with the reserved bit 0x40 the
    // whole message starts with 0xC1.
    bytes.append(char((final ? 0x80 : 0) | reserved | opcode));
    const int maskBit = masked ? 0x80 : 0;
    const qsizetype size = payload.size();
    // Up to 125 the length fits beside the mask bit: a masked payload of 40 bytes gives 0x80 | 40
    // = 0xA8.
    if (size < 126) {
        bytes.append(char(maskBit | int(size)));
    } else {
        // 126 announces a length of two bytes, high byte first: 300 is sent as 0x01 0x2C. The
        // eight-byte form is not built, so a payload must stay below 65536 bytes.
        bytes.append(char(maskBit | 126));
        bytes.append(char(size >> 8));
        bytes.append(char(size & 0xFF));
    }
    if (!masked)
        return bytes + payload;
    // The mask travels in front of the payload, and byte i is XORed with mask byte i % 4. The
    // receiver undoes it with the same operation, so a fixed mask serves as well as a random one
    // in a test.
    const char mask[4] = { 0x1B, 0x2D, 0x3F, 0x47 };
    bytes.append(mask, 4);
    for (qsizetype i = 0; i < size; ++i)
        bytes.append(char(payload.at(i) ^ mask[i % 4]));
    return bytes;
}

// A page that speaks the WebSocket protocol by hand, from a loopback address of its own
// (QWebSocket cannot choose one), and can send frames that no browser would.
class RawPage : public QObject
{
public:
    RawPage(quint16 port, const QString &from)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, this, [this] { read(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        // A failed bind is reported as a closed page, so that waitFor() gives up at once and does
        // not run to its timeout.
        if (!socket.bind(QHostAddress(from))) {
            closed = true;
            return;
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
        // The request is written before the connection stands; QTcpSocket keeps it in its buffer
        // and sends it once connected.
        socket.write(
            QStringLiteral("GET /socket HTTP/1.1\r\nHost: 127.0.0.1:%1\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nOrigin: http://127.0.0.1:%1\r\n"
                           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
                .arg(port)
                .toLatin1());
    }

    void send(const QByteArray &message) { socket.write(frame(0x1, message)); }
    void pair(const QString &code) { send(pairMessage(u"code"_s, code)); }

    QJsonObject waitFor(const QString &type, const QString &state = QString(), qsizetype from = 0,
                        int ms = 5000)
    {
        // Waiting runs the event loop, which lets read() and the server work. A close ends the
        // wait early, but the messages are searched first, so one that came just before the close
        // is still returned.
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                found = findMessage(messages, type, state, from);
                return !found.isEmpty() || closed;
            },
            ms);
        return found;
    }

    QTcpSocket socket;
    // Stays empty until a whole response head has come, which tests use to show that a refused
    // peer was sent no answer at all.
    QByteArray status; ///< the first line of the server's answer to the upgrade
    bool upgraded = false;
    // Set when the connection ends and also when the socket could not be bound to its address.
    bool closed = false;
    // 0 means that no close frame has come, 1005 that one came without a code.
    int closeCode = 0; ///< from the server's close frame
    QList<QJsonObject> messages;
    QList<QByteArray> pongs;

private:
    // Called for whatever piece of the stream has arrived. Bytes collect in m_buffer, and a step
    // is taken only when its part is complete, so the split of the stream does not matter.
    void read()
    {
        m_buffer += socket.readAll();
        // The status line doubles as the mark that the head has been read. What follows the blank
        // line stays in the buffer, because the server's first frame may come in the same read as
        // the head.
        if (status.isEmpty()) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            status = m_buffer.left(m_buffer.indexOf("\r\n"));
            upgraded = status.startsWith("HTTP/1.1 101");
            m_buffer.remove(0, end + 4);
        }
        // Several frames can arrive at once, so the loop goes on until fewer than two bytes, the
        // shortest header, are left. After a refused upgrade nothing is taken for a frame.
        while (upgraded && m_buffer.size() >= 2) {
            const int opcode = m_buffer.at(0) & 0x0F;
            qsizetype length = quint8(m_buffer.at(1)) & 0x7F;
            qsizetype header = 2;
            if (length == 126) {
                if (m_buffer.size() < 4)
                    return;
                // The casts matter where char is signed: a byte such as 0x90 would otherwise count
                // as a negative number. The bytes 0x01 0x2C give 1 * 256 + 44 = 300.
                length = qsizetype(quint8(m_buffer.at(2))) << 8 | quint8(m_buffer.at(3));
                header = 4;
            }
            // Nothing has been removed from the buffer yet, so the next read starts again at this
            // frame's header.
            if (m_buffer.size() < header + length)
                return;
            // A server's frames carry no mask, so the payload begins right behind the length and
            // can be used as it is.
            const QByteArray payload = m_buffer.mid(header, length);
            m_buffer.remove(0, header + length);
            if (opcode == 0x1)
                messages.append(QJsonDocument::fromJson(payload).object());
            else if (opcode == 0x8 && !closeCode) {
                // The code is the payload's first two bytes, high byte first: 0x03 0xE8 is 1000.
                // Because a set closeCode skips this branch, the first close frame is the one that
                // is kept and answered.
                closeCode = payload.size() >= 2 ? quint8(payload.at(0)) << 8 | quint8(payload.at(1)) : 1005;
                // Answered, as a browser does.
                socket.write(frame(0x8, payload.left(2)));
            } else if (opcode == 0x9)
                socket.write(frame(0xA, payload));
            else if (opcode == 0xA)
                pongs.append(payload);
        }
    }

    // Bytes received and not yet read as a head or a whole frame.
    QByteArray m_buffer;
};

// A page load from a loopback address of its own, kept open afterwards as a browser keeps it.
class PageLoad : public QObject
{
public:
    // The socket is not closed after the reply, so a test can see when the server ends the
    // connection. An empty request sends nothing at all and makes a silent peer.
    PageLoad(quint16 port, const QString &from,
             const QByteArray &request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n")
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, this, [this] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
        if (!socket.bind(QHostAddress(from))) {
            closed = true;
            return;
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write(request);
    }

    /// Whether a whole reply, head and body, has come.
    bool answered() const
    {
        // Without the blank line the head is incomplete, and a Content-Length found in it might be
        // cut short.
        const qsizetype end = reply.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        // "Content-Length: " is 16 characters long, so the number lies between at + 16 and the
        // next carriage return: for "Content-Length: 512" three characters are cut out. Without
        // the field the length counts as 0 and the head alone makes a whole reply.
        const qsizetype at = reply.indexOf("Content-Length: ");
        const qsizetype length
            = at < 0 ? 0 : reply.mid(at + 16, reply.indexOf('\r', at) - at - 16).toLongLong();
        return reply.size() >= end + 4 + length;
    }

    QTcpSocket socket;
    // Everything received so far, head and body together and, when two requests were sent, both
    // replies one after the other.
    QByteArray reply;
    bool closed = false;
};

// One remote page, as the test sees it: a real QWebSocket on loopback and every message it got.
class Page : public QObject
{
public:
    // The origin goes into the handshake, where the server decides on it. The signals are
    // connected before the socket is opened, so the server's first message, sent unasked, is not
    // missed.
    Page(quint16 port, const QString &origin)
        : socket(origin)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(port)));
    }

    bool waitConnected()
    {
        // QWebSocket reports this state only after the server has accepted the upgrade, so a
        // refused origin makes the wait fail although the TCP connection stood for a moment.
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    void send(const QJsonObject &object)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }
    void command(const QString &name)
    {
        send(QJsonObject { { QStringLiteral("type"), QStringLiteral("command") },
                           { QStringLiteral("command"), name } });
    }
    void pair(const QString &code)
    {
        send(QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                           { QStringLiteral("code"), code } });
    }
    /// Waits for a message of the type (and pairing state) after the first `from` messages.
    QJsonObject waitFor(const QString &type, const QString &state = QString(), qsizetype from = 0,
                        int ms = 5000)
    {
        // Unlike RawPage::waitFor(), this does not end when the page is closed: with no matching
        // message it runs to the full timeout.
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < messages.size(); ++i) {
                    const QJsonObject &m = messages.at(i);
                    if (m.value(QStringLiteral("type")).toString() == type
                        && (state.isEmpty() || m.value(QStringLiteral("state")).toString() == state)) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    /// Waits for a state message in the mode after the first `from` messages.
    QJsonObject waitForMode(const QString &mode, qsizetype from = 0, int ms = 5000)
    {
        // The mode is a field of the state messages, "stopped", "countdown", "rolling" or "paused"
        // in these tests. Unlike lastState(), this finds a mode that has already been replaced by
        // a later one.
        QJsonObject found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < messages.size(); ++i) {
                    const QJsonObject &m = messages.at(i);
                    if (m.value(QStringLiteral("type")).toString() == QLatin1String("state")
                        && m.value(QStringLiteral("mode")).toString() == mode) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }
    // Searches from the newest message back, since pairing answers and other types lie between the
    // states. Before the first state it gives an empty object, whose fields read as 0, false or an
    // empty string; pages from pairedPage() already have one.
    QJsonObject lastState() const
    {
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages.at(i).value(QStringLiteral("type")).toString() == QLatin1String("state"))
                return messages.at(i);
        }
        return QJsonObject();
    }

    QWebSocket socket;
    QList<QJsonObject> messages;
    bool closed = false;
};

// What the keys and the page's commands change in the window.
struct Snapshot
{
    // Tests compare the whole set and not one field, so that a command with a side effect on
    // another field is noticed too.
    bool rolling;
    int speed;
    int direction;
    int position; ///< -1 while rolling: it moves by itself
    bool mainLead;
    bool subLead;

    // QCOMPARE needs this operator, and uses toString() below to print both sides when they
    // differ.
    bool operator==(const Snapshot &o) const
    {
        return rolling == o.rolling && speed == o.speed && direction == o.direction && position == o.position
            && mainLead == o.mainLead && subLead == o.subLead;
    }
};

// QtTest finds this overload by the argument's type and frees the result with delete[], which is
// why it has to be a qstrdup() copy.
char *toString(const Snapshot &s)
{
    return qstrdup(QStringLiteral("rolling %1 speed %2 direction %3 position %4 lead %5/%6")
                       .arg(s.rolling)
                       .arg(s.speed)
                       .arg(s.direction)
                       .arg(s.position)
                       .arg(s.mainLead)
                       .arg(s.subLead)
                       .toLatin1()
                       .constData());
}

// The window's side of the page, counting how often the page looks at the state: a page
// that is pushed the show's changes does not look while nothing changes.
class CountingControls : public RVRemoteControls
{
public:
    // Holds the window's interface without owning it, so the window must outlive this object.
    // Reads and commands are passed on unchanged, which keeps the server's behaviour as it is with
    // the window itself.
    explicit CountingControls(RVRemoteControls *window)
        : m_window(window)
    {
    }
    RVRemoteState remoteState() const override
    {
        ++looks;
        return m_window->remoteState();
    }
    void runRemoteCommand(RVCommand command) override { m_window->runRemoteCommand(command); }
    bool hasRemoteCommand(RVCommand command) const override { return m_window->hasRemoteCommand(command); }

    // Mutable because remoteState() is const and is the call being counted. A test sets it back to
    // 0 before the stretch it measures.
    mutable int looks = 0;

private:
    RVRemoteControls *m_window;
};

// Each line starts with a speaker tag and carries its number, so the previous and next speaker
// commands have somewhere to go and the line a page reports tells where the show stands. The tag
// is not part of the reported line: tests expect it to begin with the word.
QString scriptLines(int count, const QString &word)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("[roler_A]%1 line %2 of the script.\n").arg(word).arg(i);
    return text;
}

} // namespace

// The remote page's server and its state protocol, with real WebSocket clients on loopback
// driving the real main window.
class TestWebRemote : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this slot once before the tests, init() before every data row and
    // cleanupTestCase() once at the end. A slot ending in _data fills the rows for the test of the
    // same name.
    void initTestCase();
    void cleanupTestCase();
    void init();

    void commandsActAsKeys_data();
    void commandsActAsKeys();
    void statePushed_data();
    void statePushed();
    void stateShowsTheReadingLine();
    void otherInputsArePushed_data();
    void otherInputsArePushed();
    void heldBackMoveFollows_data();
    void heldBackMoveFollows();
    void countdownReachesThePage_data();
    void countdownReachesThePage();
    void timeLeftWhileHeld_data();
    void timeLeftWhileHeld();
    void pairingRefused_data();
    void pairingRefused();
    void failedCodesAreLimited();
    void foreignOrigin_data();
    void foreignOrigin();
    void badMessagesIgnored_data();
    void badMessagesIgnored();
    void pageServed_data();
    void pageServed();
    void oversizedRequestCutOff();
    void connectionCaps_data();
    void connectionCaps();
    void newCodeEndsPairedPages();
    void whoMayConnect_data();
    void whoMayConnect();
    void accessChangeClosesPages();
    void timeLimits_data();
    void timeLimits();
    void lockOut_data();
    void lockOut();
    void commandFlood();
    void framing_data();
    void framing();
    void malformedCodeReplaced_data();
    void malformedCodeReplaced();
    void limitsRefill_data();
    void limitsRefill();
    void dialogFromControlMenu();
    void settingsKeptApart();
    void turningOffClosesEveryClient();

private:
    // These helpers are not slots, so QtTest does not run them as tests.
    Snapshot snapshot() const;
    void resetWindow();
    std::unique_ptr<Page> openPage(const QString &origin = QString(), RVWebRemote *remote = nullptr);
    std::unique_ptr<Page> pairedPage(RVWebRemote *remote = nullptr);
    QString ownOrigin() const;
    void sendKey(int key);

    // Declared before the window, so the directory and the files in it are removed after the
    // window is gone.
    QTemporaryDir m_dir;
    // The main view's height in the maximized window, taken once; resetWindow() waits until the
    // view has it again.
    int m_viewHeight = 0;
    std::unique_ptr<RVMainWindow> m_window;
    // Belongs to the window's side and is not deleted here. It serves the tests that do not build
    // a server of their own, so its code, port and limits carry over from one test to the next.
    RVWebRemote *m_remote = nullptr;
};

void TestWebRemote::initTestCase()
{
    // The standard paths, the settings file and the style file are all turned away from the user's
    // own before the window exists, so that the window starts from the files of this run.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    RVWebRemoteSettings::setFilePath(m_dir.filePath(QStringLiteral("webremote.ini")));
    StyleConfig *style = StyleConfig::instance();
    style->configPath = m_dir.filePath(QStringLiteral("config.ini"));
    {
        // The block closes the file and so writes it out before the window is made.
        QFile config(style->configPath);
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("[style]\nalignment=1\nbackgroundColor=\"rgb(0, 0, 0)\"\nfontFamily=DejaVu Sans\n"
                     "fontSize=40\nlineHeight=100\n");
    }
    m_window = std::make_unique<RVMainWindow>();
    // Maximized, as Escape leaves it after full screen: the scroll range stays the same.
    m_window->showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTRY_VERIFY(m_window->isMaximized());
    QTest::qWait(200);
    // Read after the window is maximized and has had a moment to lay itself out; a height taken
    // too early would make resetWindow() wait for a size that never returns.
    m_viewHeight = m_window->mainView()->height();

    const QString path = m_dir.filePath(QStringLiteral("script.txt"));
    QFile script(path);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // 300 lines make the text longer than six views, which resetWindow() checks: standing three
    // views down, the tests then have room in both directions.
    script.write(scriptLines(300, QStringLiteral("Opening")).toUtf8());
    script.close();
    QVERIFY(m_window->openScriptFile(path));

    m_remote = m_window->webRemote();
    QVERIFY(m_remote);
    // The saved choice starts off: nothing listens until the operator turns the page on.
    QVERIFY(!m_remote->isEnabled());
    QVERIFY(!m_remote->isListening());
    // Port 0 lets the system choose a free one, so runs do not collide and further servers can
    // listen beside this one. It is set before the server is turned on, and serverPort() tells
    // which port it became.
    m_remote->setPort(0);
    m_remote->setEnabled(true);
    QVERIFY(m_remote->isListening());
    QCOMPARE(m_remote->pairingCode().size(), 8);
}

void TestWebRemote::cleanupTestCase()
{
    // Deleted while the temporary directory with its files still exists.
    m_window.reset();
}

void TestWebRemote::init()
{
    // Some tests leave the page turned off, such as the one that closes every client. Turning it
    // on again may give another port, so tests ask for serverPort() afresh.
    if (!m_remote->isListening())
        m_remote->setEnabled(true);
    resetWindow();
}

QString TestWebRemote::ownOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_remote->serverPort());
}

void TestWebRemote::sendKey(int key)
{
    // The key goes straight to the main view and is handled before this returns, so callers can
    // check the window without waiting.
    QTest::keyClick(m_window->mainView(), Qt::Key(key));
}

Snapshot TestWebRemote::snapshot() const
{
    // Read once, so that the flag and the position it decides about belong together.
    const bool rolling = m_window->mainView()->isRolling();
    return Snapshot { rolling,
                      m_window->speedCounter(),
                      m_window->mainView()->direction(),
                      rolling ? -1 : int(m_window->mainView()->position()),
                      m_window->form()->actionMainLeadLine->isChecked(),
                      m_window->form()->actionSubLeader->isChecked() };
}

// Stopped well inside the script at speed 30, lead lines off, the window maximized.
void TestWebRemote::resetWindow()
{
    // Escape comes first because it both stops the show and leaves full screen; the position set
    // further down would not hold while the text rolls.
    sendKey(Qt::Key_Escape);
    QTRY_VERIFY(!m_window->isFullScreen() && m_window->mainView()->height() == m_viewHeight);
    // Return reverses the direction, which brings a negative speed back above zero, so that Plus
    // and Minus can then lead to 30.
    if (m_window->speedCounter() < 0)
        sendKey(Qt::Key_Return);
    // One key press changes the speed by one level: from 33 three presses of Minus are needed. The
    // limit of 200 ends the loop if the keys have no effect, and the check after it then fails.
    for (int i = 0; i < 200 && m_window->speedCounter() != 30; ++i)
        sendKey(m_window->speedCounter() > 30 ? Qt::Key_Minus : Qt::Key_Plus);
    QCOMPARE(m_window->speedCounter(), 30);
    m_window->form()->actionMainLeadLine->setChecked(false);
    m_window->form()->actionSubLeader->setChecked(false);
    // Three views down leaves room for page up, page down and the speaker jumps, so that none of
    // them stops at an end and appears to do nothing.
    m_window->mainView()->setPosition(3 * m_window->mainView()->height());
    QCOMPARE(m_window->mainView()->position(), double(3 * m_window->mainView()->height()));
    QVERIFY(m_window->mainView()->maximum() > 6 * m_window->mainView()->height());
}

// A null origin asks for the server's own. An empty one that is not null is passed on as it is,
// which foreignOrigin() uses to send no Origin at all.
std::unique_ptr<Page> TestWebRemote::openPage(const QString &origin, RVWebRemote *remote)
{
    if (!remote)
        remote = m_remote;
    const QString own = QStringLiteral("http://127.0.0.1:%1").arg(remote->serverPort());
    return std::make_unique<Page>(remote->serverPort(), origin.isNull() ? own : origin);
}

// Follows the order the protocol needs: connect, be told that pairing is required, send the code,
// be told of the pairing, get a first state. Any step that fails gives nullptr, so callers check
// the result before using the page.
std::unique_ptr<Page> TestWebRemote::pairedPage(RVWebRemote *remote)
{
    if (!remote)
        remote = m_remote;
    auto page = openPage(QString(), remote);
    if (!page->waitConnected()
        || page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty())
        return nullptr;
    // The code is read from the server at this moment, so the helper still works after a new code
    // has been made.
    page->pair(remote->pairingCode());
    if (page->waitFor(QStringLiteral("pairing"), QStringLiteral("paired")).isEmpty())
        return nullptr;
    if (page->waitFor(QStringLiteral("state")).isEmpty())
        return nullptr;
    return page;
}

void TestWebRemote::commandsActAsKeys_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("key"); // 0: the lead-line actions, which have no key

    QTest::addRow("play") << QStringLiteral("playPause") << int(Qt::Key_Space);
    QTest::addRow("stop") << QStringLiteral("stop") << int(Qt::Key_Escape);
    QTest::addRow("faster") << QStringLiteral("faster") << int(Qt::Key_Plus);
    QTest::addRow("slower") << QStringLiteral("slower") << int(Qt::Key_Minus);
    QTest::addRow("reverse") << QStringLiteral("reverse") << int(Qt::Key_Return);
    QTest::addRow("page up") << QStringLiteral("pageUp") << int(Qt::Key_PageUp);
    QTest::addRow("page down") << QStringLiteral("pageDown") << int(Qt::Key_PageDown);
    QTest::addRow("start") << QStringLiteral("home") << int(Qt::Key_Home);
    QTest::addRow("end") << QStringLiteral("end") << int(Qt::Key_End);
    QTest::addRow("lead lines") << QStringLiteral("leadLines") << 0;
    QTest::addRow("previous speaker") << QStringLiteral("previousSpeaker") << int(Qt::Key_P);
    QTest::addRow("next speaker") << QStringLiteral("nextSpeaker") << int(Qt::Key_N);
}

void TestWebRemote::commandsActAsKeys()
{
    QFETCH(QString, command);
    QFETCH(int, key);

    // The key's effect is measured first, the window is set back, and the same change is then
    // expected from the page's command. No row has to spell out what its command does.
    const Snapshot before = snapshot();
    if (key) {
        sendKey(key);
    } else {
        m_window->form()->actionMainLeadLine->trigger();
        m_window->form()->actionSubLeader->trigger();
    }
    const Snapshot byKey = snapshot();
    // Without this, a key that does nothing would let a command that does nothing pass.
    QVERIFY2(!(byKey == before), "the key changed nothing");
    // Both runs must start from the same point, which the next line proves; otherwise the second
    // result could differ for reasons that have nothing to do with the command.
    resetWindow();
    QCOMPARE(snapshot(), before);

    auto page = pairedPage();
    QVERIFY(page);
    // The page shows only the buttons it is offered.
    QVERIFY(page->waitFor(QStringLiteral("pairing"), QStringLiteral("paired"))
                .value(QStringLiteral("commands"))
                .toArray()
                .contains(command));
    page->command(command);
    // The command travels through the socket, so its effect has to be waited for. For a rolling
    // show the position counts as -1 in both snapshots, since the text moves on between them.
    QTRY_COMPARE_WITH_TIMEOUT(snapshot(), byKey, 5000);
    // And the page hears of it.
    if (command == QLatin1String("faster"))
        QTRY_COMPARE(page->lastState().value(QStringLiteral("speed")).toInt(), 31);
    if (command == QLatin1String("playPause"))
        QTRY_VERIFY(page->lastState().value(QStringLiteral("playing")).toBool());
    if (command == QLatin1String("leadLines"))
        QTRY_VERIFY(page->lastState().value(QStringLiteral("leadLines")).toBool());
}

void TestWebRemote::statePushed_data()
{
    QTest::addColumn<QString>("source");
    QTest::addRow("key press") << QStringLiteral("key");
    QTest::addRow("wheel") << QStringLiteral("wheel");
    QTest::addRow("Control menu") << QStringLiteral("menu");
    QTest::addRow("2404 update") << QStringLiteral("2404");
    QTest::addRow("second page's command") << QStringLiteral("page");
}

void TestWebRemote::statePushed()
{
    QFETCH(QString, source);
    auto page = pairedPage();
    QVERIFY(page);
    // The page already holds a state from pairing; messages from this index on are those caused by
    // the change below.
    const qsizetype seen = page->messages.size();

    std::unique_ptr<Page> second;
    std::unique_ptr<RVServer> server;
    if (source == QLatin1String("key")) {
        sendKey(Qt::Key_Plus);
    } else if (source == QLatin1String("wheel")) {
        // An angle of 120 is one notch of an ordinary wheel, upwards, and is expected to raise the
        // speed by one level, like a press of Plus.
        QWheelEvent wheel(QPointF(10, 10), m_window->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_window.get(), &wheel);
    } else if (source == QLatin1String("menu")) {
        m_window->form()->actionUpspeed->trigger();
    } else if (source == QLatin1String("page")) {
        // The command comes from a second page while the first one is watched, so the push must
        // reach pages other than the sender.
        second = pairedPage();
        QVERIFY(second);
        second->command(QStringLiteral("faster"));
        // The other speed sources have taken effect when their call returns; this one travels
        // through a socket and is waited for here, so the common check below needs no wait.
        QTRY_COMPARE(m_window->speedCounter(), 31);
    } else {
        server = std::make_unique<RVServer>(m_window.get(), nullptr, 0);
        QVERIFY(server->isListening());
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server->serverPort());
        QVERIFY(peer.waitForConnected(5000));
        QByteArray config;
        {
            QFile file(StyleConfig::instance()->configPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            config = file.readAll();
        }
        // Settings and script go as one stream, each behind its marker. The settings are the ones
        // already in use, so the script is what changes.
        peer.write(RVMessage::settingsMarker + config + RVMessage::contentMarker
                   + scriptLines(300, QStringLiteral("Replaced")).toUtf8());
        QVERIFY(QTest::qWaitFor([&] { return peer.bytesToWrite() == 0; }, 5000));
        peer.disconnectFromHost();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->scriptText().startsWith(QLatin1String("[roler_A]Replaced")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(page->lastState()
                                     .value(QStringLiteral("line"))
                                     .toString()
                                     .startsWith(QLatin1String("Replaced line")),
                                 5000);
        // Put the script back for the other tests.
        m_window->setScriptText(scriptLines(300, QStringLiteral("Opening")));
        // This source changes the script and not the speed, so the checks below do not apply to
        // it.
        return;
    }
    QCOMPARE(m_window->speedCounter(), 31);
    // A new message has to have come after the change, and lastState() then shows that the speed
    // settles at 30 + 1 = 31.
    const QJsonObject state = page->waitFor(QStringLiteral("state"), QString(), seen);
    QVERIFY(!state.isEmpty());
    QTRY_COMPARE(page->lastState().value(QStringLiteral("speed")).toInt(), 31);
}

void TestWebRemote::stateShowsTheReadingLine()
{
    auto page = pairedPage();
    QVERIFY(page);
    const QJsonObject state = page->lastState();
    QVERIFY(state.value(QStringLiteral("loaded")).toBool());
    QVERIFY(!state.value(QStringLiteral("playing")).toBool());
    QCOMPARE(state.value(QStringLiteral("speed")).toInt(), 30);
    // The place is a share of the scroll range, 0 at the top and 1 at the end, so a page can show
    // it without knowing the window's size.
    const double place = state.value(QStringLiteral("place")).toDouble();
    // The tolerance allows for rounding on the way through JSON text.
    QVERIFY2(qAbs(place - m_window->mainView()->position() / m_window->mainView()->maximum()) < 1e-9,
             qPrintable(QString::number(place)));
    QVERIFY(place > 0.0 && place < 1.0);

    // The line under the lead line: at the very top the first line is at the top margin, so a
    // lead line lowered to it must name the first line.
    const QString middle = state.value(QStringLiteral("line")).toString();
    // The window stands three views down, so the reported line must come from the middle of the
    // script; the number in it is left open because it depends on font and view size.
    QVERIFY2(middle.startsWith(QLatin1String("Opening line ")), qPrintable(middle));
    sendKey(Qt::Key_Home);
    // An exact comparison works here, since the top is the value 0 itself and not the result of a
    // rounded division.
    QTRY_VERIFY(page->lastState().value(QStringLiteral("place")).toDouble() == 0.0);
    const QString top = page->lastState().value(QStringLiteral("line")).toString();
    QVERIFY2(top != middle, qPrintable(top));
    sendKey(Qt::Key_End);
    QTRY_VERIFY(page->lastState().value(QStringLiteral("place")).toDouble() == 1.0);
    QVERIFY(page->lastState().value(QStringLiteral("line")).toString() != top);

    // Playing shows in the state, and the place moves while it plays.
    sendKey(Qt::Key_Home);
    // Started from the top, so that a place above 0 can only come from the text moving.
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(page->lastState().value(QStringLiteral("playing")).toBool());
    QTRY_VERIFY(page->lastState().value(QStringLiteral("place")).toDouble() > 0.0);
    sendKey(Qt::Key_Space);
    QTRY_VERIFY(!page->lastState().value(QStringLiteral("playing")).toBool());
}

void TestWebRemote::otherInputsArePushed_data()
{
    QTest::addColumn<QString>("input");
    QTest::addRow("key on the window") << QStringLiteral("key");
    // No event reaches the program: only the show's announcement tells the page.
    QTest::addRow("show control's call into the core") << QStringLiteral("core");
}

void TestWebRemote::otherInputsArePushed()
{
    QFETCH(QString, input);
    // The counter sits between the window and a server of this test's own. It is declared before
    // the server and so outlives it.
    CountingControls controls(m_window.get());
    RVWebRemote remote(&controls, m_window->showCore());
    remote.setPort(0);
    remote.setEnabled(true);
    QVERIFY(remote.isListening());
    auto page = pairedPage(&remote);
    QVERIFY(page);

    // While nothing changes, the page never looks at the window, and of its own timers only
    // the heartbeat runs.
    QTest::qWait(2 * RVWebRemote::stateIntervalMs);
    // Counting starts only after two intervals, when the states that follow from pairing have gone
    // out; they would otherwise be counted as looks made while nothing changes.
    controls.looks = 0;
    QTest::qWait(6 * RVWebRemote::stateIntervalMs);
    QCOMPARE(controls.looks, 0);
    // Only direct children are listed, so timers inside the server's own parts do not count as the
    // page's.
    const QList<QTimer *> timers = remote.findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    QVERIFY(!timers.isEmpty());
    for (const QTimer *timer : timers) {
        if (timer->isActive())
            QVERIFY2(
                timer->objectName() == QLatin1String("rolvane-heartbeat")
                    && timer->interval() == RVWebRemote::heartbeatMs,
                qPrintable(QStringLiteral("%1 every %2 ms").arg(timer->objectName()).arg(timer->interval())));
    }

    const qsizetype seen = page->messages.size();
    // A key passes through the window as an input event, while the other row calls the show
    // directly. Both must end in the same push.
    if (input == QLatin1String("key"))
        sendKey(Qt::Key_Plus);
    else
        m_window->showCore()->run(RVCommand::Faster, RVShow::Source::ShowControl);
    QCOMPARE(m_window->speedCounter(), 31);
    const QJsonObject state = page->waitFor(QStringLiteral("state"), QString(), seen);
    QCOMPARE(state.value(QStringLiteral("speed")).toInt(), 31);
    // Shows that the counter is really in the path: a count of 0 above means something only if a
    // change makes it rise.
    QVERIFY(controls.looks > 0);
}

void TestWebRemote::heldBackMoveFollows_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("gapMs");
    QTest::addRow("a move waits for the interval") << int(Qt::Key_PageDown) << RVWebRemote::stateIntervalMs;
    QTest::addRow("a switch waits for the next frame") << int(Qt::Key_Plus) << RVWebRemote::stateGapMs;
}

// A change right after a send waits (a move for the interval, a switch for a frame's time), and
// then goes out although nothing else changes.
void TestWebRemote::heldBackMoveFollows()
{
    QFETCH(int, key);
    QFETCH(int, gapMs);
    RVShow *show = m_window->showCore();
    auto page = pairedPage();
    QVERIFY(page);
    // Found by its object name. An active timer means that a state is being held back and will be
    // sent when the timer fires.
    const QTimer *heldBack = m_remote->findChild<QTimer *>(u"rolvane-state"_s);
    QVERIFY(heldBack);
    bool soon = false;
    qsizetype seen = 0;
    double first = 0;
    // The first change goes out as soon as the key is handled; the second comes too soon after
    // it, unless this machine took longer than the gap between the two.
    for (int attempt = 0; attempt < 5 && !soon; ++attempt) {
        // Longer than the interval, so that the first key press finds no recent send and goes out
        // at once.
        QTest::qWait(2 * RVWebRemote::stateIntervalMs);
        seen = page->messages.size();
        sendKey(key);
        // Delivers the calls queued for the server without running the whole event loop, so the
        // first change is sent now and the clock below starts right after it.
        QCoreApplication::sendPostedEvents(m_remote, QEvent::MetaCall);
        QElapsedTimer between;
        between.start();
        // Read between the two key presses, so that the page-down row can show that the second
        // press moved the show further and that the page got the later place.
        first = show->shareRead();
        sendKey(key);
        QCoreApplication::sendPostedEvents(m_remote, QEvent::MetaCall);
        // Only an attempt in which both presses fell within the gap shows the holding back. On a
        // slow machine the second change would rightly go out at once, so the attempt is repeated,
        // and the test is skipped after five.
        soon = between.elapsed() < gapMs;
    }
    if (!soon)
        QSKIP("two key presses took longer than the gap");
    QVERIFY2(heldBack->isActive(), "the second change went out at once");
    QVERIFY(!page->waitFor(QStringLiteral("state"), QString(), seen).isEmpty());
    if (key == Qt::Key_PageDown) {
        const double second = show->shareRead();
        QVERIFY(second > first);
        QTRY_COMPARE(page->lastState().value(QStringLiteral("place")).toDouble(), second);
        QCOMPARE(page->lastState().value(QStringLiteral("line")).toString(),
                 m_window->remoteState().readingLine);
    } else {
        // Compared with the window and not with a fixed number, because each attempt adds two
        // levels: 32 after one attempt, 34 after two.
        QTRY_COMPARE(page->lastState().value(QStringLiteral("speed")).toInt(), m_window->speedCounter());
    }
}

void TestWebRemote::countdownReachesThePage_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addRow("counts 3, 2, 1 and rolls") << false;
    QTest::addRow("the phone's tap cancels the count") << true;
}

void TestWebRemote::countdownReachesThePage()
{
    QFETCH(bool, cancel);
    RVShow *show = m_window->showCore();
    show->setCountdownEnabled(true);
    // The window is shared, so the countdown is turned off again on every way out, a failed check
    // included. Left on, it would delay later tests that start the show from the top.
    const auto countdownOff = qScopeGuard([show] { show->setCountdownEnabled(false); });
    // A freshly opened script, stopped at the top: Space counts down first.
    QVERIFY(m_window->openScriptFile(m_dir.filePath(QStringLiteral("script.txt"))));
    QTRY_COMPARE(show->place(), 0.0);
    QCOMPARE(show->mode(), RVShow::Mode::Stopped);
    auto page = pairedPage();
    QVERIFY(page);

    // Noted before the key press, so the whole count lies behind this index, including numbers
    // that come while the test is waiting for another message.
    const qsizetype seen = page->messages.size();
    sendKey(Qt::Key_Space);
    const QJsonObject counting = page->waitForMode(QStringLiteral("countdown"), seen);
    QVERIFY(!counting.isEmpty());
    QCOMPARE(counting.value(QStringLiteral("countdown")).toInt(), 3);
    // Playing, so that the page's button pauses.
    QVERIFY(counting.value(QStringLiteral("playing")).toBool());

    if (!cancel) {
        // The count takes about three seconds, so the usual five leave little room on a slow
        // machine.
        const QJsonObject rolling = page->waitForMode(QStringLiteral("rolling"), seen, 8000);
        QVERIFY(!rolling.isEmpty());
        QVERIFY(rolling.value(QStringLiteral("playing")).toBool());
        QCOMPARE(rolling.value(QStringLiteral("countdown")).toInt(), 0);
        // Every number went out as it came.
        QList<int> numbers;
        // The same number may be sent more than once, as a state also goes out for other changes.
        // Repeats in a row are dropped, so that 3, 3, 2, 1 is read as 3, 2, 1, while a missing or
        // reversed number still fails.
        for (qsizetype i = seen; i < page->messages.size(); ++i) {
            const QJsonObject &m = page->messages.at(i);
            if (m.value(QStringLiteral("mode")).toString() != QLatin1String("countdown"))
                continue;
            const int number = m.value(QStringLiteral("countdown")).toInt();
            if (numbers.isEmpty() || numbers.last() != number)
                numbers << number;
        }
        QCOMPARE(numbers, QList<int>({ 3, 2, 1 }));
        QTRY_VERIFY(show->place() > 0);
        return;
    }

    const qsizetype counted = page->messages.size();
    // The same command that starts the show must end a count in progress; the state above says
    // that the page is playing, so its button stands for pausing.
    page->command(QStringLiteral("playPause"));
    const QJsonObject stopped = page->waitForMode(QStringLiteral("stopped"), counted);
    QVERIFY(!stopped.isEmpty());
    QVERIFY(!stopped.value(QStringLiteral("playing")).toBool());
    QCOMPARE(stopped.value(QStringLiteral("countdown")).toInt(), 0);
    // Cancelled, not hidden: past the count's end the text has not moved.
    QTest::qWait(3500);
    QCOMPARE(show->mode(), RVShow::Mode::Stopped);
    QCOMPARE(show->place(), 0.0);
    QCOMPARE(page->lastState().value(QStringLiteral("mode")).toString(), QStringLiteral("stopped"));
}

void TestWebRemote::timeLeftWhileHeld_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addRow("stopped") << QStringLiteral("stopped");
    QTest::addRow("paused") << QStringLiteral("paused");
}

void TestWebRemote::timeLeftWhileHeld()
{
    QFETCH(QString, mode);
    RVShow *show = m_window->showCore();
    auto page = pairedPage();
    QVERIFY(page);
    // A paused show has to have run first: it is started, seen to move and then held. For the
    // other row, init() has already left the show stopped.
    if (mode == QLatin1String("paused")) {
        const double start = show->place();
        sendKey(Qt::Key_Space);
        QTRY_VERIFY(show->place() > start);
        sendKey(Qt::Key_Space);
    }
    QTRY_COMPARE(page->lastState().value(QStringLiteral("mode")).toString(), mode);
    QVERIFY(!show->isRunning());
    // The same figure as every screen shows, not 0 for a show at rest.
    const int left = show->wholeSecondsLeft();
    QVERIFY(left > 0);
    // The page may still be a state behind when the figure is read, so the comparison is repeated
    // until the two agree.
    QTRY_COMPARE(page->lastState().value(QStringLiteral("secondsLeft")).toInt(), left);
}

void TestWebRemote::pairingRefused_data()
{
    QTest::addColumn<QJsonObject>("pairing"); // empty: none sent
    QTest::addColumn<QString>("answer");

    QTest::addRow("missing code") << QJsonObject() << QStringLiteral("required");
    QTest::addRow("wrong code") << QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                                                 { QStringLiteral("code"), QStringLiteral("00000000") } }
                                << QStringLiteral("wrong");
    QTest::addRow("empty code") << QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                                                 { QStringLiteral("code"), QString() } }
                                << QStringLiteral("wrong");
    // A code that is a number and not a string is not compared as a try, so the expected answer is
    // "required" and not "wrong".
    QTest::addRow("code as a number") << QJsonObject { { QStringLiteral("type"), QStringLiteral("pair") },
                                                       { QStringLiteral("code"), 12345678 } }
                                      << QStringLiteral("required");
}

void TestWebRemote::pairingRefused()
{
    QFETCH(QJsonObject, pairing);
    QFETCH(QString, answer);
    // The limiter must not be what refuses here.
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);

    auto page = openPage();
    QVERIFY(page->waitConnected());
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    // The greeting already said "required", so the answers are looked for after it.
    const qsizetype seen = page->messages.size();
    if (!pairing.isEmpty())
        page->send(pairing);
    const Snapshot before = snapshot();
    // Sent after the pairing message on the same socket, so the server reads them when that
    // message has been dealt with. Had the refused pairing let the page in, these commands would
    // change the window.
    page->command(QStringLiteral("faster"));
    page->command(QStringLiteral("playPause"));
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), answer, seen).isEmpty());
    // The commands' answer says pairing is needed; nothing moved, and no state came.
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required"), seen).isEmpty());
    // Nothing announces that nothing will happen, so a late effect or state is given a short time
    // to show itself before the checks.
    QTest::qWait(200);
    QCOMPARE(snapshot(), before);
    for (const QJsonObject &m : std::as_const(page->messages))
        QVERIFY(m.value(QStringLiteral("type")).toString() != QLatin1String("state"));
    QCOMPARE(m_remote->pairedCount(), 0);
}

void TestWebRemote::failedCodesAreLimited()
{
    // Long enough for the limit to fill up completely whatever earlier tests used of it: a burst
    // of tries, one refill period for each.
    QTest::qWait(RVWebRemote::failedAttemptBurst * RVWebRemote::failedAttemptRefillMs);
    auto page = openPage();
    QVERIFY(page->waitConnected());
    QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    for (int i = 0; i < RVWebRemote::failedAttemptBurst; ++i) {
        // Noted anew for every try, so that the answer found belongs to this try and not to the
        // one before.
        const qsizetype seen = page->messages.size();
        page->pair(QStringLiteral("1111111%1").arg(i));
        QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("wrong"), seen).isEmpty());
    }
    // Past the burst even the right code is not looked at, on any connection.
    auto other = openPage();
    QVERIFY(other->waitConnected());
    QVERIFY(!other->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    other->pair(m_remote->pairingCode());
    const QJsonObject wait = other->waitFor(QStringLiteral("pairing"), QStringLiteral("wait"));
    QVERIFY(!wait.isEmpty());
    const int retryMs = wait.value(QStringLiteral("retryMs")).toInt();
    // One try comes back within a period, so the wait announced can be no longer than that.
    QVERIFY(retryMs > 0 && retryMs <= RVWebRemote::failedAttemptRefillMs);
    QCOMPARE(m_remote->pairedCount(), 0);

    // The 50 ms on top allow for timer rounding. The same code on the same connection then pairs,
    // so being told to wait does not cost the connection.
    QTest::qWait(retryMs + 50);
    const qsizetype seen = other->messages.size();
    other->pair(m_remote->pairingCode());
    QVERIFY(!other->waitFor(QStringLiteral("pairing"), QStringLiteral("paired"), seen).isEmpty());
}

void TestWebRemote::foreignOrigin_data()
{
    // Rows without %1 name another port or none. The accepted ones name the server's own port with
    // a loopback address or localhost, and the refused ones differ in name, port, scheme or by
    // having no origin.
    QTest::addColumn<QString>("origin"); // %1: the server's port
    QTest::addColumn<bool>("accepted");

    QTest::addRow("own page on loopback") << QStringLiteral("http://127.0.0.1:%1") << true;
    QTest::addRow("own page as localhost") << QStringLiteral("http://localhost:%1") << true;
    QTest::addRow("other site") << QStringLiteral("http://example.com") << false;
    QTest::addRow("other name on our port") << QStringLiteral("http://rebound.example:%1") << false;
    QTest::addRow("other port") << QStringLiteral("http://127.0.0.1:1") << false;
    QTest::addRow("other scheme") << QStringLiteral("https://127.0.0.1:%1") << false;
    QTest::addRow("file page") << QStringLiteral("null") << false;
    QTest::addRow("no origin") << QString() << false;
}

void TestWebRemote::foreignOrigin()
{
    QFETCH(QString, origin);
    QFETCH(bool, accepted);
    // Asked first, because QString::arg() prints a warning when there is no place marker to fill.
    if (origin.contains(QLatin1String("%1")))
        origin = origin.arg(m_remote->serverPort());

    // QWebSocket leaves the Origin field out when it is given none.
    auto page = openPage(origin.isNull() ? QStringLiteral("") : origin);
    if (accepted) {
        QVERIFY(page->waitConnected());
        QVERIFY(!page->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(page->socket.state() == QAbstractSocket::UnconnectedState, 5000);
    // The refusal comes in the handshake, so even the message that pairing is required must not
    // have been sent.
    QVERIFY(page->messages.isEmpty());
    QCOMPARE(m_remote->clientCount(), 0);
}

void TestWebRemote::badMessagesIgnored_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("binary");

    // Left without its closing brace on purpose: one row sends it cut off like this, while others
    // complete it into a command that would work in an ordinary text message.
    const QByteArray faster = QByteArrayLiteral("{\"type\":\"command\",\"command\":\"faster\"");
    QTest::addRow("not JSON") << QByteArrayLiteral("faster") << false;
    QTest::addRow("cut off JSON") << faster << false;
    QTest::addRow("JSON array") << QByteArrayLiteral("[\"command\",\"faster\"]") << false;
    QTest::addRow("unknown type") << QByteArrayLiteral("{\"type\":\"key\",\"command\":\"faster\"}") << false;
    QTest::addRow("unknown command") << QByteArrayLiteral("{\"type\":\"command\",\"command\":\"quit\"}")
                                     << false;
    // A command of the show's that the page has no button for.
    QTest::addRow("command the page does not offer")
        << QByteArrayLiteral("{\"type\":\"command\",\"command\":\"play\"}") << false;
    QTest::addRow("command not a string")
        << QByteArrayLiteral("{\"type\":\"command\",\"command\":3}") << false;
    QTest::addRow("binary message") << faster + '}' << true;
    // A command that would act, but for its size.
    QTest::addRow("oversized message") << faster + ",\"pad\":\"" + QByteArray(4000, 'x') + "\"}" << false;
}

void TestWebRemote::badMessagesIgnored()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, binary);

    auto page = pairedPage();
    QVERIFY(page);
    // Taken after pairing, which shows no change in the window, so any difference below comes from
    // the messages.
    const Snapshot before = snapshot();
    if (binary)
        page->socket.sendBinaryMessage(message);
    else
        page->socket.sendTextMessage(QString::fromUtf8(message));
    // A command sent after it shows that it has been read.
    page->command(QStringLiteral("leadLines"));
    // Depending on the row, the server ignores the message or closes the connection. Either one
    // shows that the message has been dealt with, so the comparison that follows is not made too
    // early.
    QTRY_VERIFY_WITH_TIMEOUT(page->closed || m_window->form()->actionMainLeadLine->isChecked(), 5000);
    // The leadLines command turns both lines on, so with the page still open those two fields are
    // expected to change and nothing else. On a closed page the command must have had no effect.
    Snapshot expected = before;
    if (!page->closed)
        expected.mainLead = expected.subLead = true;
    QCOMPARE(snapshot(), expected);

    // The server goes on serving.
    auto next = pairedPage();
    QVERIFY(next);
    next->command(QStringLiteral("faster"));
    // The level is 31 only if the bad message did not already raise the speed from 30.
    QTRY_COMPARE(m_window->speedCounter(), 31);
}

void TestWebRemote::pageServed_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("contains");

    QTest::addRow("page") << QByteArray("GET") << QStringLiteral("/") << 200 << QStringLiteral("text/html")
                          << QStringLiteral("pairing");
    QTest::addRow("script") << QByteArray("GET") << QStringLiteral("/remote.js") << 200
                            << QStringLiteral("text/javascript") << QStringLiteral("WebSocket");
    QTest::addRow("style") << QByteArray("GET") << QStringLiteral("/remote.css") << 200
                           << QStringLiteral("text/css") << QStringLiteral("button");
    // As GET, without the body.
    QTest::addRow("page's head") << QByteArray("HEAD") << QStringLiteral("/") << 200
                                 << QStringLiteral("text/html") << QString();
    // A path the server has no page for, named like the program's own settings file: it must be
    // answered with 404.
    QTest::addRow("unknown") << QByteArray("GET") << QStringLiteral("/config.ini") << 404 << QString()
                             << QString();
    QTest::addRow("post refused") << QByteArray("POST") << QStringLiteral("/") << 405 << QString()
                                  << QString();
}

void TestWebRemote::pageServed()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, type);
    QFETCH(QString, contains);

    // QNetworkAccessManager would hide stray bytes behind the head, so this row reads the
    // connection itself.
    if (method == "HEAD") {
        // Followed by a GET on the same connection: nothing may come between the two answers.
        PageLoad load(m_remote->serverPort(), u"127.0.0.1"_s,
                      "HEAD " + path.toLatin1() + " HTTP/1.1\r\nHost: x\r\n\r\n"
                          + "GET /remote.css HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(load.reply.count("HTTP/1.1 ") >= 2 && load.reply.contains("button"), 5000);
        // The search starts at 1 to pass over the first reply's own status line at 0. Everything
        // before the second status line belongs to the HEAD answer.
        const qsizetype second = load.reply.indexOf("HTTP/1.1 ", 1);
        const QByteArray head = load.reply.left(second);
        // Ending in the blank line proves that no body byte follows the head; a body would make
        // the client take it for the start of the next reply.
        QVERIFY2(head.startsWith("HTTP/1.1 " + QByteArray::number(status)) && head.endsWith("\r\n\r\n"),
                 head.constData());
        QVERIFY(head.contains("Content-Type: " + type.toLatin1()));
        QVERIFY(head.contains("default-src 'self'"));
        // A HEAD answer states the length that GET would send, which is not 0 for this page,
        // although no body follows.
        QVERIFY(!head.contains("Content-Length: 0\r\n"));
        QVERIFY(load.reply.mid(second).startsWith("HTTP/1.1 200 OK"));
        return;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_remote->serverPort()).arg(path)));
    // Any method but GET is sent with a one-byte body, as a POST would have one.
    std::unique_ptr<QNetworkReply> reply(method == "GET" ? manager.get(request)
                                                         : manager.sendCustomRequest(request, method, "x"));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 5000);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    // For a refusal the status is all that is asked; the type and text of the error answer are
    // left open.
    if (status != 200)
        return;
    QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(type));
    // The policy lets the page load scripts and styles from this server and from nowhere else by
    // default.
    QVERIFY(reply->rawHeader("Content-Security-Policy").contains("default-src 'self'"));
    QVERIFY(QString::fromUtf8(reply->readAll()).contains(contains));
}

// The HTTP server would keep a request body of any size; the page needs none.
void TestWebRemote::oversizedRequestCutOff()
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, m_remote->serverPort());
    QVERIFY(peer.waitForConnected(5000));
    // Well past the limit, so that the cut must come while the body is still being sent, whatever
    // the sockets in between have buffered.
    const qint64 size = 4 * RVWebRemote::maxHttpBytes;
    peer.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(size)
               + "\r\n\r\n");
    const QByteArray chunk(64 * 1024, 'x');
    // Ends as soon as the server hangs up. After each chunk the loop waits until it is written,
    // because the client would otherwise put the whole body into its own memory before the server
    // had read any of it.
    for (qint64 sent = 0; sent < size && peer.state() == QAbstractSocket::ConnectedState;
         sent += chunk.size()) {
        peer.write(chunk);
        (void)QTest::qWaitFor(
            [&] { return peer.bytesToWrite() == 0 || peer.state() != QAbstractSocket::ConnectedState; },
            5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QAbstractSocket::UnconnectedState, 5000);
    // A short refusal before the close is allowed, but not the page itself.
    QVERIFY(!peer.readAll().startsWith("HTTP/1.1 200"));
}

void TestWebRemote::connectionCaps_data()
{
    QTest::addColumn<int>("addresses");
    QTest::addColumn<int>("opened");
    QTest::addColumn<int>("kept"); ///< of the opened, the newest that stay open

    // Four more than one address may hold, so the four oldest must give way.
    QTest::addRow("one address") << 1 << RVWebRemote::maxUnpairedPerAddress + 4
                                 << RVWebRemote::maxUnpairedPerAddress;
    // The paired page holds one of the places.
    QTest::addRow("many addresses") << 6 << RVWebRemote::maxConnections + 8
                                    << RVWebRemote::maxConnections - 1;
}

// Past either limit the quietest connection that has not paired makes room: the newest always
// gets in, and a paired page is never closed.
void TestWebRemote::connectionCaps()
{
    QFETCH(int, addresses);
    QFETCH(int, opened);
    QFETCH(int, kept);

    // A server of this test's own, so that its counts start from zero and connections of other
    // tests do not take up places.
    RVWebRemote remote(m_window.get(), m_window->showCore());
    remote.setPort(0);
    remote.setEnabled(true);
    // Shares its address with some of the connections opened below, so it would be among those to
    // go if paired pages were not spared.
    RawPage pairedPage(remote.serverPort(), u"127.0.0.20"_s);
    QVERIFY(!pairedPage.waitFor(u"pairing"_s, u"required"_s).isEmpty());
    pairedPage.pair(remote.pairingCode());
    QVERIFY(!pairedPage.waitFor(u"pairing"_s, u"paired"_s).isEmpty());

    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < opened; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        QVERIFY(sockets.back()->bind(QHostAddress(u"127.0.0.%1"_s.arg(20 + i % addresses))));
        sockets.back()->connectToHost(QHostAddress::LocalHost, remote.serverPort());
        QVERIFY(sockets.back()->waitForConnected(5000));
    }
    QTRY_COMPARE(remote.connectionCount(), kept + 1);
    for (int i = 0; i < opened; ++i) {
        // The last `kept` indexes are the newest. With 12 opened and 8 kept, 0 to 3 must be closed
        // and 4 to 11 open.
        const bool open = i >= opened - kept;
        QTRY_COMPARE_WITH_TIMEOUT(sockets.at(i)->state() == QAbstractSocket::ConnectedState, open, 5000);
    }
    QVERIFY(!pairedPage.closed);
    QCOMPARE(remote.pairedCount(), 1);
}

void TestWebRemote::newCodeEndsPairedPages()
{
    // The old code sent below counts as a wrong try, so one try has to be free again after earlier
    // tests.
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto page = pairedPage();
    QVERIFY(page);
    const QString old = m_remote->pairingCode();
    int closeCode = 0;
    // The code is taken at the moment of disconnecting, since the page tells from it why it was
    // closed: this one says that its pairing has ended.
    connect(&page->socket, &QWebSocket::disconnected, this, [&] { closeCode = page->socket.closeCode(); });
    m_remote->makeNewPairingCode();
    QVERIFY(m_remote->pairingCode() != old);
    QTRY_VERIFY_WITH_TIMEOUT(page->closed, 5000);
    QCOMPARE(closeCode, RVWebRemote::closeCodeUnpaired);
    QCOMPARE(m_remote->pairedCount(), 0);

    auto again = openPage();
    QVERIFY(again->waitConnected());
    QVERIFY(!again->waitFor(QStringLiteral("pairing"), QStringLiteral("required")).isEmpty());
    again->pair(old);
    QVERIFY(!again->waitFor(QStringLiteral("pairing"), QStringLiteral("wrong")).isEmpty());
    // pairedPage() reads the new code, so this shows both that the code works and that the wrong
    // try before it did not use up the limit.
    QVERIFY(pairedPage());
}

void TestWebRemote::whoMayConnect_data()
{
    QTest::addColumn<QString>("rule"); // list: 127.0.0.1 only
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("socket"); // else a page load
    QTest::addColumn<bool>("allowed");

    QTest::addRow("list, the address named, page load") << u"list"_s << u"127.0.0.1"_s << false << true;
    QTest::addRow("list, another address, page load") << u"list"_s << u"127.0.0.2"_s << false << false;
    QTest::addRow("list, the address named, WebSocket") << u"list"_s << u"127.0.0.1"_s << true << true;
    QTest::addRow("list, another address, WebSocket") << u"list"_s << u"127.0.0.2"_s << true << false;
    QTest::addRow("nobody, loopback") << u"off"_s << u"127.0.0.1"_s << true << false;
    QTest::addRow("local networks (the default)") << u"local"_s << u"127.0.0.2"_s << true << true;
}

// The rule of port 2404: a peer it does not let in is closed before anything is read or sent.
void TestWebRemote::whoMayConnect()
{
    QFETCH(QString, rule);
    QFETCH(QString, from);
    QFETCH(bool, socket);
    QFETCH(bool, allowed);

    // Left as constructed for the row with the default rule, which lets in the loopback address
    // 127.0.0.2.
    RVRemoteAccess access;
    if (rule == u"list"_s) {
        access.mode = RVRemoteAccess::Mode::List;
        access.addresses = QStringList { u"127.0.0.1"_s };
    } else if (rule == u"off"_s) {
        access.mode = RVRemoteAccess::Mode::Off;
    }
    RVWebRemote remote(m_window.get(), m_window->showCore(), nullptr, access);
    remote.setPort(0);
    remote.setEnabled(true);
    QVERIFY(remote.isListening());

    if (socket) {
        RawPage page(remote.serverPort(), from);
        if (allowed) {
            QVERIFY(!page.waitFor(u"pairing"_s, u"required"_s).isEmpty());
            page.pair(remote.pairingCode());
            QVERIFY(!page.waitFor(u"pairing"_s, u"paired"_s).isEmpty());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(page.closed, 5000);
        // An empty status means that not even an HTTP refusal was sent: the peer learns nothing
        // about what listens here.
        QVERIFY2(page.status.isEmpty(), page.status.constData());
        QVERIFY(page.messages.isEmpty());
    } else {
        PageLoad load(remote.serverPort(), from);
        if (allowed) {
            QTRY_VERIFY_WITH_TIMEOUT(load.answered(), 5000);
            QVERIFY(load.reply.startsWith("HTTP/1.1 200"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(load.closed, 5000);
        QVERIFY2(load.reply.isEmpty(), load.reply.constData());
    }
    // A refused peer must not keep one of the limited places.
    QCOMPARE(remote.connectionCount(), 0);
}

void TestWebRemote::accessChangeClosesPages()
{
    RVWebRemote remote(m_window.get(), m_window->showCore());
    remote.setPort(0);
    remote.setEnabled(true);
    // Both pages pair while the default rule holds, so the new rule meets connections that were
    // allowed when they came.
    RawPage stays(remote.serverPort(), u"127.0.0.1"_s);
    RawPage leaves(remote.serverPort(), u"127.0.0.2"_s);
    for (RawPage *page : { &stays, &leaves }) {
        QVERIFY(!page->waitFor(u"pairing"_s, u"required"_s).isEmpty());
        page->pair(remote.pairingCode());
        QVERIFY(!page->waitFor(u"pairing"_s, u"paired"_s).isEmpty());
    }
    PageLoad load(remote.serverPort(), u"127.0.0.2"_s);
    QTRY_VERIFY_WITH_TIMEOUT(load.answered(), 5000);
    QCOMPARE(remote.pairedCount(), 2);

    RVRemoteAccess access;
    access.mode = RVRemoteAccess::Mode::List;
    access.addresses = QStringList { u"127.0.0.1"_s };
    remote.setAccess(access);
    QTRY_VERIFY_WITH_TIMEOUT(leaves.closed && load.closed, 5000);
    QCOMPARE(remote.pairedCount(), 1);
    QVERIFY(!stays.closed);
}

void TestWebRemote::timeLimits_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addRow("a WebSocket that does not pair") << u"unpaired"_s;
    QTest::addRow("a page load that stays open idle") << u"idle load"_s;
    QTest::addRow("a connection that sends nothing") << u"silent"_s;
}

// Nothing holds a place for long without pairing; a paired page stays as long as it answers.
void TestWebRemote::timeLimits()
{
    QFETCH(QString, peer);
    const int pairTimeout = RVWebRemote::pairTimeoutMs;
    const int idleTimeout = RVWebRemote::idleHttpMs;
    // The limits are static and so shared by every server in the process. The old values are
    // captured by copy and put back on every way out; left at 300 ms, they would close connections
    // in later tests.
    const auto restore = qScopeGuard([=] {
        RVWebRemote::pairTimeoutMs = pairTimeout;
        RVWebRemote::idleHttpMs = idleTimeout;
    });
    // Shortened before the server is made, so that its connections are measured by these values
    // from the start.
    RVWebRemote::pairTimeoutMs = 300;
    RVWebRemote::idleHttpMs = 300;

    RVWebRemote remote(m_window.get(), m_window->showCore());
    remote.setPort(0);
    remote.setEnabled(true);
    const quint16 port = remote.serverPort();
    // Stays connected beside the peer under test and outlasts the limit, which shows that the
    // close goes by pairing and not by age alone.
    RawPage paired(port, u"127.0.0.1"_s);
    QVERIFY(!paired.waitFor(u"pairing"_s, u"required"_s).isEmpty());
    paired.pair(remote.pairingCode());
    QVERIFY(!paired.waitFor(u"pairing"_s, u"paired"_s).isEmpty());

    if (peer == u"unpaired"_s) {
        RawPage page(port, u"127.0.0.4"_s);
        QVERIFY(!page.waitFor(u"pairing"_s, u"required"_s).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(page.closed, 5000);
        // The close frame carries a code of its own, so a page can tell that it took too long from
        // other reasons to be closed.
        QCOMPARE(page.closeCode, RVWebRemote::closeCodeNotPaired);
    } else if (peer == u"idle load"_s) {
        PageLoad load(port, u"127.0.0.4"_s);
        QTRY_VERIFY_WITH_TIMEOUT(load.answered(), 5000);
        // The server agreed to keep the connection, so what closes it is the idle limit and not
        // the end of an ordinary reply.
        QVERIFY(load.reply.contains("Connection: keep-alive"));
        QTRY_VERIFY_WITH_TIMEOUT(load.closed, 5000);
    } else {
        PageLoad silent(port, u"127.0.0.4"_s, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(silent.closed, 5000);
        QVERIFY(silent.reply.isEmpty());
    }
    QVERIFY(!paired.closed);
    QCOMPARE(remote.pairedCount(), 1);
    // The place must be given back as well, which may take the server a moment longer than the
    // peer's close.
    QTRY_COMPARE(remote.connectionCount(), 1);
}

void TestWebRemote::lockOut_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addRow("15 sockets that never pair") << u"sockets"_s;
    QTest::addRow("32 idle keep-alive page loads") << u"loads"_s;
    QTest::addRow("wrong codes flooding from one address") << u"codes"_s;
    QTest::addRow("wrong codes from many addresses") << u"many"_s;
}

// Whatever peers on the network do without the code, a new phone still loads the page and
// pairs within two seconds, and a page paired before keeps its place or comes back with its token.
void TestWebRemote::lockOut()
{
    QFETCH(QString, attack);
    // Of its own, so that its limits start afresh.
    RVWebRemote remote(m_window.get(), m_window->showCore());
    remote.setPort(0);
    remote.setEnabled(true);
    const quint16 port = remote.serverPort();
    const QString code = remote.pairingCode();

    // Paired before the trouble starts. Its token is kept so that the page can come back later
    // without the code.
    auto before = std::make_unique<RawPage>(port, u"127.0.0.3"_s);
    QVERIFY(!before->waitFor(u"pairing"_s, u"required"_s).isEmpty());
    before->pair(code);
    const QString token = before->waitFor(u"pairing"_s, u"paired"_s).value(u"token"_s).toString();
    QVERIFY(!token.isEmpty());

    const auto attacker = [](int i, int perAddress) { return u"127.0.0.%1"_s.arg(10 + i / perAddress); };
    std::vector<std::unique_ptr<RawPage>> pages;
    std::vector<std::unique_ptr<PageLoad>> loads;
    QTimer flood;
    QElapsedTimer attackClock;
    attackClock.start();
    if (attack == u"sockets"_s) {
        // One less than the limit, as the page paired before holds the remaining place. The server
        // is then full when the phone arrives.
        for (int i = 0; i < RVWebRemote::maxClients - 1; ++i)
            pages.push_back(std::make_unique<RawPage>(port, attacker(i, RVWebRemote::maxUnpairedPerAddress)));
        for (const auto &page : pages)
            QVERIFY(!page->waitFor(u"pairing"_s, u"required"_s).isEmpty());
        QCOMPARE(remote.clientCount(), RVWebRemote::maxClients);
    } else if (attack == u"loads"_s) {
        for (int i = 0; i < RVWebRemote::maxConnections; ++i)
            loads.push_back(
                std::make_unique<PageLoad>(port, attacker(i, RVWebRemote::maxUnpairedPerAddress)));
        // With the paired page there is one connection more than the server holds, so a load may
        // have been closed to make room; that counts as dealt with too.
        for (const auto &load : loads)
            QTRY_VERIFY_WITH_TIMEOUT(load->answered() || load->closed, 5000);
        QCOMPARE(remote.connectionCount(), RVWebRemote::maxConnections);
    } else {
        // Every page of the attack sends a wrong code every few milliseconds, throughout.
        const int addresses = attack == u"codes"_s ? 1 : 8;
        // Passing 1 as the number per address turns the first argument into the address itself:
        // one address for all pages, or up to eight in turn.
        for (int i = 0; i < RVWebRemote::maxUnpairedPerAddress; ++i)
            pages.push_back(std::make_unique<RawPage>(port, attacker(i % addresses, 1)));
        for (const auto &page : pages)
            QVERIFY(!page->waitFor(u"pairing"_s, u"required"_s).isEmpty());
        int guess = 0;
        connect(&flood, &QTimer::timeout, this, [&] {
            for (const auto &page : pages) {
                // A page whose socket still has 4096 bytes to send is passed over this time, so
                // that the flood is limited by the connection and does not pile up in the client's
                // memory.
                if (!page->closed && page->socket.bytesToWrite() < 4096)
                    page->pair(u"%1"_s.arg(++guess % 100000000, 8, 10, QLatin1Char('0')));
            }
        });
        flood.start(2);
        // Lets the flood run for a second, so that the limits are already in use when the phone
        // comes.
        QTest::qWait(1000);
    }

    // The new phone: the page, then its WebSocket, from an address of its own.
    QElapsedTimer phoneClock;
    phoneClock.start();
    PageLoad load(port, u"127.0.0.2"_s);
    QTRY_VERIFY_WITH_TIMEOUT(load.answered(), 2000);
    QVERIFY(load.reply.startsWith("HTTP/1.1 200"));
    RawPage phone(port, u"127.0.0.2"_s);
    // The two seconds cover the page load, the greeting and the pairing together, so each wait
    // gets what is left: after 300 ms it is 1700. The lower bound of 1 keeps the time from turning
    // zero or negative.
    QVERIFY(
        !phone.waitFor(u"pairing"_s, u"required"_s, 0, int(std::max<qint64>(1, 2000 - phoneClock.elapsed())))
             .isEmpty());
    phone.pair(code);
    QVERIFY2(
        !phone.waitFor(u"pairing"_s, u"paired"_s, 0, int(std::max<qint64>(1, 2000 - phoneClock.elapsed())))
             .isEmpty(),
        qPrintable(u"%1 ms, %2 messages, closed %3"_s.arg(phoneClock.elapsed())
                       .arg(phone.messages.size())
                       .arg(phone.closed)));

    // These peers send no codes, so here the page from before must have kept its place: it and the
    // phone make two paired pages. In the rows with wrong codes it is made to leave and come back
    // instead.
    if (attack == u"sockets"_s || attack == u"loads"_s) {
        QVERIFY(!before->closed);
        QCOMPARE(remote.pairedCount(), 2);
        return;
    }
    // A page paired before comes back with its token, from an address whose tries are used up
    // by the flood: the token is no try.
    before.reset();
    RawPage again(port, u"127.0.0.10"_s);
    QVERIFY(!again.waitFor(u"pairing"_s, u"required"_s).isEmpty());
    again.send(pairMessage(u"token"_s, token));
    // Message 0 is the greeting waited for above, so the answer to the token is looked for from
    // index 1 on, in whatever state it comes. A refusal would then show up in the comparison.
    const QJsonObject answer = again.waitFor(u"pairing"_s, QString(), 1, 2000);
    QCOMPARE(answer.value(u"state"_s).toString(), u"paired"_s);
    // Stopped before the answers are counted and the time is read.
    flood.stop();

    // The flood got no more tries than the limits allow: those of its addresses (and of the
    // ceiling over all of them), and one each for addresses that had not tried before.
    int wrong = 0;
    // Counts the answers that say a code was compared and found wrong. Tries turned away by a
    // limit are answered differently and do not count.
    for (const auto &page : pages) {
        for (const QJsonObject &m : std::as_const(page->messages))
            wrong += m.value(u"state"_s).toString() == u"wrong"_s;
    }
    const double refills = double(attackClock.elapsed()) / RVWebRemote::failedAttemptRefillMs + 1;
    // From one address: its burst and one try per period elapsed. From eight: the overall burst,
    // one first try for each address and the overall refill. The 1 added covers a period that has
    // just begun. If the burst were 5 and the period 1000 ms, 3 seconds would allow 5 + 3 + 1 = 9.
    const double allowed = attack == u"codes"_s ? RVWebRemote::failedAttemptBurst + refills
                                                : RVWebRemote::overallAttemptBurst + 8
            + double(attackClock.elapsed()) / RVWebRemote::overallAttemptRefillMs + 1;
    QVERIFY2(wrong > 0 && wrong <= allowed, qPrintable(u"%1 wrong codes were compared"_s.arg(wrong)));
}

// A page that sends as fast as it can moves the show by no more than its bucket allows, is told
// so, and leaves the program free for the next phone.
void TestWebRemote::commandFlood()
{
    // Earlier tests may have used up tries from this address, and the pairing code is not looked
    // at while none is left.
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto page = pairedPage();
    QVERIFY(page);
    const int before = m_window->speedCounter();
    QElapsedTimer clock;
    clock.start();
    // Far more than the limit lets through in the time this takes, so most of these commands must
    // be dropped.
    for (int i = 0; i < 2000; ++i)
        page->command(QStringLiteral("faster"));
    page->socket.flush();
    QVERIFY(!page->waitFor(u"limited"_s).isEmpty());
    // The rest of the flood is read by now.
    QTRY_VERIFY(page->socket.bytesToWrite() == 0);
    QTest::qWait(300);
    const double seconds = double(clock.elapsed()) / 1000;
    const int moved = m_window->speedCounter() - before;
    // Pairing took one of the burst.
    QVERIFY2(moved >= RVWebRemote::commandBurst - 1
                 && moved <= RVWebRemote::commandBurst + std::ceil(RVWebRemote::commandsPerSecond * seconds),
             qPrintable(u"%1 levels in %2 s"_s.arg(moved).arg(seconds)));
    // The page may lag behind while states are held back, but must end on the window's own speed.
    QTRY_COMPARE(page->lastState().value(u"speed"_s).toInt(), m_window->speedCounter());
    // Another page can still pair, so the flood neither blocked the program nor used up the tries
    // for the code.
    QVERIFY(pairedPage());
}

void TestWebRemote::framing_data()
{
    QTest::addColumn<QByteArray>("bytes"); // sent once the socket is open
    QTest::addColumn<bool>("byteByByte");
    QTest::addColumn<int>("closeCode"); // the server's; 0: it stays open
    QTest::addColumn<bool>("paired");
    QTest::addColumn<QByteArray>("pong");

    // Read once for all rows, which works because nothing in this test makes a new code. Most rows
    // carry this valid message, so only the framing can be the reason for a refusal.
    const QByteArray pairing = pairMessage(u"code"_s, m_remote->pairingCode());
    const QByteArray none;
    QTest::addRow("masked") << frame(0x1, pairing) << false << 0 << true << none;
    QTest::addRow("a byte at a time") << frame(0x1, pairing) << true << 0 << true << none;
    // Refused although it carries the right code.
    QTest::addRow("unmasked") << frame(0x1, pairing, false) << false << 1002 << false << none;
    QTest::addRow("reserved bit") << frame(0x1, pairing, true, true, 0x40) << false << 1002 << false << none;
    QTest::addRow("unknown opcode") << frame(0x3, pairing) << false << 1002 << false << none;
    // The first nine bytes are {"code":" because the keys are sorted, so the cut falls right
    // before the digits. Neither part is valid JSON by itself, so pairing shows that the parts
    // were joined.
    QTest::addRow("in two fragments") << frame(0x1, pairing.left(9), true, false) + frame(0x0, pairing.mid(9))
                                      << false << 0 << true << none;
    // A control frame may come between the fragments of a message. The ping must be answered, and
    // the message still be put together from both parts.
    QTest::addRow("a ping between fragments")
        << frame(0x1, pairing.left(9), true, false) + frame(0x9, "p") + frame(0x0, pairing.mid(9)) << false
        << 0 << true << QByteArray("p");
    QTest::addRow("continuation of nothing") << frame(0x0, pairing) << false << 1002 << false << none;
    QTest::addRow("fragmented ping") << frame(0x9, "p", true, false) << false << 1002 << false << none;
    QByteArray padded = pairing;
    // The spaces go in behind the opening brace, where JSON allows them. The message stays valid
    // and carries the right code, so its size alone is what gets it refused.
    padded.insert(1, QByteArray(RVWebRemote::maxMessageBytes, ' '));
    QTest::addRow("over 1 KiB") << frame(0x1, padded) << false << 1009 << false << none;
    // The byte 0xFF cannot occur in UTF-8, and a text message has to be UTF-8 as a whole.
    QTest::addRow("not UTF-8") << frame(0x1, "{\"type\":\"\xff\"}") << false << 1007 << false << none;
    // 126 announces a 16-bit length, which must be 126 or more.
    QTest::addRow("length not in its shortest form")
        << QByteArray::fromHex("81fe0002") + QByteArray(4, '\0') + "{}" << false << 1002 << false << none;
    QTest::addRow("ping") << frame(0x9, "abc") << false << 0 << false << QByteArray("abc");
    // The payload is the code 1000, high byte first: 3 * 256 + 232. The server is expected to send
    // the same code back before the connection ends.
    QTest::addRow("close") << frame(0x8, QByteArray::fromHex("03e8")) << false << 1000 << false << none;
}

// What RFC 6455 asks of a server, and a page's frames read in whatever pieces they come.
void TestWebRemote::framing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, byteByByte);
    QFETCH(int, closeCode);
    QFETCH(bool, paired);
    QFETCH(QByteArray, pong);

    // An address per row: the wrong-code limit of one row does not reach the next.
    static int row = 0;
    RawPage page(m_remote->serverPort(), u"127.0.0.%1"_s.arg(50 + row++ % 150));
    QVERIFY(!page.waitFor(u"pairing"_s, u"required"_s).isEmpty());
    if (byteByByte) {
        for (const char byte : bytes) {
            page.socket.write(&byte, 1);
            // Each byte is handed to the system by itself, and the short wait lets the server read
            // it before the next one comes; written in a row, the bytes could arrive as one piece.
            QVERIFY(page.socket.waitForBytesWritten(1000));
            QTest::qWait(1);
        }
    } else {
        page.socket.write(bytes);
    }
    if (closeCode) {
        QTRY_VERIFY_WITH_TIMEOUT(page.closed, 5000);
        QCOMPARE(page.closeCode, closeCode);
    }
    if (paired) {
        QVERIFY(!page.waitFor(u"pairing"_s, u"paired"_s).isEmpty());
    } else {
        // Also done when the connection was closed: a refused frame must not have paired the page
        // before the close.
        QTest::qWait(100);
        QVERIFY(findMessage(page.messages, u"pairing"_s, u"paired"_s, 0).isEmpty());
    }
    if (!pong.isEmpty())
        QTRY_VERIFY(page.pongs.contains(pong));
    // These rows hold frames that are allowed, so the server must neither hang up nor have sent a
    // close frame.
    if (!closeCode) {
        QVERIFY(!page.closed);
        QCOMPARE(page.closeCode, 0);
    }
}

void TestWebRemote::malformedCodeReplaced_data()
{
    // Added behind the line that turns the page on, so each row gives a file that asks for
    // listening without a usable code.
    QTest::addColumn<QByteArray>("codeLine");
    QTest::addRow("letters") << QByteArray("pairingCode=12ab5678\n");
    QTest::addRow("seven digits") << QByteArray("pairingCode=1234567\n");
    QTest::addRow("empty") << QByteArray("pairingCode=\n");
    QTest::addRow("missing") << QByteArray();
}

// A page left on never listens without a code that pairs.
void TestWebRemote::malformedCodeReplaced()
{
    QFETCH(QByteArray, codeLine);
    // The file belongs to the shared server, so its bytes are kept and written back afterwards.
    // settingsKeptApart() later expects to find that server's code in it.
    const QString path = RVWebRemoteSettings::filePath();
    QByteArray saved;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        saved = file.readAll();
    }
    // Declared before the server below and so run after that server is gone, which means that
    // nothing it writes can follow the restored contents.
    const auto putBack = qScopeGuard([&] {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(saved);
    });
    {
        // The block closes the file, so restore() finds the whole text.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[remotePage]\nenabled=true\n" + codeLine);
    }

    RVWebRemote restarted(m_window.get(), m_window->showCore());
    restarted.setPort(0);
    // Takes the saved choice from the file, and as it says enabled, the server starts listening
    // here without a call to setEnabled().
    restarted.restore();
    QVERIFY(restarted.isListening());
    const QString code = restarted.pairingCode();
    QVERIFY2(code.size() == 8 && std::all_of(code.begin(), code.end(), [](QChar c) { return c.isDigit(); }),
             qPrintable(code));
    // Kept for the next start (read as bytes: this process's QSettings may hold the old file).
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("pairingCode=" + code.toLatin1() + '\n'));
    // The replacement has to work for pairing too, not just look like a code.
    QVERIFY(pairedPage(&restarted));
}

void TestWebRemote::limitsRefill_data()
{
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("periodMs");
    QTest::addRow("wrong codes of one address")
        << RVWebRemote::failedAttemptBurst << RVWebRemote::failedAttemptRefillMs;
    QTest::addRow("wrong codes of all addresses")
        << RVWebRemote::overallAttemptBurst << RVWebRemote::overallAttemptRefillMs;
    // The rate is given per second and the bucket wants the time for one refill, so 1000 is
    // divided by it: 20 a second would make 50 ms.
    QTest::addRow("a page's messages") << RVWebRemote::commandBurst << 1000 / RVWebRemote::commandsPerSecond;
}

// A limit looked at every 0.3 ms (a flood) refills at its rate all the same: over a minute, the
// burst and one per period, not fewer.
void TestWebRemote::limitsRefill()
{
    QFETCH(int, burst);
    QFETCH(int, periodMs);
    constexpr qint64 ms = 1000 * 1000;
    // Full at time 0, with times in nanoseconds. The clock is passed in as a number, so a minute
    // is played through without waiting.
    RVTokenBucket bucket(burst, periodMs * ms, 0);
    int taken = 0;
    // The steps are shorter than a millisecond on purpose: a bucket that rounded the time since
    // the last look would lose a part at every step and refill too slowly. The last look falls
    // exactly on 60 s, after 200,000 steps.
    for (qint64 now = 0; now <= 60'000 * ms; now += 300'000) {
        if (bucket.take(now))
            ++taken;
    }
    // The burst is gone at the start, and from then on a token is taken as soon as it is due. With
    // a period of 100 ms that makes 600 tokens on top of the burst.
    QCOMPARE(taken, burst + 60'000 / periodMs);
    // The token due at exactly 60 s was taken by the last look, so the bucket is empty, and the
    // next one is at most a whole period away.
    QVERIFY(!bucket.available(60'000 * ms));
    QVERIFY(bucket.waitNs(60'000 * ms) > 0 && bucket.waitNs(60'000 * ms) <= periodMs * ms);
}

// Control › Remote page…: the switch, the addresses, the code and its QR code, a new code.
void TestWebRemote::dialogFromControlMenu()
{
    // Pairing looks at the code only while the limit has a try left, which earlier tests may have
    // used up.
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto page = pairedPage();
    QVERIFY(page);
    // What the handler sees is collected here and checked after the dialog has closed, because a
    // failed QVERIFY inside the lambda would leave only the lambda. The last two flags start as
    // true, so they fail unless the handler really sets them.
    struct Seen
    {
        bool checked = false;
        QStringList addresses;
        QString code;
        QSize qr;
        QImage qrImage;
        QString qrUrl;
        QString newCode;
        bool pageClosed = false;
        bool listeningAfterOff = true;
        bool qrAfterOff = true;
    } seen;
    // Set up before the menu action is triggered, since the dialog takes over control until it is
    // closed; the handler works on it from inside and ends it with reject().
    WhenShown<RVWebRemoteDialog> handle([&](RVWebRemoteDialog *dialog) {
        Ui::RVWebRemoteDialog *ui = dialog->form();
        seen.checked = ui->enableBox->isChecked();
        for (int i = 0; i < ui->addressBox->count(); ++i)
            seen.addresses << ui->addressBox->itemText(i);
        seen.code = ui->codeLabel->text();
        // The last entry is the loopback address, which every machine has, so the QR code read
        // below can be compared with a known address.
        ui->addressBox->setCurrentIndex(ui->addressBox->count() - 1);
        seen.qr = ui->qrLabel->pixmap().size();
        seen.qrImage = ui->qrLabel->pixmap().toImage();
        // Taken before the new code is made, as the image above still shows the old one.
        seen.qrUrl = m_remote->pairingUrl(QHostAddress(QHostAddress::LocalHost));
        ui->newCodeButton->click();
        seen.newCode = ui->codeLabel->text();
        // The paired page must be closed by the new code alone, while the server is still on; the
        // switch is clicked only after this.
        seen.pageClosed = QTest::qWaitFor([&] { return page->closed; }, 5000);
        ui->enableBox->click();
        seen.listeningAfterOff = m_remote->isListening();
        seen.qrAfterOff = !ui->qrLabel->pixmap().isNull();
        dialog->reject();
    });
    // Code and port are kept from before, because the dialog replaces the one and ends the
    // listening on the other.
    const QString before = m_remote->pairingCode();
    const quint16 port = m_remote->serverPort();
    m_window->form()->actionRemotePage->trigger();
    QVERIFY(handle.seen());

    QVERIFY(seen.checked);
    QVERIFY2(seen.addresses.contains(QStringLiteral("http://127.0.0.1:%1/").arg(port)),
             qPrintable(seen.addresses.join(u' ')));
    QCOMPARE(seen.addresses.last(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    // The addresses are meant to be read or typed by people; the code goes with the QR code and
    // its own label.
    for (const QString &address : std::as_const(seen.addresses))
        QVERIFY2(!address.contains(before), "the address list shows the code");
    // Shown in two groups of four: 12345678 appears as "1234 5678".
    QCOMPARE(seen.code, before.left(4) + u' ' + before.mid(4));
    // Version 3 or more at 6 pixels a module with the quiet zone: a whole address fits.
    QVERIFY(seen.qr.width() >= (29 + 8) * 6);
    QCOMPARE(seen.qr.width(), seen.qr.height());
    // What a phone's camera reads from it: the whole address with the code.
    const QString qrFile = m_dir.filePath(QStringLiteral("qr.png"));
    QVERIFY(seen.qrImage.save(qrFile));
    QProcess reader;
    // An independent reader decodes the saved image, so the test does not rest on the program's
    // own idea of a QR code. It has to be installed on the test machine, or the next check fails.
    reader.start(QStringLiteral("zbarimg"), { QStringLiteral("--quiet"), QStringLiteral("--raw"), qrFile });
    QVERIFY2(reader.waitForFinished(30000), "zbarimg (Debian zbar-tools) did not run");
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), seen.qrUrl);
    // The code stands behind the #, a part of an address that browsers do not send to the server.
    QVERIFY(seen.qrUrl.startsWith(QStringLiteral("http://127.0.0.1:%1/#code=%2").arg(port).arg(before)));
    const QString now = m_remote->pairingCode();
    QVERIFY(now != before);
    QCOMPARE(seen.newCode, now.left(4) + u' ' + now.mid(4));
    QVERIFY(seen.pageClosed);
    QVERIFY(!seen.listeningAfterOff);
    QVERIFY(!seen.qrAfterOff);
    QVERIFY(!m_remote->isEnabled());
}

void TestWebRemote::settingsKeptApart()
{
    const QString path = RVWebRemoteSettings::filePath();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The code is kept as plain text in this file, which is why the file's permissions are checked
    // next and why the style settings must not hold it.
    QVERIFY(text.contains(m_remote->pairingCode().toLatin1()));
    // The mask picks out reading and writing by group and others, and none of these bits may be
    // set.
    QCOMPARE(file.permissions()
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                    | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QFile config(StyleConfig::instance()->configPath);
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(!config.readAll().contains(m_remote->pairingCode().toLatin1()));

    // A new start finds the page on, with the same code, and closes a file opened to others.
    QVERIFY(QFile::setPermissions(path, file.permissions() | QFileDevice::ReadOther));
    RVWebRemote restarted(m_window.get(), m_window->showCore());
    restarted.setPort(0);
    // Reads the same file that the shared server saved, so the switch and the code must come back
    // as they were.
    restarted.restore();
    QVERIFY(restarted.isEnabled());
    QVERIFY(restarted.isListening());
    QCOMPARE(restarted.pairingCode(), m_remote->pairingCode());
    QCOMPARE(QFile::permissions(path) & QFileDevice::ReadOther, QFileDevice::Permissions());
}

void TestWebRemote::turningOffClosesEveryClient()
{
    QTest::qWait(RVWebRemote::failedAttemptRefillMs);
    auto first = pairedPage();
    auto second = pairedPage();
    QVERIFY(first && second);
    // A connection that has not paired, so that the close is seen to cover both kinds: two paired
    // and this one make three clients.
    auto unpaired = openPage();
    QVERIFY(unpaired->waitConnected());
    QTRY_COMPARE(m_remote->clientCount(), 3);
    // Kept because the server no longer listens once it is off, and the late connection needs the
    // port it had.
    const quint16 port = m_remote->serverPort();

    m_remote->setEnabled(false);
    QVERIFY(!m_remote->isListening());
    QTRY_VERIFY_WITH_TIMEOUT(first->closed && second->closed && unpaired->closed, 5000);
    QCOMPARE(m_remote->clientCount(), 0);
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // Either outcome shows that nobody is served: the connection is refused, or it comes about and
    // is closed straight away.
    QVERIFY(!late.waitForConnected(2000)
            || QTest::qWaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }, 2000));
    // Turning the page off is saved at once, so the next start does not bring it back.
    QCOMPARE(RVWebRemoteSettings::load().enabled, false);
}

// The test class is declared in a source file and not in a header, so the moc output has to be
// included behind it; without that the Q_OBJECT parts would be missing when linking.
QTEST_MAIN(TestWebRemote)
#include "tst_webremote.moc"
