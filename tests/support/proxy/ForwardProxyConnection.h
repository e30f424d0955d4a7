#pragma once

#include <QByteArray>
#include <QObject>

class FakeForwardProxy;
class QTcpSocket;

// One client connection of the fake proxy. Each request head is read, rewritten to the origin
// form and sent on, with its body, to the server it names; the server's bytes go back to the client
// as they come. A CONNECT, or a request whose body has no length, makes the rest of the connection
// a plain relay. A refused request's body is never read: the answer goes out at once and the
// connection is closed, as proxies do (but for wrong credentials answered as tinyproxy does).
class ForwardProxyConnection : public QObject {
    Q_OBJECT
public:
    ForwardProxyConnection(QTcpSocket* client, FakeForwardProxy* proxy, QObject* parent);

private:
    enum class State { Head, Body, Relay, Unauthorized, Refused };

    void readClient();
    bool readHead();
    void readBody();
    void skipBody();
    void answerUnauthorized();
    void openUpstream(quint16 port);
    void sendUpstream(const QByteArray& bytes);
    void refuse(const QByteArray& status, const QByteArray& headers = {});
    void upstreamConnected();
    void upstreamClosed();

    static QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name);

    QTcpSocket* client_;
    QTcpSocket* upstream_ = nullptr;
    FakeForwardProxy* proxy_;
    State state_ = State::Head;
    QByteArray buffer_;
    QByteArray pending_;         // for the server, until its connection is up
    QByteArray connectedAnswer_; // for the client once a tunnel's server connection is up
    quint16 upstreamPort_ = 0;
    qint64 remaining_ = 0;
};
