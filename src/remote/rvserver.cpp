#include "rvserver.h"

#include "rvmessage.h"
#include "rvremotetarget.h"

#include <QTcpServer>
#include <QTcpSocket>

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
    {
        quiet.setSingleShot(true);
        // A coarse timer may end a message up to 5 % late, into a peer's next message.
        quiet.setTimerType(Qt::PreciseTimer);
        quiet.setInterval(quietPeriodMs);
    }

    QTcpSocket *socket;
    RVMessage::Reader reader;
    QTimer quiet;
    State state = State::Current;
};

RVServer::RVServer(RVRemoteTarget *target, QObject *parent, quint16 port)
    : QObject(parent)
    , m_target(target)
    , m_server(new QTcpServer(this))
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
    listenOn(port);
}

RVServer::~RVServer()
{
    // Closing the sockets below emits disconnected(); nothing of this object may answer it.
    for (QTcpSocket *socket : std::as_const(m_connections).keys())
        disconnect(socket, nullptr, this, nullptr);
    m_connections.clear();
    delete m_server;
}

void RVServer::listenOn(quint16 port)
{
    // IPv4 only, as the port has always been; a port already taken leaves the program without
    // remote control.
    m_server->listen(QHostAddress::AnyIPv4, port);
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
        if (m_connections.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new Connection(socket);
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, &RVServer::slot_readClient);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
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
    if (bytes.isEmpty() || connection->state == Connection::State::Ignored)
        return;
    connection->quiet.start();
    switch (connection->reader.append(bytes)) {
    case RVMessage::Reader::Status::Pending:
        break;
    case RVMessage::Reader::Status::Overflow:
        connection->state = Connection::State::Ignored;
        connection->quiet.stop();
        connection->socket->abort();
        break;
    case RVMessage::Reader::Status::Complete:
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

    if (message.kind == RVMessage::Kind::Fetch) {
        const QByteArray reply = RVMessage::fetchReply(m_target->configText(), m_target->scriptText());
        QTcpSocket *socket = connection->socket;
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // A peer that asks again and again without reading would make the replies pile up here.
        if (socket->bytesToWrite() > RVMessage::maxMessageBytes) {
            connection->state = Connection::State::Ignored;
            socket->abort();
            return;
        }
        socket->write(reply);
        return;
    }

    m_target->replaceConfigAndScript(message.settingsText, message.scriptText,
                                     connection->socket->peerAddress().toString());
}

void RVServer::dropConnection(QTcpSocket *socket)
{
    Connection *connection = m_connections.take(socket);
    if (m_client == socket)
        m_client = nullptr;
    if (!connection)
        return;
    // A peer that sends an update and closes at once has ended its message by closing.
    if (connection->state != Connection::State::Ignored) {
        receive(connection);
        messageEnded(connection);
    }
    connection->state = Connection::State::Ignored;
    connection->quiet.stop();
    socket->deleteLater();
}
