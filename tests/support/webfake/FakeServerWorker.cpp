#include "FakeServerWorker.h"

#include "FakeHttpConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

FakeServerWorker::FakeServerWorker(FakeWebServer* server)
    : server_(server)
{
}

quint16 FakeServerWorker::listen(quint16 port)
{
    listener_ = new QTcpServer(this);
    connect(listener_, &QTcpServer::newConnection, this, &FakeServerWorker::acceptConnections);
    if (!listener_->listen(QHostAddress::LocalHost, port))
        return 0;
    return listener_->serverPort();
}

void FakeServerWorker::acceptConnections()
{
    while (QTcpSocket* socket = listener_->nextPendingConnection())
        new FakeHttpConnection(socket, server_, this);
}
