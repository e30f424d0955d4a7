#pragma once

#include "ServingThread.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUrl>

class ForwardProxyListener;

// A forward HTTP proxy on 127.0.0.1, served from a thread of its own: requests in absolute form
// (GET http://host:port/path) and tunnels (CONNECT host:port). Like a proxy at the edge of a
// network it reaches servers its clients cannot: it knows only the host names it was told to
// reach, and reaches each at 127.0.0.1 on the port the request names; any other host gets 502.
// It may ask for credentials (Basic), as proxies of companies do: 407 until they come (or, like
// tinyproxy, 401 to wrong ones). It records every request that came to it.
class FakeForwardProxy {
public:
    struct Request {
        QByteArray method;
        QUrl url;                      // CONNECT: "//host:port"
        QByteArray proxyAuthorization; // the header as it came
        bool passed = false;           // sent on: the host is one it knows, the credentials were right
    };

    FakeForwardProxy();
    ~FakeForwardProxy();

    FakeForwardProxy(const FakeForwardProxy&) = delete;
    FakeForwardProxy& operator=(const FakeForwardProxy&) = delete;

    bool start();
    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>", the form of http_proxy.
    QString url() const;

    // A host name the proxy reaches at 127.0.0.1.
    void reach(const QString& host);
    bool canReach(const QString& host) const;
    // Requests without these credentials are answered 407.
    void requireCredentials(const QString& user, const QString& password);
    // The Proxy-Authorization a request needs; empty when none is asked for.
    QByteArray requiredAuthorization() const;
    // Requests with credentials other than the required ones are answered as tinyproxy answers
    // them: 401 and a page that ends with the connection, which is reset, since tinyproxy never
    // reads their body. The answer goes once the body has come, as a body that fits the socket
    // buffers has by the time tinyproxy answers.
    void answerWrongCredentialsAsTinyproxy();
    bool answersWrongCredentialsAsTinyproxy() const;

    QList<Request> requests() const;
    // Requests for one host, in order.
    QList<Request> requestsFor(const QString& host) const;

    // Used by the connections, from the proxy's thread.
    void record(const Request& request);

private:
    mutable QMutex mutex_;
    QSet<QString> hosts_;
    QByteArray authorization_;
    bool wrongCredentialsAsTinyproxy_ = false;
    QList<Request> requests_;
    ForwardProxyListener* listener_ = nullptr; // owned by thread_
    ServingThread thread_;
    quint16 port_ = 0;
};
