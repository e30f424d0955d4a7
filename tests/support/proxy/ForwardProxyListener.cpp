/*
 * Binds a loopback TCP server and gives each accepted socket its own ForwardProxyConnection,
 * created with the listener as parent.
 */
#include "ForwardProxyListener.h"

#include "ForwardProxyConnection.h"

#include <QTcpServer>
#include <QTcpSocket>

ForwardProxyListener::ForwardProxyListener(FakeForwardProxy* proxy)
    : proxy_(proxy)
{
}

quint16 ForwardProxyListener::listen()
{
    listener_ = new QTcpServer(this);
    connect(listener_, &QTcpServer::newConnection, this, &ForwardProxyListener::acceptConnections);
    return listener_->listen(QHostAddress::LocalHost) ? listener_->serverPort() : 0;
}

void ForwardProxyListener::acceptConnections()
{
    // Drains every pending socket, since one newConnection signal can stand for several
    // connections.
    while (QTcpSocket* socket = listener_->nextPendingConnection())
        new ForwardProxyConnection(socket, proxy_, this);
}
