#pragma once

#include <QObject>

class FakeForwardProxy;
class QTcpServer;

// The listening socket of a FakeForwardProxy, on the proxy's thread; each accepted connection gets
// a ForwardProxyConnection.
class ForwardProxyListener : public QObject {
    Q_OBJECT
public:
    explicit ForwardProxyListener(FakeForwardProxy* proxy);

    // Listens on 127.0.0.1; the port, 0 on failure.
    quint16 listen();

private:
    void acceptConnections();

    FakeForwardProxy* proxy_;
    QTcpServer* listener_ = nullptr;
};
