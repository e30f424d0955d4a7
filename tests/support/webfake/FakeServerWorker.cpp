#include "FakeServerWorker.h"

#include "FakeHttpConnection.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

FakeServerWorker::FakeServerWorker(FakeWebServer* server, const std::optional<QSslConfiguration>& tls)
    : server_(server)
    , tls_(tls)
{
}

quint16 FakeServerWorker::listen(quint16 port)
{
    if (tls_) {
        auto* listener = new QSslServer(this);
        listener->setSslConfiguration(*tls_);
        listener_ = listener;
    } else {
        listener_ = new QTcpServer(this);
    }
    connect(listener_, &QTcpServer::pendingConnectionAvailable, this, &FakeServerWorker::acceptConnections);
    if (!listener_->listen(QHostAddress::LocalHost, port))
        return 0;
    return listener_->serverPort();
}

void FakeServerWorker::acceptConnections()
{
    while (QTcpSocket* socket = listener_->nextPendingConnection())
        new FakeHttpConnection(socket, server_, this);
}
