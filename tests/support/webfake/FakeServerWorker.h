#pragma once

#include <QObject>

class FakeWebServer;
class QTcpServer;

// The listening socket of a FakeWebServer, living on the server's thread. Each accepted
// connection gets a FakeHttpConnection.
class FakeServerWorker : public QObject {
    Q_OBJECT
public:
    explicit FakeServerWorker(FakeWebServer* server);

    // The port listened on, 0 on failure.
    quint16 listen(quint16 port);

private:
    void acceptConnections();

    FakeWebServer* server_;
    QTcpServer* listener_ = nullptr;
};
