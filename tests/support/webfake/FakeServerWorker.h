#pragma once

#include <QObject>
#include <QSslConfiguration>

#include <optional>

class FakeWebServer;
class QTcpServer;

// The listening socket of a FakeWebServer, living on the server's thread. Each accepted
// connection gets a FakeHttpConnection; with TLS, once its handshake is done.
class FakeServerWorker : public QObject {
    Q_OBJECT
public:
    FakeServerWorker(FakeWebServer* server, const std::optional<QSslConfiguration>& tls);

    // The port listened on, 0 on failure.
    quint16 listen(quint16 port);

private:
    void acceptConnections();

    FakeWebServer* server_;
    std::optional<QSslConfiguration> tls_;
    QTcpServer* listener_ = nullptr;
};
