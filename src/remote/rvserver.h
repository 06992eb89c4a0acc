#pragma once

#include "rvremoteaccess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class RVRemoteTarget;

// The remote-control server on TCP port 2404: a peer fetches the script and config.ini, and
// sends both back changed. Each connection's bytes are gathered until a message is complete;
// the newest connection is the one served. Connections that look like a web browser's, sit
// idle or drip bytes are ignored or closed, so that no web page and no crowd of idle sockets
// can change the script or lock the operator out.
class RVServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 2404;
    /// An update is complete once its connection has sent nothing for this long.
    static constexpr int quietPeriodMs = 500;
    /// Connections open at once; a new one beyond this closes the one idle longest.
    static constexpr int maxConnections = 32;
    /// Connections open at once from one peer address; a new one beyond this closes that
    /// address's connection idle longest.
    static constexpr int maxConnectionsPerPeer = 8;
    /// A connection in the middle of a transfer (a reply going out, a message coming in) is
    /// never closed to make room while the transfer moves at least this fast on average...
    static constexpr qint64 minTransferBytesPerSecond = 32 * 1024;
    /// ...not counting its first this many milliseconds. When every connection that could make
    /// room is in such a transfer, the new connection is closed at once instead.
    static constexpr qint64 transferGraceMs = 100;
    /// A connection that sends nothing (and reads nothing of a reply) for this long is closed.
    static constexpr int idleTimeoutMs = 10 * 1000;
    /// A connection that has not completed a message this long after its first byte is closed.
    static constexpr int messageTimeoutMs = 30 * 1000;
    /// After the listening socket could not accept (no file descriptors left), it rests this
    /// long and then tries again.
    static constexpr int acceptRetryMs = 250;
    /// How often idle and slow connections are looked for.
    static constexpr int clockTickMs = 250;

    /// Serves `target` (not owned; it must outlive the server) on the given port of every IPv4
    /// interface (0: any free port), to the peers that `access` lets in. A port already taken
    /// leaves the program without remote control.
    explicit RVServer(RVRemoteTarget *target, QObject *parent = nullptr, quint16 port = defaultPort,
                      const RVRemoteAccess &access = RVRemoteAccess());
    ~RVServer() override;

    /// Who may connect from now on. Off closes the port; connections from peers no longer let in
    /// are closed.
    void setAccess(const RVRemoteAccess &access);
    const RVRemoteAccess &access() const { return m_access; }

    bool isListening() const;
    quint16 serverPort() const;
    /// Connections accepted and not yet closed.
    int connectionCount() const { return int(m_connections.size()); }

private slots:
    void slot_acceptConnection();
    void slot_readClient();

private:
    struct Connection;

    void listenOn(quint16 port);
    void receive(Connection *connection);
    void messageEnded(Connection *connection);
    void handle(Connection *connection, const QByteArray &bytes);
    void closeConnection(Connection *connection);
    bool makeRoom(const QHostAddress *peer);
    bool inTransfer(const Connection *connection, qint64 at) const;
    qint64 now() const;
    void tick();
    void dropConnection(QTcpSocket *socket);

    RVRemoteTarget *m_target = nullptr;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    RVRemoteAccess m_access;
    QTcpSocket *m_client = nullptr;
    QHash<QTcpSocket *, Connection *> m_connections;
    QList<Connection *> m_order; ///< oldest first
    QTimer m_acceptRetry;
    QTimer m_clock; ///< runs while connections are open
    QElapsedTimer m_sinceTick;
    qint64 m_ticked = 0; ///< the clock's time up to the last tick, in milliseconds
};
