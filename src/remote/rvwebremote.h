#pragma once

#include "rvremotecontrols.h"
#include "rvshow.h"
#include "rvwebremotesettings.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QHttpServer;
class QJsonObject;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The remote page: Rolvane's own web page for a phone or tablet, and one WebSocket per page
// that carries its commands in and the prompter's state out. Pages pair with a code first.
// The server listens only while the page is on; the on/off choice and the code live in the
// page's own settings file. The state goes out when the show announces a change, never on a
// timer of its own.
class RVWebRemote : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 2405;
    /// Open TCP connections (page loads and WebSockets together) beyond this are closed at once.
    static constexpr int maxConnections = 32;
    /// WebSocket clients, paired or not.
    static constexpr int maxClients = 16;
    /// A request head, and a WebSocket message, larger than these is refused.
    static constexpr int maxHeadBytes = 8192;
    static constexpr int maxMessageBytes = 1024;
    /// What one page connection may send in all (its requests are a few small GETs).
    static constexpr qint64 maxHttpBytes = 256 * 1024;
    /// A request head must arrive within this time.
    static constexpr int headTimeoutMs = 10000;
    /// A page connection that carries nothing for this long is closed.
    static constexpr int idleHttpMs = 60000;
    /// Failed code attempts: this many at once, then one more each refill period.
    static constexpr int failedAttemptBurst = 5;
    static constexpr int failedAttemptRefillMs = 2000;
    /// Continuous changes (the place, the time left, the reading line) reach the pages at most
    /// this often; what the operator switches goes out at once.
    static constexpr int stateIntervalMs = 50;
    /// Pages hear something this often, so that they notice a dead connection.
    static constexpr int heartbeatMs = 5000;
    /// A client that has not answered a ping for this long is dropped.
    static constexpr int pongTimeoutMs = 20000;
    /// A client that does not read what it is sent is dropped past this many bytes.
    static constexpr qint64 maxBacklogBytes = 1 << 20;
    /// The close code that tells a page its pairing ended (a new code was made).
    static constexpr int closeCodeUnpaired = 4001;

    /// Tells the pages what controls shows whenever show announces a change.
    RVWebRemote(RVRemoteControls *controls, RVShow *show, QObject *parent = nullptr);
    ~RVWebRemote() override;

    /// The port to listen on from the next start (0: any free port).
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }

    /// Reads the saved choice and code and starts listening if the page was left on.
    void restore();
    /// Turns the page on or off and saves the choice; the first turn-on makes a code.
    void setEnabled(bool on);
    bool isEnabled() const { return m_settings.enabled; }
    bool isListening() const;
    /// The port listened on, or 0.
    quint16 serverPort() const;
    QString pairingCode() const { return m_settings.pairingCode; }
    /// A new code; every paired page is ended and has to pair again.
    void makeNewPairingCode();

    /// The page's addresses: every non-loopback IPv4 address of this machine, then loopback.
    QList<QHostAddress> addresses() const;
    /// The page's address on host, with the code in the fragment (which browsers never send).
    QString pairingUrl(const QHostAddress &host) const;

    int clientCount() const { return int(m_clients.size()); }
    int pairedCount() const;
    int connectionCount() const { return m_connectionCount; }

    /// Looks at the prompter right after the event being handled and tells the pages if
    /// something changed.
    void stateMayHaveChanged();

signals:
    void statusChanged();

private:
    class Listener;
    class ConnectionToken;
    struct Client;

    void connectionEnded();
    bool start();
    void stop();
    void setUpHttp();
    void incoming(QTcpSocket *socket);
    void readHead(QTcpSocket *socket);
    void refuse(QTcpSocket *socket, const QByteArray &status);
    bool isOwnOrigin(const QByteArray &origin) const;
    void acceptClient();
    void received(Client *client, const QString &message);
    void pair(Client *client, const QString &typed);
    void dropClient(Client *client);
    void send(Client *client, const QJsonObject &message);
    void sendState(Client *client, const RVRemoteState &state);
    void showChanged(RVShow::Source source);
    void flushState();
    void heartbeat();
    void updateHeartbeat();
    bool takeAttempt(int *retryMs);

    RVRemoteControls *m_controls;
    RVWebRemoteSettings m_settings;
    quint16 m_port = defaultPort;
    QHttpServer *m_http = nullptr;
    Listener *m_listener = nullptr;
    bool m_httpBound = false;
    QWebSocketServer *m_webSockets = nullptr;
    QList<QPointer<QTcpSocket>> m_sockets;
    QList<QPointer<QTcpSocket>> m_handshakes; ///< handed to the WebSocket server, not yet clients
    int m_connectionCount = 0;
    QList<Client *> m_clients;

    RVRemoteState m_sentState;
    bool m_stateSent = false;
    QElapsedTimer m_sinceStateSent;
    bool m_flushPosted = false;
    /// Armed only when a continuous change was held back: sends it once the interval is over.
    QTimer *m_heldBack = nullptr;
    /// While clients are connected: pings, so that both ends notice a dead connection.
    QTimer *m_heartbeat = nullptr;

    double m_attempts = failedAttemptBurst;
    QElapsedTimer m_attemptClock;
};
