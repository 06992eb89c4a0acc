#include "rvwebremote.h"

#include "rvshow.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <cmath>

// The page's files are compiled into the core library, whose resource initialiser a linker
// would otherwise drop.
static void initWebResources()
{
    Q_INIT_RESOURCE(webremote);
}

// How long guessing the code takes at the most. A wrong code costs one try of its address
// (5 at once, then one every 2 s) and one of the overall limit (20 at once, then one every 2 s,
// for every address together): 1,800 an hour. Besides that, each of at most 256 addresses that
// has made no wrong try for an hour may try once while the overall limit holds, so that a phone
// arriving during an attack gets in: at most 256 more an hour. 10^8 codes at 2,056 an hour take
// 48,600 hours, five and a half years; the right one is found after half of that, 2.8 years, on
// average. Tokens are 128 random bits and are not guessed in any time.

RVTokenBucket::RVTokenBucket(int burst, qint64 periodNs, qint64 nowNs)
    : m_capacity(burst * periodNs)
    , m_period(periodNs)
    , m_credit(burst * periodNs)
    , m_last(nowNs)
{
}

void RVTokenBucket::refill(qint64 nowNs)
{
    if (nowNs > m_last)
        m_credit = std::min(m_capacity, m_credit + (nowNs - m_last));
    m_last = std::max(m_last, nowNs);
}

bool RVTokenBucket::available(qint64 nowNs)
{
    refill(nowNs);
    return m_credit >= m_period;
}

bool RVTokenBucket::take(qint64 nowNs)
{
    if (!available(nowNs))
        return false;
    m_credit -= m_period;
    return true;
}

qint64 RVTokenBucket::waitNs(qint64 nowNs)
{
    refill(nowNs);
    return std::max<qint64>(0, m_period - m_credit);
}

namespace {

constexpr qint64 nsPerMs = 1000 * 1000;

// The show's commands that the page has buttons for, in the page's order; on the wire each
// goes by its name in the show's table.
constexpr RVCommand pageCommands[] = {
    RVCommand::PlayPause, RVCommand::Stop,          RVCommand::Faster,          RVCommand::Slower,
    RVCommand::Reverse,   RVCommand::PageUp,        RVCommand::PageDown,        RVCommand::Home,
    RVCommand::End,       RVCommand::BothLeadLines, RVCommand::PreviousSpeaker, RVCommand::NextSpeaker,
};

bool isPageCommand(RVCommand command)
{
    return std::find(std::begin(pageCommands), std::end(pageCommands), command) != std::end(pageCommands);
}

// Where the socket's page upgrades.
const QByteArray socketPath = QByteArrayLiteral("/socket");

// WebSocket opcodes.
enum Opcode : int {
    OpContinuation = 0x0,
    OpText = 0x1,
    OpBinary = 0x2,
    OpClose = 0x8,
    OpPing = 0x9,
    OpPong = 0xA,
};

// RFC 6455 close codes.
constexpr int closeNormal = 1000;
constexpr int closeGoingAway = 1001;
constexpr int closeProtocolError = 1002;
constexpr int closeInvalidData = 1007;
constexpr int closeTooBig = 1009;

// Compares every character, so that the time taken tells nothing about how much was right.
bool sameCode(const QString &typed, const QString &code)
{
    if (code.isEmpty())
        return false;
    char16_t difference = typed.size() == code.size() ? 0 : 1;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const char16_t t = i < typed.size() ? typed.at(i).unicode() : 0;
        difference |= char16_t(t ^ code.at(i).unicode());
    }
    return difference == 0;
}

QByteArray tokenHash(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

bool hasToken(const QByteArray &list, const QByteArray &token)
{
    const QList<QByteArray> parts = list.split(',');
    return std::any_of(parts.begin(), parts.end(),
                       [&](const QByteArray &part) { return part.trimmed().toLower() == token; });
}

struct PageFile
{
    const char *path;
    const char *file;
    const char *type;
};

constexpr PageFile pageFiles[] = {
    { "/", "index.html", "text/html; charset=utf-8" },
    { "/remote.js", "remote.js", "text/javascript; charset=utf-8" },
    { "/remote.css", "remote.css", "text/css; charset=utf-8" },
    { "/icon.svg", "icon.svg", "image/svg+xml" },
};

// The page runs only its own files and talks only to this server; no other site may frame it.
const QByteArray pageHeaders = QByteArrayLiteral(
    "Content-Security-Policy: default-src 'self'; connect-src 'self'; img-src 'self' data:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cache-Control: no-cache\r\n");

} // namespace

struct RVWebRemote::RequestHead
{
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> fields; ///< names in lower case

    QByteArray field(const QByteArray &name) const
    {
        for (const auto &field : fields) {
            if (field.first == name)
                return field.second;
        }
        return QByteArray();
    }
    int count(const QByteArray &name) const
    {
        return int(
            std::count_if(fields.begin(), fields.end(), [&](const auto &f) { return f.first == name; }));
    }

    bool parse(const QByteArray &head)
    {
        const QList<QByteArray> lines = head.split('\n');
        if (lines.isEmpty())
            return false;
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() != 3 || !request.at(2).startsWith("HTTP/"))
            return false;
        method = request.at(0);
        target = request.at(1);
        version = request.at(2);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return false;
            fields.append({ line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed() });
        }
        return true;
    }
};

// What the remote keeps for one accepted connection: a page load (HTTP) until it upgrades,
// then a page (WebSocket). A child of its socket, so both go together.
struct RVWebRemote::Connection : public QObject
{
    Connection(QTcpSocket *s, RVWebRemote *r)
        : QObject(s)
        , socket(s)
        , remote(r)
        , peer(s->peerAddress())
        , quietSinceMs(r->nowMs())
        , messages(commandBurst, 1000 * nsPerMs / commandsPerSecond, r->nowNs())
    {
        deadline.setSingleShot(true);
    }
    ~Connection() override
    {
        if (remote)
            remote->forget(this);
    }

    bool isPage() const { return page && !closing; }
    bool isPairedPage() const { return isPage() && paired; }

    QTcpSocket *socket;
    RVWebRemote *remote; ///< null once the remote let go of it
    QHostAddress peer;
    /// Since the last request or reply (page loads) or since it opened (pages): the longest
    /// quiet makes room first.
    qint64 quietSinceMs;
    /// The head of a page load, a page's pairing, a close's answer must come before it fires.
    QTimer deadline;
    qint64 httpBytes = 0;
    bool page = false;
    bool closing = false; ///< a close was sent or the connection failed: only a close is awaited
    bool failed = false; ///< nothing more is read from it

    // As a page:
    bool paired = false;
    QByteArray in; ///< bytes not yet read as frames
    QByteArray message; ///< the data frames of a message under way
    bool inMessage = false;
    bool messageIsText = false;
    RVTokenBucket messages;
    qint64 lastNoticeNs = -1;
    QElapsedTimer sincePong;
    RVRemoteState sent;
    bool hasSent = false;
    qint64 sentAtNs = 0;
};

RVWebRemote::RVWebRemote(RVRemoteControls *controls, RVShow *show, QObject *parent,
                         const RVRemoteAccess &access)
    : QObject(parent)
    , m_controls(controls)
    , m_access(access)
    , m_overallAttempts(overallAttemptBurst, overallAttemptRefillMs * nsPerMs, 0)
{
    initWebResources();
    m_clock.start();
    m_heldBack = new QTimer(this);
    m_heldBack->setObjectName(QStringLiteral("rolvane-state"));
    m_heldBack->setSingleShot(true);
    // A coarse timer may fire early, and would then only be armed again.
    m_heldBack->setTimerType(Qt::PreciseTimer);
    connect(m_heldBack, &QTimer::timeout, this, &RVWebRemote::flushState);
    m_heartbeat = new QTimer(this);
    m_heartbeat->setObjectName(QStringLiteral("rolvane-heartbeat"));
    m_heartbeat->setInterval(heartbeatMs);
    connect(m_heartbeat, &QTimer::timeout, this, &RVWebRemote::heartbeat);
    // Every input, the motion and the show's own steps change the show through it, and it
    // announces each change: that is all the pages need to hear.
    if (show)
        connect(show, &RVShow::sig_changed, this, &RVWebRemote::showChanged);

    m_listener = new QTcpServer(this);
    connect(m_listener, &QTcpServer::newConnection, this, &RVWebRemote::acceptConnections);
    // QTcpServer stops accepting for good after a failed accept (no file descriptors left),
    // which would leave the page unreachable once they are free again.
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(250);
    connect(m_listener, &QTcpServer::acceptError, this, [this] {
        m_listener->pauseAccepting();
        m_acceptRetry.start();
    });
    connect(&m_acceptRetry, &QTimer::timeout, m_listener, &QTcpServer::resumeAccepting);
}

RVWebRemote::~RVWebRemote()
{
    const QList<Connection *> open = m_connections;
    m_connections.clear();
    for (Connection *connection : open) {
        connection->remote = nullptr;
        QObject::disconnect(connection->socket, nullptr, connection, nullptr);
        connection->socket->abort();
    }
}

void RVWebRemote::setAccess(const RVRemoteAccess &access)
{
    m_access = access;
    const QList<Connection *> open = m_connections;
    for (Connection *connection : open) {
        if (!m_access.allows(connection->peer))
            dropConnection(connection);
    }
}

void RVWebRemote::restore()
{
    m_settings = RVWebRemoteSettings::load();
    // A code missing from the file or edited into something guessable is not taken; a page
    // left on gets a fresh one, so that it never listens without a code that pairs.
    if (m_settings.enabled && m_settings.pairingCode.isEmpty()) {
        m_settings.pairingCode = RVWebRemoteSettings::makeCode();
        m_settings.save();
    }
    if (m_settings.enabled)
        start();
    emit statusChanged();
}

void RVWebRemote::setEnabled(bool on)
{
    if (on && m_settings.pairingCode.isEmpty())
        m_settings.pairingCode = RVWebRemoteSettings::makeCode();
    m_settings.enabled = on;
    m_settings.save();
    if (on)
        start();
    else
        stop();
    emit statusChanged();
}

bool RVWebRemote::start()
{
    if (m_listener->isListening())
        return true;
    // IPv4, as the phone reaches the machine by the addresses the dialog shows.
    return m_listener->listen(QHostAddress::AnyIPv4, m_port);
}

void RVWebRemote::stop()
{
    m_listener->close();
    const QList<Connection *> open = m_connections;
    for (Connection *connection : open) {
        if (connection->isPage())
            closePage(connection, closeGoingAway, QStringLiteral("The remote page was turned off."));
        else if (!connection->page)
            dropConnection(connection);
    }
    m_heldBack->stop();
    updateHeartbeat();
}

bool RVWebRemote::isListening() const
{
    return m_listener->isListening();
}

quint16 RVWebRemote::serverPort() const
{
    return m_listener->isListening() ? m_listener->serverPort() : 0;
}

void RVWebRemote::makeNewPairingCode()
{
    m_settings.pairingCode = RVWebRemoteSettings::makeCode();
    m_settings.save();
    m_tokens.clear();
    const QList<Connection *> open = m_connections;
    for (Connection *connection : open) {
        if (connection->isPairedPage())
            closePage(connection, closeCodeUnpaired, QStringLiteral("A new pairing code was made."));
    }
    emit statusChanged();
}

QList<QHostAddress> RVWebRemote::addresses() const
{
    QList<QHostAddress> result;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !result.contains(ip))
                result.append(ip);
        }
    }
    result.append(QHostAddress(QHostAddress::LocalHost));
    return result;
}

QString RVWebRemote::pairingUrl(const QHostAddress &host) const
{
    const quint16 shownPort = serverPort() ? serverPort() : m_port;
    return QStringLiteral("http://%1:%2/#code=%3")
        .arg(host.toString())
        .arg(shownPort)
        .arg(m_settings.pairingCode);
}

int RVWebRemote::clientCount() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const Connection *c) { return c->isPage(); }));
}

int RVWebRemote::pairedCount() const
{
    return int(std::count_if(m_connections.begin(), m_connections.end(),
                             [](const Connection *c) { return c->isPairedPage(); }));
}

// Connections

void RVWebRemote::acceptConnections()
{
    while (QTcpSocket *socket = m_listener->nextPendingConnection())
        incoming(socket);
}

void RVWebRemote::incoming(QTcpSocket *socket)
{
    const QHostAddress peer = socket->peerAddress();
    // The same rule as port 2404's; anyone else is cut off before a byte is read.
    if (!m_access.allows(peer) || !m_listener->isListening()) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // No address, and no crowd of addresses, can hold every connection: the quietest of those
    // that have not paired makes room, and a paired page never does.
    int fromPeer = 0;
    for (const Connection *open : std::as_const(m_connections)) {
        if (!open->isPairedPage() && open->peer == peer)
            ++fromPeer;
    }
    if (fromPeer >= maxUnpairedPerAddress)
        dropConnection(quietest(&peer, false));
    if (m_connections.size() >= maxConnections) {
        Connection *room = quietest(nullptr, false);
        if (!room) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        dropConnection(room);
    }

    auto *connection = new Connection(socket, this);
    m_connections.append(connection);
    socket->setReadBufferSize(readChunkBytes);
    connect(socket, &QTcpSocket::disconnected, connection, [this, connection] {
        forget(connection);
        connection->socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, connection, [this, connection] { readable(connection); });
    // A page load that is still taking in a reply is not idle, and its next request may be
    // waiting for the reply to go out.
    connect(socket, &QTcpSocket::bytesWritten, connection, [this, connection] {
        if (!connection->page && !connection->closing) {
            connection->quietSinceMs = nowMs();
            connection->deadline.start(idleHttpMs);
            if (connection->socket->bytesAvailable() > 0)
                readHttp(connection);
        }
    });
    connect(&connection->deadline, &QTimer::timeout, connection,
            [this, connection] { deadlinePassed(connection); });
    connection->deadline.start(idleHttpMs);
    if (socket->bytesAvailable() > 0)
        readable(connection);
}

RVWebRemote::Connection *RVWebRemote::quietest(const QHostAddress *peer, bool pagesOnly) const
{
    Connection *found = nullptr;
    for (Connection *open : m_connections) {
        if (open->isPairedPage() || (peer && open->peer != *peer) || (pagesOnly && !open->isPage()))
            continue;
        // Those already on their way out go first.
        const qint64 since = open->closing ? -1 : open->quietSinceMs;
        if (!found || since < (found->closing ? -1 : found->quietSinceMs))
            found = open;
    }
    return found;
}

void RVWebRemote::dropConnection(Connection *connection)
{
    if (!connection)
        return;
    QTcpSocket *socket = connection->socket;
    // Nothing more it sent is acted on, also not the rest of what is being read now.
    connection->closing = true;
    connection->failed = true;
    forget(connection);
    socket->abort();
    socket->deleteLater();
}

void RVWebRemote::forget(Connection *connection)
{
    if (connection->remote != this)
        return;
    connection->remote = nullptr;
    connection->deadline.stop();
    m_connections.removeOne(connection);
    if (connection->page) {
        updateHeartbeat();
        emit statusChanged();
    }
}

void RVWebRemote::deadlinePassed(Connection *connection)
{
    if (connection->isPage() && !connection->paired) {
        // A socket that never pairs would hold a place that a phone needs.
        closePage(connection, closeCodeNotPaired, QStringLiteral("Not paired in time."));
        return;
    }
    // A page load that idles, or a peer that does not answer a close.
    dropConnection(connection);
}

void RVWebRemote::readable(Connection *connection)
{
    if (connection->failed) {
        connection->socket->readAll();
        return;
    }
    if (connection->page)
        readFrames(connection);
    else
        readHttp(connection);
}

// Page loads

void RVWebRemote::readHttp(Connection *connection)
{
    QTcpSocket *socket = connection->socket;
    while (!connection->page && !connection->failed && socket->state() == QAbstractSocket::ConnectedState) {
        // Requests sent one after another without reading the replies wait for them to go out,
        // so that they cannot pile up replies here.
        if (socket->bytesToWrite() > maxHttpBacklogBytes)
            return;
        const QByteArray bytes = socket->peek(maxHeadBytes + 4);
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0) {
            if (bytes.size() > maxHeadBytes)
                respond(connection, QByteArrayLiteral("431 Request Header Fields Too Large"));
            return;
        }
        // The page's requests are a few small GETs: a connection that sends more than that in
        // all is cut off.
        connection->httpBytes += end + 4;
        if (connection->httpBytes > maxHttpBytes) {
            dropConnection(connection);
            return;
        }
        socket->skip(end + 4);
        RequestHead head;
        if (!head.parse(bytes.left(end))) {
            respond(connection, QByteArrayLiteral("400 Bad Request"));
            return;
        }
        if (head.field("upgrade").toLower() == "websocket") {
            upgrade(connection, head);
            return;
        }
        serve(connection, head);
    }
}

void RVWebRemote::serve(Connection *connection, const RequestHead &head)
{
    const bool headOnly = head.method == "HEAD";
    if (head.method != "GET" && !headOnly) {
        respond(connection, QByteArrayLiteral("405 Method Not Allowed"),
                QByteArrayLiteral("Allow: GET, HEAD\r\n"));
        return;
    }
    // The page sends no bodies, and none is kept.
    const QByteArray length = head.field("content-length");
    if (head.count("transfer-encoding") > 0 || (!length.isEmpty() && length != "0")) {
        respond(connection, QByteArrayLiteral("413 Content Too Large"));
        return;
    }
    const bool close = head.version != "HTTP/1.1" || hasToken(head.field("connection"), "close");
    const QByteArray path = head.target.split('?').first();
    for (const PageFile &page : pageFiles) {
        if (path != page.path)
            continue;
        QFile file(QStringLiteral(":/web/") + QLatin1String(page.file));
        if (!file.open(QIODevice::ReadOnly))
            break;
        respond(connection, QByteArrayLiteral("200 OK"),
                QByteArrayLiteral("Content-Type: ") + page.type + "\r\n" + pageHeaders, file.readAll(), close,
                headOnly);
        return;
    }
    respond(connection, QByteArrayLiteral("404 Not Found"), QByteArray(), QByteArray(), close);
}

void RVWebRemote::respond(Connection *connection, const QByteArray &status, const QByteArray &headers,
                          const QByteArray &body, bool close, bool headOnly)
{
    QTcpSocket *socket = connection->socket;
    QByteArray reply = QByteArrayLiteral("HTTP/1.1 ") + status + "\r\n" + headers
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n"
        + (close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n");
    // A HEAD request is answered as GET would be, without the body.
    if (!headOnly)
        reply += body;
    socket->write(reply);
    if (close) {
        connection->closing = true;
        connection->failed = true;
        connection->deadline.start(closeWaitMs);
        socket->disconnectFromHost();
        return;
    }
    connection->quietSinceMs = nowMs();
    connection->deadline.start(idleHttpMs);
}

bool RVWebRemote::isOwnOrigin(const QByteArray &origin) const
{
    const QUrl url(QString::fromLatin1(origin), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.port(80) != serverPort()
        || !url.path().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QString machine = QHostInfo::localHostName().toLower();
    if (!machine.isEmpty() && (host == machine || host == machine + QStringLiteral(".local")))
        return true;
    // An address, not a name: a foreign name that resolves to this machine proves nothing.
    const QHostAddress address(host);
    if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    return address.isLoopback() || QNetworkInterface::allAddresses().contains(address);
}

void RVWebRemote::upgrade(Connection *connection, const RequestHead &head)
{
    const QByteArray path = head.target.split('?').first();
    if (head.method != "GET" || path != socketPath) {
        respond(connection, QByteArrayLiteral("404 Not Found"));
        return;
    }
    // Only our own page may open the socket: a page of any other site that the operator's
    // browser shows could otherwise drive the prompter.
    if (head.count("origin") != 1 || !isOwnOrigin(head.field("origin"))) {
        respond(connection, QByteArrayLiteral("403 Forbidden"));
        return;
    }
    if (head.field("sec-websocket-version") != "13") {
        respond(connection, QByteArrayLiteral("426 Upgrade Required"),
                QByteArrayLiteral("Sec-WebSocket-Version: 13\r\n"));
        return;
    }
    const QByteArray key = head.field("sec-websocket-key");
    if (head.count("sec-websocket-key") != 1 || QByteArray::fromBase64(key).size() != 16
        || !hasToken(head.field("connection"), "upgrade")) {
        respond(connection, QByteArrayLiteral("400 Bad Request"));
        return;
    }
    if (clientCount() >= maxClients) {
        Connection *room = quietest(nullptr, true);
        if (!room) {
            respond(connection, QByteArrayLiteral("503 Service Unavailable"));
            return;
        }
        dropConnection(room);
    }

    const QByteArray accept
        = QCryptographicHash::hash(key + QByteArrayLiteral("258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
                                   QCryptographicHash::Sha1)
              .toBase64();
    connection->socket->write(QByteArrayLiteral("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                                "Connection: Upgrade\r\nSec-WebSocket-Accept: ")
                              + accept + "\r\n\r\n");
    connection->page = true;
    connection->quietSinceMs = nowMs();
    connection->sincePong.start();
    connection->deadline.start(pairTimeoutMs);
    send(connection,
         QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                       { QStringLiteral("state"), QStringLiteral("required") } });
    updateHeartbeat();
    emit statusChanged();
    if (connection->socket->bytesAvailable() > 0)
        readFrames(connection);
}

// Frames

void RVWebRemote::readFrames(Connection *connection)
{
    connection->in += connection->socket->readAll();
    const QByteArray &in = connection->in;
    qsizetype at = 0;
    while (!connection->failed) {
        const qsizetype left = in.size() - at;
        if (left < 2)
            break;
        const auto byte = [&](qsizetype i) { return quint8(in.at(at + i)); };
        const bool final = byte(0) & 0x80;
        const int reserved = byte(0) & 0x70;
        const int opcode = byte(0) & 0x0F;
        const bool masked = byte(1) & 0x80;
        quint64 length = byte(1) & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (left < 4)
                break;
            length = quint64(byte(2)) << 8 | byte(3);
            header = 4;
            if (length < 126) {
                failPage(connection, closeProtocolError, QStringLiteral("Length not in its shortest form."));
                return;
            }
        } else if (length == 127) {
            if (left < 10)
                break;
            length = 0;
            for (int i = 2; i < 10; ++i)
                length = length << 8 | byte(i);
            header = 10;
            if (length <= 0xFFFF) {
                failPage(connection, closeProtocolError, QStringLiteral("Length not in its shortest form."));
                return;
            }
        }
        // What the head says is checked before any of the payload is waited for: a frame that
        // announces a huge payload is refused at once.
        if (!masked) {
            // A server must close a connection whose client sends an unmasked frame.
            failPage(connection, closeProtocolError, QStringLiteral("Frames from a page must be masked."));
            return;
        }
        const bool control = opcode & 0x08;
        const bool known = opcode == OpContinuation || opcode == OpText || opcode == OpBinary
            || opcode == OpClose || opcode == OpPing || opcode == OpPong;
        if (reserved || !known || (control && (!final || length > 125))) {
            failPage(connection, closeProtocolError, QStringLiteral("Frame not allowed."));
            return;
        }
        if (length > quint64(maxMessageBytes)) {
            failPage(connection, closeTooBig, QStringLiteral("Message too big."));
            return;
        }
        if (quint64(left) < quint64(header) + 4 + length)
            break;
        const char *mask = in.constData() + at + header;
        QByteArray payload = in.mid(at + header + 4, qsizetype(length));
        for (qsizetype i = 0; i < payload.size(); ++i)
            payload[i] = char(payload.at(i) ^ mask[i % 4]);
        at += header + 4 + qsizetype(length);
        frameReceived(connection, final, opcode, payload);
    }
    if (connection->failed)
        connection->in.clear();
    else
        connection->in.remove(0, at);
}

void RVWebRemote::frameReceived(Connection *connection, bool final, int opcode, const QByteArray &payload)
{
    switch (opcode) {
    case OpClose: {
        if (payload.size() == 1) {
            failPage(connection, closeProtocolError, QStringLiteral("Close frame too short."));
            return;
        }
        if (!connection->closing) {
            // Answered with the same code, then the connection ends.
            writeFrame(connection, OpClose, payload.left(2));
            connection->closing = true;
        }
        connection->failed = true;
        connection->deadline.start(closeWaitMs);
        connection->socket->disconnectFromHost();
        emit statusChanged();
        return;
    }
    case OpPing:
        writeFrame(connection, OpPong, payload);
        return;
    case OpPong:
        connection->sincePong.restart();
        return;
    case OpContinuation:
        if (!connection->inMessage) {
            failPage(connection, closeProtocolError, QStringLiteral("Nothing to continue."));
            return;
        }
        break;
    default: // text or binary
        if (connection->inMessage) {
            failPage(connection, closeProtocolError, QStringLiteral("A message is under way."));
            return;
        }
        connection->inMessage = true;
        connection->messageIsText = opcode == OpText;
        connection->message.clear();
        break;
    }
    connection->message += payload;
    if (connection->message.size() > maxMessageBytes) {
        failPage(connection, closeTooBig, QStringLiteral("Message too big."));
        return;
    }
    if (final) {
        connection->inMessage = false;
        messageReceived(connection);
    }
}

void RVWebRemote::messageReceived(Connection *connection)
{
    const QByteArray message = std::exchange(connection->message, QByteArray());
    if (connection->messageIsText && !QByteArrayView(message).isValidUtf8()) {
        failPage(connection, closeInvalidData, QStringLiteral("Text is not UTF-8."));
        return;
    }
    if (connection->closing)
        return;
    // A page that sends faster than a person taps is not obeyed, and not even read: nothing it
    // sends can keep the window busy.
    const qint64 now = nowNs();
    if (!connection->messages.take(now)) {
        if (connection->lastNoticeNs < 0 || now - connection->lastNoticeNs >= limitedNoticeMs * nsPerMs) {
            connection->lastNoticeNs = now;
            const qint64 waitMs = (connection->messages.waitNs(now) + nsPerMs - 1) / nsPerMs;
            send(connection,
                 QJsonObject { { QStringLiteral("type"), QStringLiteral("limited") },
                               { QStringLiteral("retryMs"), waitMs } });
        }
        return;
    }
    // Binary messages mean nothing to the page.
    if (connection->messageIsText)
        received(connection, message);
}

void RVWebRemote::writeFrame(Connection *connection, int opcode, const QByteArray &payload)
{
    QTcpSocket *socket = connection->socket;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A page that stops reading would make its messages pile up here.
    if (socket->bytesToWrite() > maxBacklogBytes) {
        dropConnection(connection);
        return;
    }
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    frame.append(char(0x80 | opcode));
    const qsizetype size = payload.size();
    if (size < 126) {
        frame.append(char(size));
    } else if (size <= 0xFFFF) {
        frame.append(char(126));
        frame.append(char(size >> 8));
        frame.append(char(size & 0xFF));
    } else {
        frame.append(char(127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((quint64(size) >> shift) & 0xFF));
    }
    frame.append(payload);
    socket->write(frame);
    // Written at once, not after the next pass of the event loop, which may be a long repaint.
    socket->flush();
}

void RVWebRemote::closePage(Connection *connection, int code, const QString &reason)
{
    if (connection->closing)
        return;
    QByteArray payload;
    payload.append(char(code >> 8));
    payload.append(char(code & 0xFF));
    payload.append(reason.toUtf8().left(120));
    writeFrame(connection, OpClose, payload);
    connection->closing = true;
    connection->paired = false;
    // The page answers the close, and the connection ends then; one that does not is cut off.
    connection->deadline.start(closeWaitMs);
    updateHeartbeat();
    emit statusChanged();
}

void RVWebRemote::failPage(Connection *connection, int code, const QString &reason)
{
    closePage(connection, code, reason);
    connection->failed = true;
    connection->socket->disconnectFromHost();
}

// Messages

void RVWebRemote::received(Connection *connection, const QByteArray &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();

    if (type == QLatin1String("pair")) {
        if (!connection->paired)
            pair(connection, object);
        return;
    }
    if (type != QLatin1String("command"))
        return;
    if (!connection->paired) {
        send(connection,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("required") } });
        return;
    }
    RVCommand command = RVCommand::Count;
    if (!RVCommands::fromName(object.value(QStringLiteral("command")).toString(), &command)
        || !isPageCommand(command) || !m_controls->hasRemoteCommand(command))
        return;
    m_controls->runRemoteCommand(command);
    // Out now (within the pages' gap): the repaint the command asked for may take longer than
    // the message.
    flushState();
}

void RVWebRemote::pair(Connection *connection, const QJsonObject &message)
{
    // A page paired before comes back with its token: no code, and no try counted.
    const QJsonValue token = message.value(QStringLiteral("token"));
    if (token.isString()) {
        const QByteArray bytes = token.toString().toLatin1();
        if (bytes.size() <= 64 && m_tokens.contains(tokenHash(bytes))) {
            paired(connection, bytes);
            return;
        }
        send(connection,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("unknown") } });
        return;
    }
    const QJsonValue code = message.value(QStringLiteral("code"));
    if (code.isString())
        pairWithCode(connection, code.toString());
}

bool RVWebRemote::mayTry(const QHostAddress &peer, qint64 now, bool *unremembered, qint64 *waitNs)
{
    for (auto it = m_attempts.begin(); it != m_attempts.end();) {
        if (now - it->lastWrongNs > attemptMemoryMs * nsPerMs)
            it = m_attempts.erase(it);
        else
            ++it;
    }
    *unremembered = false;
    const auto it = m_attempts.find(peer);
    if (it != m_attempts.end() && !it->bucket.available(now)) {
        *waitNs = it->bucket.waitNs(now);
        return false;
    }
    if (m_overallAttempts.available(now))
        return true;
    // While many addresses guess together, one that has not guessed before still gets a try.
    if (it == m_attempts.end() && m_attempts.size() < rememberedAddresses) {
        *unremembered = true;
        return true;
    }
    *waitNs = m_overallAttempts.waitNs(now);
    return false;
}

void RVWebRemote::countWrongCode(const QHostAddress &peer, qint64 now, bool unremembered)
{
    if (!unremembered)
        m_overallAttempts.take(now);
    auto it = m_attempts.find(peer);
    if (it == m_attempts.end()) {
        // Past that many addresses, the overall limit alone holds the rest back.
        if (m_attempts.size() >= rememberedAddresses)
            return;
        it = m_attempts.insert(
            peer,
            AddressAttempts { RVTokenBucket(failedAttemptBurst, failedAttemptRefillMs * nsPerMs, now), now });
    }
    it->bucket.take(now);
    it->lastWrongNs = now;
}

void RVWebRemote::pairWithCode(Connection *connection, const QString &typed)
{
    // While the limit holds, a code is not even compared: guessing gains nothing by speed.
    const qint64 now = nowNs();
    bool unremembered = false;
    qint64 waitNs = 0;
    if (!mayTry(connection->peer, now, &unremembered, &waitNs)) {
        send(connection,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("wait") },
                           { QStringLiteral("retryMs"), qint64((waitNs + nsPerMs - 1) / nsPerMs) } });
        return;
    }
    if (!sameCode(RVWebRemoteSettings::normalizedCode(typed), m_settings.pairingCode)) {
        countWrongCode(connection->peer, now, unremembered);
        send(connection,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("wrong") } });
        return;
    }
    paired(connection, newToken());
}

QByteArray RVWebRemote::newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    if (m_tokens.size() >= maxTokens)
        m_tokens.removeFirst();
    m_tokens.append(tokenHash(token));
    return token;
}

void RVWebRemote::paired(Connection *connection, const QByteArray &token)
{
    connection->paired = true;
    connection->deadline.stop();
    QJsonArray commands;
    for (const RVCommand command : pageCommands) {
        if (m_controls->hasRemoteCommand(command))
            commands.append(RVCommands::name(command));
    }
    send(connection,
         QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                       { QStringLiteral("state"), QStringLiteral("paired") },
                       { QStringLiteral("commands"), commands },
                       { QStringLiteral("token"), QString::fromLatin1(token) } });
    sendState(connection, m_controls->remoteState());
    emit statusChanged();
}

void RVWebRemote::send(Connection *connection, const QJsonObject &message)
{
    if (connection->closing)
        return;
    writeFrame(connection, OpText, QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void RVWebRemote::sendState(Connection *connection, const RVRemoteState &state)
{
    connection->sent = state;
    connection->hasSent = true;
    connection->sentAtNs = nowNs();
    send(connection,
         QJsonObject {
             { QStringLiteral("type"), QStringLiteral("state") },
             { QStringLiteral("loaded"), state.scriptLoaded },
             { QStringLiteral("playing"), state.playing },
             { QStringLiteral("mode"), state.mode },
             { QStringLiteral("countdown"), state.countdown },
             { QStringLiteral("speed"), state.speed },
             { QStringLiteral("secondsLeft"), state.secondsLeft },
             { QStringLiteral("place"), state.place },
             { QStringLiteral("line"), state.readingLine },
             { QStringLiteral("leadLines"), state.leadLines },
         });
}

// State

void RVWebRemote::showChanged(RVShow::Source source)
{
    // A frame of motion moves only what is sent at a bounded rate (the show's own steps, such
    // as reaching the end, come from the core): a send held back already carries it.
    if (source == RVShow::Source::Motion && m_heldBack->isActive())
        return;
    stateMayHaveChanged();
}

void RVWebRemote::stateMayHaveChanged()
{
    if (m_flushPosted || pairedCount() == 0)
        return;
    // A posted call: it runs right after the event being handled now, once every screen has
    // taken up the change (the reading line is read off the main view), and before the repaint
    // that event asks for. Many announcements of one event make one look.
    m_flushPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushPosted = false;
            flushState();
        },
        Qt::QueuedConnection);
}

void RVWebRemote::flushState()
{
    if (pairedCount() == 0) {
        m_heldBack->stop();
        return;
    }
    const RVRemoteState now = m_controls->remoteState();
    const qint64 at = nowNs();
    qint64 nextNs = -1;
    for (Connection *connection : std::as_const(m_connections)) {
        if (!connection->isPairedPage() || (connection->hasSent && connection->sent == now))
            continue;
        const RVRemoteState &sent = connection->sent;
        // What the operator switched goes out at once, what moves while scrolling at a bounded
        // rate; and to no page more than one message a frame, however fast things change.
        const bool switched = !connection->hasSent || now.playing != sent.playing || now.mode != sent.mode
            || now.countdown != sent.countdown || now.speed != sent.speed
            || now.scriptLoaded != sent.scriptLoaded || now.leadLines != sent.leadLines;
        const qint64 gapNs = (switched ? stateGapMs : stateIntervalMs) * nsPerMs;
        const qint64 since = at - connection->sentAtNs;
        if (connection->hasSent && since < gapNs) {
            const qint64 wait = gapNs - since;
            nextNs = nextNs < 0 ? wait : std::min(nextNs, wait);
            continue;
        }
        sendState(connection, now);
    }
    if (nextNs < 0) {
        m_heldBack->stop();
        return;
    }
    // Held back: one send when the gap is over carries whatever is newest then.
    const int waitMs = int((nextNs + nsPerMs - 1) / nsPerMs);
    if (!m_heldBack->isActive() || m_heldBack->remainingTime() > waitMs)
        m_heldBack->start(waitMs);
}

void RVWebRemote::heartbeat()
{
    const QList<Connection *> open = m_connections;
    for (Connection *connection : open) {
        if (!connection->isPage())
            continue;
        // A phone that left the network never closes its connection.
        if (connection->sincePong.elapsed() > pongTimeoutMs) {
            dropConnection(connection);
            continue;
        }
        writeFrame(connection, OpPing, QByteArray());
        send(connection, QJsonObject { { QStringLiteral("type"), QStringLiteral("heartbeat") } });
    }
}

void RVWebRemote::updateHeartbeat()
{
    if (clientCount() == 0)
        m_heartbeat->stop();
    else if (!m_heartbeat->isActive())
        m_heartbeat->start();
}
