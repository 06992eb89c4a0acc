#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

class QTcpServer;
class QTcpSocket;
class RVRemoteTarget;

// The remote-control server on TCP port 2404: a peer fetches the script and config.ini, and
// sends both back changed. Each connection's bytes are gathered until a message is complete;
// the newest connection is the one served.
class RVServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 2404;
    /// An update is complete once its connection has sent nothing for this long.
    static constexpr int quietPeriodMs = 500;
    /// Connections beyond this many are closed as soon as they are accepted.
    static constexpr int maxConnections = 32;
    /// After the listening socket could not accept (no file descriptors left), it rests this
    /// long and then tries again.
    static constexpr int acceptRetryMs = 250;

    /// Serves `target` (not owned; it must outlive the server) on the given port of every IPv4
    /// interface (0: any free port). A port already taken leaves the program without remote
    /// control.
    explicit RVServer(RVRemoteTarget *target, QObject *parent = nullptr, quint16 port = defaultPort);
    ~RVServer() override;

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
    void dropConnection(QTcpSocket *socket);

    RVRemoteTarget *m_target = nullptr;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
    QHash<QTcpSocket *, Connection *> m_connections;
    QTimer m_acceptRetry;
};
