#pragma once

#include <QObject>

class QTcpServer;
class QTcpSocket;

// The remote-control server on TCP port 2404: a peer fetches the script and config.ini, and
// sends both back changed.
class RVServer : public QObject
{
    Q_OBJECT

public:
    explicit RVServer(QObject *parent = nullptr);
    ~RVServer() override;

private slots:
    void slot_acceptConnection();
    void slot_readClient();

private:
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_client = nullptr;
};
