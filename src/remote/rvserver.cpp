#include "rvserver.h"

#include "rvmessage.h"
#include "rvremotetarget.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace {

// Reply bytes the peer has not taken in yet: still in the socket's buffer or, where the system
// tells, sent but not yet acknowledged.
qint64 unsentBytes(QTcpSocket *socket)
{
    qint64 unsent = socket->bytesToWrite();
#ifdef Q_OS_LINUX
    int queued = 0;
    if (socket->socketDescriptor() >= 0 && ::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &queued) == 0)
        unsent += queued;
#endif
    return unsent;
}

} // namespace

// What the server keeps for one accepted connection. It is a child of its socket, so both go
// together, and never before the event loop is back (sockets are deleted later).
struct RVServer::Connection : public QObject
{
    enum class State {
        Current, ///< the newest connection: served
        Finishing, ///< a newer one arrived: the message under way is still handled
        Ignored, ///< bytes are read and dropped
    };

    explicit Connection(QTcpSocket *s)
        : QObject(s)
        , socket(s)
        , peer(s->peerAddress())
    {
        quiet.setSingleShot(true);
        // A coarse timer may end a message up to 5 % late, into a peer's next message.
        quiet.setTimerType(Qt::PreciseTimer);
        quiet.setInterval(quietPeriodMs);
    }

    QTcpSocket *socket;
    QHostAddress peer;
    RVMessage::Reader reader;
    RVMessage::HttpSniffer sniffer;
    bool sniffing = true; ///< the first bytes have not yet shown whether this is HTTP
    QTimer quiet;
    qint64 idleMs = 0; ///< since the peer last sent or took in bytes
    qint64 messageMs = -1; ///< since the first byte of the message under way; -1: none
    State state = State::Current;
    // On the server's clock (now()), for choosing which connection makes room.
    qint64 activeAt = 0; ///< when the peer last sent or took in bytes
    qint64 messageStartAt = 0; ///< when the first byte of the message under way came
    qint64 messageLastAt = 0; ///< when its latest byte came
    qint64 messageBytes = 0; ///< bytes of it so far
    qint64 replyStartAt = 0; ///< when the reply still going out was written
    qint64 replyBytes = 0; ///< bytes written since then
};

RVServer::RVServer(RVRemoteTarget *target, QObject *parent, quint16 port, const RVRemoteAccess &access)
    : QObject(parent)
    , m_target(target)
    , m_server(new QTcpServer(this))
    , m_port(port)
    , m_access(access)
{
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(acceptRetryMs);
    connect(m_server, &QTcpServer::newConnection, this, &RVServer::slot_acceptConnection);
    // QTcpServer stops accepting for good after a failed accept (EMFILE and the like), which
    // would leave the port deaf once the descriptors are free again.
    connect(m_server, &QTcpServer::acceptError, this, [this] {
        m_server->pauseAccepting();
        m_acceptRetry.start();
    });
    connect(&m_acceptRetry, &QTimer::timeout, m_server, &QTcpServer::resumeAccepting);
    m_clock.setInterval(clockTickMs);
    connect(&m_clock, &QTimer::timeout, this, &RVServer::tick);
    if (m_access.mode != RVRemoteAccess::Mode::Off)
        listenOn(port);
}

RVServer::~RVServer()
{
    // Closing the sockets below emits disconnected(); nothing of this object may answer it.
    for (QTcpSocket *socket : std::as_const(m_connections).keys())
        disconnect(socket, nullptr, this, nullptr);
    m_connections.clear();
    m_order.clear();
    delete m_server;
}

void RVServer::listenOn(quint16 port)
{
    // IPv4 only, as the port has always been; a port already taken leaves the program without
    // remote control.
    if (m_server->listen(QHostAddress::AnyIPv4, port))
        m_port = m_server->serverPort();
}

void RVServer::setAccess(const RVRemoteAccess &access)
{
    m_access = access;
    if (m_access.mode == RVRemoteAccess::Mode::Off) {
        m_server->close();
    } else if (!m_server->isListening()) {
        listenOn(m_port);
    }
    const QList<Connection *> open = m_order;
    for (Connection *connection : open) {
        if (!m_access.allows(connection->peer))
            closeConnection(connection);
    }
}

bool RVServer::isListening() const
{
    return m_server->isListening();
}

quint16 RVServer::serverPort() const
{
    return m_server->serverPort();
}

void RVServer::slot_acceptConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        const QHostAddress peer = socket->peerAddress();
        if (!m_access.allows(peer)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The newest connection is the one served, so an operator can always get in: the one
        // idle longest makes room, first among those of the same address, then among all. A
        // transfer under way is never cut for it; when nothing else can go, the new one does.
        const auto fromPeer = std::count_if(m_order.cbegin(), m_order.cend(),
                                            [&](const Connection *c) { return c->peer == peer; });
        if ((fromPeer >= maxConnectionsPerPeer && !makeRoom(&peer))
            || (m_order.size() >= maxConnections && !makeRoom(nullptr))) {
            socket->abort();
            socket->deleteLater();
            continue;
        }

        if (!m_clock.isActive()) {
            if (m_sinceTick.isValid())
                m_ticked = now();
            m_sinceTick.start();
            m_clock.start();
        }
        auto *connection = new Connection(socket);
        connection->activeAt = now();
        m_connections.insert(socket, connection);
        m_order.append(connection);
        connect(socket, &QTcpSocket::readyRead, this, &RVServer::slot_readClient);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
        // A peer that is still taking in a long reply is not idle.
        connect(socket, &QTcpSocket::bytesWritten, connection, [this, connection] {
            connection->idleMs = 0;
            connection->activeAt = now();
        });
        connect(&connection->quiet, &QTimer::timeout, this, [this, connection] { messageEnded(connection); });

        // The previous client may be in the middle of an update: it may finish that one
        // message, then it is no longer served.
        if (Connection *previous = m_connections.value(m_client)) {
            if (previous->state == Connection::State::Current) {
                previous->state = Connection::State::Finishing;
                previous->quiet.start();
            }
        }
        m_client = socket;
    }
}

void RVServer::slot_readClient()
{
    if (Connection *connection = m_connections.value(qobject_cast<QTcpSocket *>(sender())))
        receive(connection);
}

void RVServer::receive(Connection *connection)
{
    // Read even when the bytes are not wanted, so that they do not pile up.
    const QByteArray bytes = connection->socket->readAll();
    if (bytes.isEmpty())
        return;
    const qint64 at = now();
    connection->idleMs = 0;
    connection->activeAt = at;
    // A message begins; ignored bytes count too, so a connection that only drips is closed.
    if (connection->reader.isEmpty() && connection->messageMs < 0)
        connection->messageMs = 0;
    if (connection->state == Connection::State::Ignored)
        return;

    // A web page can make the operator's browser send almost anything after its request line
    // (NULs, pauses, a second request): the whole connection is ignored from its first bytes.
    if (connection->sniffing) {
        switch (connection->sniffer.feed(bytes)) {
        case RVMessage::HttpSniffer::Verdict::Http:
            connection->state = Connection::State::Ignored;
            connection->quiet.stop();
            connection->reader.finish();
            return;
        case RVMessage::HttpSniffer::Verdict::NotHttp:
            connection->sniffing = false;
            break;
        case RVMessage::HttpSniffer::Verdict::Undecided:
            break;
        }
    }

    connection->quiet.start();
    if (connection->reader.isEmpty()) {
        connection->messageStartAt = at;
        connection->messageBytes = 0;
    }
    connection->messageLastAt = at;
    connection->messageBytes += bytes.size();
    switch (connection->reader.append(bytes)) {
    case RVMessage::Reader::Status::Pending:
        break;
    case RVMessage::Reader::Status::Overflow:
        closeConnection(connection);
        break;
    case RVMessage::Reader::Status::Complete:
        connection->messageMs = -1;
        handle(connection, connection->reader.takeMessage());
        if (connection->state == Connection::State::Finishing) {
            connection->state = Connection::State::Ignored;
            connection->quiet.stop();
        }
        break;
    }
}

void RVServer::messageEnded(Connection *connection)
{
    const QByteArray bytes = connection->reader.finish();
    if (connection->state == Connection::State::Ignored)
        return;
    connection->messageMs = -1;
    if (connection->state == Connection::State::Finishing)
        connection->state = Connection::State::Ignored;
    if (!bytes.isEmpty())
        handle(connection, bytes);
}

void RVServer::handle(Connection *connection, const QByteArray &bytes)
{
    const RVMessage::Message message = RVMessage::parse(bytes);
    if (message.kind == RVMessage::Kind::Ignored || !m_target)
        return;
    // A message of this protocol came first: no request line can follow any more.
    connection->sniffing = false;

    if (message.kind == RVMessage::Kind::Fetch) {
        const QByteArray reply = RVMessage::fetchReply(m_target->configText(), m_target->scriptText());
        QTcpSocket *socket = connection->socket;
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // A peer that asks again and again without reading would make the replies pile up here.
        if (socket->bytesToWrite() > RVMessage::maxMessageBytes) {
            closeConnection(connection);
            return;
        }
        if (unsentBytes(socket) == 0) {
            connection->replyStartAt = now();
            connection->replyBytes = 0;
        }
        connection->replyBytes += reply.size();
        socket->write(reply);
    } else {
        m_target->replaceConfigAndScript(message.settingsText, message.scriptText,
                                         connection->peer.toString());
    }
}

void RVServer::tick()
{
    // Time in which the program itself was too busy to read (a long script being laid out)
    // does not count against the peers: at most two ticks pass between two looks.
    const qint64 step = std::min<qint64>(m_sinceTick.restart(), 2 * clockTickMs);
    m_ticked += step;
    const QList<Connection *> open = m_order;
    for (Connection *connection : open) {
        connection->idleMs += step;
        if (connection->messageMs >= 0)
            connection->messageMs += step;
        if (connection->idleMs >= idleTimeoutMs || connection->messageMs >= messageTimeoutMs)
            closeConnection(connection);
    }
    if (m_order.isEmpty())
        m_clock.stop();
}

qint64 RVServer::now() const
{
    // The same allowance as the timeouts: time in which the program was too busy to send or
    // read does not make a peer's transfer look slow.
    return m_ticked + std::min<qint64>(m_sinceTick.elapsed(), 2 * clockTickMs);
}

bool RVServer::inTransfer(const Connection *connection, qint64 at) const
{
    // A transfer holds its place only while it moves at a real pace, so that peers that drip
    // bytes or stop reading cannot keep every place taken.
    auto moving = [](qint64 bytes, qint64 spanMs) {
        return bytes * 1000 >= minTransferBytesPerSecond * (spanMs - transferGraceMs);
    };
    const qint64 unsent = unsentBytes(connection->socket);
    if (unsent > 0 && moving(connection->replyBytes - unsent, at - connection->replyStartAt))
        return true;
    // Only a served connection's message is ever handled. Its pace counts up to its latest
    // byte: a message that has fallen silent is complete within the quiet period.
    return connection->state != Connection::State::Ignored && !connection->reader.isEmpty()
        && moving(connection->messageBytes, connection->messageLastAt - connection->messageStartAt);
}

// Closes the connection idle longest (of that address only, when `peer` is given) that is not
// in the middle of a transfer; false when there is none.
bool RVServer::makeRoom(const QHostAddress *peer)
{
    const qint64 at = now();
    Connection *idlest = nullptr;
    // Oldest first: of two idle for as long, the older goes.
    for (Connection *open : std::as_const(m_order)) {
        if ((peer && open->peer != *peer) || inTransfer(open, at))
            continue;
        if (!idlest || open->activeAt < idlest->activeAt)
            idlest = open;
    }
    if (!idlest)
        return false;
    closeConnection(idlest);
    return true;
}

void RVServer::closeConnection(Connection *connection)
{
    connection->state = Connection::State::Ignored;
    connection->quiet.stop();
    QTcpSocket *socket = connection->socket;
    socket->abort();
    // abort() normally reports the disconnection at once; this covers a socket that did not.
    if (m_connections.contains(socket))
        dropConnection(socket);
}

void RVServer::dropConnection(QTcpSocket *socket)
{
    Connection *connection = m_connections.take(socket);
    if (m_client == socket)
        m_client = nullptr;
    if (!connection)
        return;
    m_order.removeOne(connection);
    // A peer that sends an update and closes at once has ended its message by closing.
    if (connection->state != Connection::State::Ignored) {
        receive(connection);
        messageEnded(connection);
    }
    connection->state = Connection::State::Ignored;
    connection->quiet.stop();
    socket->deleteLater();
}
