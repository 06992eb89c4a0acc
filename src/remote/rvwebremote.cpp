#include "rvwebremote.h"

#include "rvshow.h"

#include <QFile>
#include <QHostInfo>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cmath>

// The page's files are compiled into the core library, whose resource initialiser a linker
// would otherwise drop.
static void initWebResources()
{
    Q_INIT_RESOURCE(webremote);
}

namespace {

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

struct RequestHead
{
    QByteArray method;
    QByteArray target;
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
};

bool parseHead(const QByteArray &head, RequestHead *out)
{
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> request = lines.first().trimmed().split(' ');
    if (request.size() != 3 || !request.at(2).startsWith("HTTP/"))
        return false;
    out->method = request.at(0);
    out->target = request.at(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        out->fields.append({ line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed() });
    }
    return true;
}

QHttpServerResponse pageFile(const QString &name, const QByteArray &type)
{
    QFile file(QStringLiteral(":/web/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
    QHttpServerResponse response(type, file.readAll());
    // The page runs only its own files and talks only to this server; no other site may
    // frame it.
    response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                       QByteArrayLiteral("default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                                         "frame-ancestors 'none'; base-uri 'none'; form-action 'none'"));
    response.setHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
    response.setHeader(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"));
    response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache"));
    return response;
}

} // namespace

// The listening socket. Each accepted connection goes to the remote first, which reads the
// request head and hands the connection to the HTTP server or to the WebSocket server.
class RVWebRemote::Listener : public QTcpServer
{
public:
    Listener(RVWebRemote *remote, QObject *parent)
        : QTcpServer(parent)
        , m_remote(remote)
    {
    }

    void handOver(QTcpSocket *socket)
    {
        addPendingConnection(socket);
        emit newConnection();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        m_remote->incoming(socket);
    }

private:
    RVWebRemote *m_remote;
};

// Counts an open connection for as long as its socket lives. A child object, because the
// WebSocket server drops every signal connection of the sockets it takes.
class RVWebRemote::ConnectionToken : public QObject
{
public:
    ConnectionToken(QTcpSocket *socket, RVWebRemote *remote)
        : QObject(socket)
        , m_remote(remote)
    {
    }
    ~ConnectionToken() override
    {
        if (m_remote)
            m_remote->connectionEnded();
    }

private:
    QPointer<RVWebRemote> m_remote;
};

void RVWebRemote::connectionEnded()
{
    --m_connectionCount;
    emit statusChanged();
}

struct RVWebRemote::Client
{
    QWebSocket *socket = nullptr;
    bool paired = false;
    QElapsedTimer sincePong;
};

RVWebRemote::RVWebRemote(RVRemoteControls *controls, RVShow *show, QObject *parent)
    : QObject(parent)
    , m_controls(controls)
{
    initWebResources();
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
    m_attemptClock.start();
    setUpHttp();
}

RVWebRemote::~RVWebRemote()
{
    for (Client *client : std::as_const(m_clients)) {
        client->socket->disconnect(this);
        client->socket->abort();
        delete client->socket;
        delete client;
    }
    m_clients.clear();
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_sockets)) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
}

void RVWebRemote::setUpHttp()
{
    m_http = new QHttpServer(this);
    m_http->route(QStringLiteral("/"), QHttpServerRequest::Method::Get, [] {
        return pageFile(QStringLiteral("index.html"), QByteArrayLiteral("text/html; charset=utf-8"));
    });
    m_http->route(QStringLiteral("/remote.js"), QHttpServerRequest::Method::Get, [] {
        return pageFile(QStringLiteral("remote.js"), QByteArrayLiteral("text/javascript; charset=utf-8"));
    });
    m_http->route(QStringLiteral("/remote.css"), QHttpServerRequest::Method::Get, [] {
        return pageFile(QStringLiteral("remote.css"), QByteArrayLiteral("text/css; charset=utf-8"));
    });
    m_http->route(QStringLiteral("/icon.svg"), QHttpServerRequest::Method::Get,
                  [] { return pageFile(QStringLiteral("icon.svg"), QByteArrayLiteral("image/svg+xml")); });

    m_listener = new Listener(this, m_http);

    m_webSockets = new QWebSocketServer(QStringLiteral("Rolvane"), QWebSocketServer::NonSecureMode, this);
    m_webSockets->setHandshakeTimeout(headTimeoutMs);
    connect(m_webSockets, &QWebSocketServer::newConnection, this, &RVWebRemote::acceptClient);
}

void RVWebRemote::restore()
{
    m_settings = RVWebRemoteSettings::load();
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
    if (!m_listener->listen(QHostAddress::AnyIPv4, m_port))
        return false;
    // Bound once it listens: the HTTP server warns about a server that does not.
    if (!m_httpBound) {
        m_http->bind(m_listener);
        m_httpBound = true;
    }
    return true;
}

void RVWebRemote::stop()
{
    m_listener->close();
    const QList<Client *> clients = m_clients;
    m_clients.clear();
    for (Client *client : clients) {
        QWebSocket *socket = client->socket;
        socket->disconnect(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway,
                      QStringLiteral("The remote page was turned off."));
        // A peer that does not answer the close is cut off.
        QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
        delete client;
    }
    const QList<QPointer<QTcpSocket>> sockets = m_sockets;
    for (const QPointer<QTcpSocket> &socket : sockets) {
        if (socket && socket->state() != QAbstractSocket::UnconnectedState)
            socket->abort();
    }
    m_stateSent = false;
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
    for (Client *client : std::as_const(m_clients)) {
        if (!client->paired)
            continue;
        client->paired = false;
        client->socket->close(QWebSocketProtocol::CloseCode(closeCodeUnpaired),
                              QStringLiteral("A new pairing code was made."));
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

int RVWebRemote::pairedCount() const
{
    return int(std::count_if(m_clients.begin(), m_clients.end(), [](const Client *c) { return c->paired; }));
}

// Connections

void RVWebRemote::incoming(QTcpSocket *socket)
{
    if (m_connectionCount >= maxConnections) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    ++m_connectionCount;
    m_sockets.removeAll(nullptr);
    m_sockets.append(socket);
    new ConnectionToken(socket, this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    // A slow or silent peer gets a bounded time to send its request head.
    auto *headTimer = new QTimer(socket);
    headTimer->setObjectName(QStringLiteral("rolvane-head"));
    headTimer->setSingleShot(true);
    connect(headTimer, &QTimer::timeout, socket, &QTcpSocket::abort);
    headTimer->start(headTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, headTimer, [this, socket] { readHead(socket); });
    if (socket->bytesAvailable() > 0)
        readHead(socket);
}

void RVWebRemote::refuse(QTcpSocket *socket, const QByteArray &status)
{
    delete socket->findChild<QTimer *>(QStringLiteral("rolvane-head"));
    socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
}

void RVWebRemote::readHead(QTcpSocket *socket)
{
    // Only looked at: the server that takes the connection reads the request itself.
    const QByteArray bytes = socket->peek(maxHeadBytes + 4);
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        if (bytes.size() > maxHeadBytes)
            refuse(socket, QByteArrayLiteral("431 Request Header Fields Too Large"));
        return;
    }
    RequestHead head;
    if (!parseHead(bytes.left(end), &head)) {
        refuse(socket, QByteArrayLiteral("400 Bad Request"));
        return;
    }

    const bool upgrade = head.field("upgrade").toLower() == "websocket";
    if (head.method != "GET" && head.method != "HEAD") {
        refuse(socket, QByteArrayLiteral("405 Method Not Allowed"));
        return;
    }
    if (!upgrade) {
        delete socket->findChild<QTimer *>(QStringLiteral("rolvane-head"));
        // A page connection that idles is closed, so that idle ones cannot fill the cap.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::bytesWritten, idle, qOverload<>(&QTimer::start));
        // The page's requests are a few small GETs; a connection that sends more than that in
        // all (the HTTP server would keep a body of any size) is cut off.
        connect(socket, &QTcpSocket::readyRead, idle, [socket, idle] {
            idle->start();
            const qint64 total = idle->property("rolvane-received").toLongLong() + socket->bytesAvailable();
            idle->setProperty("rolvane-received", total);
            if (total > maxHttpBytes)
                socket->abort();
        });
        idle->start(idleHttpMs);
        m_listener->handOver(socket);
        // The HTTP server reads on readyRead, and the head is here already.
        emit socket->readyRead();
        return;
    }

    const QByteArray path = head.target.split('?').first();
    if (head.method != "GET" || path != socketPath) {
        refuse(socket, QByteArrayLiteral("404 Not Found"));
        return;
    }
    // Only our own page may open the socket: a page of any other site that the operator's
    // browser shows could otherwise drive the prompter.
    if (head.count("origin") != 1 || !isOwnOrigin(head.field("origin"))) {
        refuse(socket, QByteArrayLiteral("403 Forbidden"));
        return;
    }
    if (m_clients.size() >= maxClients) {
        refuse(socket, QByteArrayLiteral("503 Service Unavailable"));
        return;
    }
    delete socket->findChild<QTimer *>(QStringLiteral("rolvane-head"));
    // The WebSocket made from this connection does not own it: acceptClient hands it over,
    // and until then it ends on its own if the handshake fails.
    m_handshakes.removeAll(nullptr);
    m_handshakes.append(socket);
    auto *orphan = new QTimer(socket);
    orphan->setSingleShot(true);
    connect(orphan, &QTimer::timeout, socket, [socket] {
        if (!socket->parent())
            socket->deleteLater();
    });
    orphan->start(headTimeoutMs + 1000);
    m_webSockets->handleConnection(socket);
    emit socket->readyRead();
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

void RVWebRemote::acceptClient()
{
    while (m_webSockets->hasPendingConnections()) {
        QWebSocket *socket = m_webSockets->nextPendingConnection();
        if (!socket)
            break;
        socket->setParent(this);
        for (const QPointer<QTcpSocket> &connection : std::as_const(m_handshakes)) {
            if (connection && connection->peerPort() == socket->peerPort()
                && connection->peerAddress() == socket->peerAddress()) {
                disconnect(connection, &QTcpSocket::disconnected, connection, &QObject::deleteLater);
                connection->setParent(socket);
                m_handshakes.removeAll(connection);
                break;
            }
        }
        if (m_clients.size() >= maxClients || !m_listener->isListening()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
        socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
        auto *client = new Client;
        client->socket = socket;
        client->sincePong.start();
        m_clients.append(client);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, client](const QString &message) { received(client, message); });
        connect(socket, &QWebSocket::pong, this, [client] { client->sincePong.restart(); });
        connect(socket, &QWebSocket::disconnected, this, [this, client] { dropClient(client); });
        send(client,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("required") } });
        updateHeartbeat();
        emit statusChanged();
    }
}

void RVWebRemote::dropClient(Client *client)
{
    if (!m_clients.removeOne(client))
        return;
    client->socket->disconnect(this);
    client->socket->deleteLater();
    delete client;
    updateHeartbeat();
    emit statusChanged();
}

// Messages

void RVWebRemote::received(Client *client, const QString &message)
{
    if (message.size() > maxMessageBytes)
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    const QString type = object.value(QStringLiteral("type")).toString();

    if (type == QLatin1String("pair")) {
        const QJsonValue code = object.value(QStringLiteral("code"));
        if (code.isString() && !client->paired)
            pair(client, code.toString());
        return;
    }
    if (type != QLatin1String("command"))
        return;
    if (!client->paired) {
        send(client,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("required") } });
        return;
    }
    RVCommand command = RVCommand::Count;
    if (!RVCommands::fromName(object.value(QStringLiteral("command")).toString(), &command)
        || !isPageCommand(command) || !m_controls->hasRemoteCommand(command))
        return;
    m_controls->runRemoteCommand(command);
    // Out now: the repaint the command asked for may take longer than the message.
    flushState();
}

bool RVWebRemote::takeAttempt(int *retryMs)
{
    m_attempts = std::min<double>(failedAttemptBurst,
                                  m_attempts + double(m_attemptClock.restart()) / failedAttemptRefillMs);
    if (m_attempts >= 1.0)
        return true;
    *retryMs = int(std::ceil((1.0 - m_attempts) * failedAttemptRefillMs));
    return false;
}

void RVWebRemote::pair(Client *client, const QString &typed)
{
    // While the limit holds, a code is not even compared: guessing gains nothing by speed.
    int retryMs = 0;
    if (!takeAttempt(&retryMs)) {
        send(client,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("wait") },
                           { QStringLiteral("retryMs"), retryMs } });
        return;
    }
    if (!sameCode(RVWebRemoteSettings::normalizedCode(typed), m_settings.pairingCode)) {
        m_attempts -= 1.0;
        send(client,
             QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                           { QStringLiteral("state"), QStringLiteral("wrong") } });
        return;
    }
    client->paired = true;
    QJsonArray commands;
    for (const RVCommand command : pageCommands) {
        if (m_controls->hasRemoteCommand(command))
            commands.append(RVCommands::name(command));
    }
    send(client,
         QJsonObject { { QStringLiteral("type"), QStringLiteral("pairing") },
                       { QStringLiteral("state"), QStringLiteral("paired") },
                       { QStringLiteral("commands"), commands } });
    const RVRemoteState now = m_controls->remoteState();
    sendState(client, now);
    if (!m_stateSent) {
        m_sentState = now;
        m_stateSent = true;
        m_sinceStateSent.start();
    }
    emit statusChanged();
}

void RVWebRemote::send(Client *client, const QJsonObject &message)
{
    QWebSocket *socket = client->socket;
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A page that stops reading would make its messages pile up here.
    if (socket->bytesToWrite() > maxBacklogBytes) {
        socket->abort();
        return;
    }
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    // Written at once, not after the next pass of the event loop, which may be a long repaint.
    socket->flush();
}

void RVWebRemote::sendState(Client *client, const RVRemoteState &state)
{
    send(client,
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
        m_stateSent = false;
        m_heldBack->stop();
        return;
    }
    const RVRemoteState now = m_controls->remoteState();
    if (m_stateSent && now == m_sentState) {
        m_heldBack->stop();
        return;
    }
    // What the operator switched goes out at once; what moves while scrolling, at a bounded rate.
    const bool switched = !m_stateSent || now.playing != m_sentState.playing || now.mode != m_sentState.mode
        || now.countdown != m_sentState.countdown || now.speed != m_sentState.speed
        || now.scriptLoaded != m_sentState.scriptLoaded || now.leadLines != m_sentState.leadLines;
    const qint64 since = m_sinceStateSent.isValid() ? m_sinceStateSent.elapsed() : stateIntervalMs;
    if (!switched && since < stateIntervalMs) {
        // Held back: one send when the interval is over carries whatever is newest then.
        if (!m_heldBack->isActive())
            m_heldBack->start(int(stateIntervalMs - since));
        return;
    }
    m_heldBack->stop();
    m_sentState = now;
    m_stateSent = true;
    m_sinceStateSent.start();
    for (Client *client : std::as_const(m_clients)) {
        if (client->paired)
            sendState(client, now);
    }
}

void RVWebRemote::heartbeat()
{
    const QList<Client *> clients = m_clients;
    for (Client *client : clients) {
        // A phone that left the network never closes its connection.
        if (client->sincePong.elapsed() > pongTimeoutMs) {
            client->socket->abort();
            continue;
        }
        client->socket->ping();
        send(client, QJsonObject { { QStringLiteral("type"), QStringLiteral("heartbeat") } });
    }
}

void RVWebRemote::updateHeartbeat()
{
    if (m_clients.isEmpty())
        m_heartbeat->stop();
    else if (!m_heartbeat->isActive())
        m_heartbeat->start();
}
