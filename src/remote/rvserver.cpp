#include "rvserver.h"

// Placeholder until the remote-control server lands.
RVServer::RVServer(QObject *parent)
    : QObject(parent)
{
}

RVServer::~RVServer() = default;

void RVServer::slot_acceptConnection() { }

void RVServer::slot_readClient() { }
