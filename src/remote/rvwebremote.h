#pragma once

#include "rvremoteaccess.h"
#include "rvremotecontrols.h"
#include "rvshow.h"
#include "rvwebremotesettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QJsonObject;
class QTcpServer;
class QTcpSocket;

// A token bucket on a clock of nanoseconds: `burst` at once, then one more every `periodNs`.
// The credit is kept in whole nanoseconds, so however often it is looked at, no part of the
// refill is lost.
class RVTokenBucket
{
public:
    RVTokenBucket(int burst, qint64 periodNs, qint64 nowNs);

    /// Whether one can be taken now.
    bool available(qint64 nowNs);
    /// Takes one if there is one.
    bool take(qint64 nowNs);
    /// Nanoseconds until one can be taken (0: now).
    qint64 waitNs(qint64 nowNs);

private:
    void refill(qint64 nowNs);

    qint64 m_capacity; ///< burst times period
    qint64 m_period;
    qint64 m_credit;
    qint64 m_last;
};

// The remote page: Rolvane's own web page for a phone or tablet, and one WebSocket per page
// that carries its commands in and the prompter's state out. Pages pair with a code first.
// The server listens only while the page is on; the on/off choice and the code live in the
// page's own settings file. The state goes out when the show announces a change, never on a
// timer of its own.
//
// The few files of the page and the WebSocket protocol are served here, on one listening
// socket: every byte a peer sends is read by this class, so that no peer can make it keep more
// than a little, wait longer than a few seconds, or run more than a few commands a second.
class RVWebRemote : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 2405;
    /// Open TCP connections (page loads and WebSockets together). When all are taken, a new one
    /// closes the longest-idle page load or the oldest unpaired WebSocket; never a paired page.
    static constexpr int maxConnections = 32;
    /// Connections from one address that are not paired pages; a new one beyond this closes
    /// that address's longest-idle or oldest.
    static constexpr int maxUnpairedPerAddress = 8;
    /// WebSocket clients, paired or not; a new one beyond this closes the oldest unpaired.
    static constexpr int maxClients = 16;
    /// A request head, and a WebSocket message, larger than these is refused.
    static constexpr int maxHeadBytes = 8192;
    static constexpr int maxMessageBytes = 1024;
    /// What one page connection may send in all (its requests are a few small GETs).
    static constexpr qint64 maxHttpBytes = 256 * 1024;
    /// Replies not yet taken in beyond which a page load's next request waits.
    static constexpr qint64 maxHttpBacklogBytes = 64 * 1024;
    /// A page connection is closed after this long without a whole request or a reply going out.
    static inline int idleHttpMs = 5000;
    /// A WebSocket that has not paired this long after it opened is closed.
    static inline int pairTimeoutMs = 10000;
    /// After a close is sent, the peer has this long to answer it before it is cut off.
    static constexpr int closeWaitMs = 2000;
    /// What is read from one connection at a time: a flood is taken in small bites, between
    /// which the window goes on drawing.
    static constexpr qint64 readChunkBytes = 16 * 1024;
    /// Messages of one page, commands and pairing alike: this many at once, then this many a
    /// second; the rest are dropped and the page is told, at most once per notice interval.
    static constexpr int commandBurst = 10;
    static constexpr int commandsPerSecond = 20;
    static constexpr int limitedNoticeMs = 1000;
    /// Wrong codes from one address: this many at once, then one more each refill period.
    static constexpr int failedAttemptBurst = 5;
    static constexpr int failedAttemptRefillMs = 2000;
    /// Wrong codes from all addresses together.
    static constexpr int overallAttemptBurst = 20;
    static constexpr int overallAttemptRefillMs = 2000;
    /// Addresses whose wrong codes are remembered, and for how long after the last one. An
    /// address not among them may try once even while the overall limit holds, so that a
    /// phone that arrives during an attack still gets in.
    static constexpr int rememberedAddresses = 256;
    static constexpr qint64 attemptMemoryMs = 60 * 60 * 1000;
    /// Tokens of paired pages kept, with which they pair again without the code.
    static constexpr int maxTokens = 64;
    /// At most one state message per page in this time, whatever changes.
    static constexpr int stateGapMs = 16;
    /// Continuous changes (the place, the time left, the reading line) reach the pages at most
    /// this often.
    static constexpr int stateIntervalMs = 50;
    /// Pages hear something this often, so that they notice a dead connection.
    static constexpr int heartbeatMs = 5000;
    /// A client that has not answered a ping for this long is dropped.
    static constexpr int pongTimeoutMs = 20000;
    /// A client that does not read what it is sent is dropped past this many bytes.
    static constexpr qint64 maxBacklogBytes = 1 << 20;
    /// The close code that tells a page its pairing ended (a new code was made).
    static constexpr int closeCodeUnpaired = 4001;
    /// The close code of a WebSocket that did not pair in time; the page opens a new one.
    static constexpr int closeCodeNotPaired = 4002;

    /// Tells the pages what controls shows whenever show announces a change; only the peers
    /// that access lets in may connect.
    RVWebRemote(RVRemoteControls *controls, RVShow *show, QObject *parent = nullptr,
                const RVRemoteAccess &access = RVRemoteAccess());
    ~RVWebRemote() override;

    /// The port to listen on from the next start (0: any free port).
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }

    /// Who may connect from now on (the rule of port 2404); open connections of peers no longer
    /// let in are closed.
    void setAccess(const RVRemoteAccess &access);
    const RVRemoteAccess &access() const { return m_access; }

    /// Reads the saved choice and code and starts listening if the page was left on.
    void restore();
    /// Turns the page on or off and saves the choice; the first turn-on makes a code.
    void setEnabled(bool on);
    bool isEnabled() const { return m_settings.enabled; }
    bool isListening() const;
    /// The port listened on, or 0.
    quint16 serverPort() const;
    QString pairingCode() const { return m_settings.pairingCode; }
    /// A new code; every paired page is ended and has to pair again, also with its token.
    void makeNewPairingCode();

    /// The page's addresses: every non-loopback IPv4 address of this machine, then loopback.
    QList<QHostAddress> addresses() const;
    /// The page's address on host, with the code in the fragment (which browsers never send).
    QString pairingUrl(const QHostAddress &host) const;

    /// Open WebSockets, paired or not.
    int clientCount() const;
    int pairedCount() const;
    /// Open TCP connections.
    int connectionCount() const { return int(m_connections.size()); }

    /// Looks at the prompter right after the event being handled and tells the pages if
    /// something changed.
    void stateMayHaveChanged();

signals:
    void statusChanged();

private:
    struct Connection;
    struct RequestHead;
    struct AddressAttempts
    {
        RVTokenBucket bucket;
        qint64 lastWrongNs;
    };

    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    qint64 nowMs() const { return m_clock.elapsed(); }

    bool start();
    void stop();
    void acceptConnections();
    void incoming(QTcpSocket *socket);
    Connection *quietest(const QHostAddress *peer, bool pagesOnly) const;
    void dropConnection(Connection *connection);
    void forget(Connection *connection);
    void deadlinePassed(Connection *connection);

    void readable(Connection *connection);
    void readHttp(Connection *connection);
    void serve(Connection *connection, const RequestHead &head);
    void respond(Connection *connection, const QByteArray &status, const QByteArray &headers = QByteArray(),
                 const QByteArray &body = QByteArray(), bool close = true, bool headOnly = false);
    bool isOwnOrigin(const QByteArray &origin) const;
    void upgrade(Connection *connection, const RequestHead &head);

    void readFrames(Connection *connection);
    void frameReceived(Connection *connection, bool final, int opcode, const QByteArray &payload);
    void messageReceived(Connection *connection);
    void writeFrame(Connection *connection, int opcode, const QByteArray &payload);
    void closePage(Connection *connection, int code, const QString &reason);
    void failPage(Connection *connection, int code, const QString &reason);

    void received(Connection *connection, const QByteArray &message);
    void pair(Connection *connection, const QJsonObject &message);
    void pairWithCode(Connection *connection, const QString &typed);
    void paired(Connection *connection, const QByteArray &token);
    QByteArray newToken();
    bool mayTry(const QHostAddress &peer, qint64 now, bool *unremembered, qint64 *waitNs);
    void countWrongCode(const QHostAddress &peer, qint64 now, bool unremembered);

    void send(Connection *connection, const QJsonObject &message);
    void sendState(Connection *connection, const RVRemoteState &state);
    void showChanged(RVShow::Source source);
    void flushState();
    void heartbeat();
    void updateHeartbeat();

    RVRemoteControls *m_controls;
    RVWebRemoteSettings m_settings;
    RVRemoteAccess m_access;
    quint16 m_port = defaultPort;
    QTcpServer *m_listener = nullptr;
    QTimer m_acceptRetry;
    QList<Connection *> m_connections; ///< oldest first
    QElapsedTimer m_clock;

    bool m_flushPosted = false;
    /// Armed only when a change was held back: sends it once its interval is over.
    QTimer *m_heldBack = nullptr;
    /// While clients are connected: pings, so that both ends notice a dead connection.
    QTimer *m_heartbeat = nullptr;

    QHash<QHostAddress, AddressAttempts> m_attempts;
    RVTokenBucket m_overallAttempts;
    QList<QByteArray> m_tokens; ///< hashes of the paired pages' tokens, oldest first
};
