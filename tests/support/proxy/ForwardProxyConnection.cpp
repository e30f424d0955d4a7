/*
 * Serves one client connection of the fake proxy as a state machine over a byte buffer. readClient
 * parses request heads, forwards bodies by Content-Length, and relays chunked bodies and CONNECT
 * tunnels unchanged. It refuses requests that fail the host or credential checks, and every head
 * is recorded with the proxy before it is judged. Bytes for the server wait in pending_ until the
 * upstream socket connects, while the server's bytes go straight back to the client. The
 * connection owns both sockets and deletes itself once the client disconnects.
 */
#include "ForwardProxyConnection.h"

#include "FakeForwardProxy.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

#include <sys/socket.h>

ForwardProxyConnection::ForwardProxyConnection(QTcpSocket* client, FakeForwardProxy* proxy, QObject* parent)
    : QObject(parent)
    , client_(client)
    , proxy_(proxy)
{
    client_->setParent(this);
    connect(client_, &QTcpSocket::readyRead, this, &ForwardProxyConnection::readClient);
    connect(client_, &QTcpSocket::disconnected, this, [this] {
        if (upstream_)
            upstream_->disconnectFromHost();
        deleteLater();
    });
}

void ForwardProxyConnection::readClient()
{
    if (state_ == State::Refused)
        return;
    buffer_.append(client_->readAll());
    // Loops so that one read can carry a head, its body and the next head. Each state takes what
    // it can and either returns or hands over to Head.
    for (;;) {
        if (state_ == State::Relay) {
            // Once relaying, every later byte goes upstream as it came, with no more parsing.
            sendUpstream(std::exchange(buffer_, {}));
            return;
        }
        if (state_ == State::Body) {
            readBody();
            if (state_ == State::Body)
                return;
        }
        if (state_ == State::Unauthorized) {
            skipBody();
            return;
        }
        if (state_ == State::Head && !readHead())
            return;
    }
}

bool ForwardProxyConnection::readHead()
{
    const qsizetype end = buffer_.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    // Splitting on LF and then trimming also drops the CR of each CRLF.
    QList<QByteArray> lines = buffer_.left(end).split('\n');
    buffer_.remove(0, end + 4);
    for (QByteArray& line : lines)
        line = line.trimmed();
    const QList<QByteArray> requestLine = lines.value(0).split(' ');

    FakeForwardProxy::Request request;
    request.method = requestLine.value(0);
    const bool tunnel = request.method == "CONNECT";
    // CONNECT names host:port without a scheme; the // prefix makes QUrl read it as an authority,
    // so host() and port() work.
    request.url = tunnel ? QUrl(QStringLiteral("//") + QString::fromLatin1(requestLine.value(1)))
                         : QUrl::fromEncoded(requestLine.value(1));
    request.proxyAuthorization = headerValue(lines, "proxy-authorization");
    const QByteArray required = proxy_->requiredAuthorization();
    const bool authorized = required.isEmpty() || request.proxyAuthorization == required;
    const bool known = proxy_->canReach(request.url.host());
    request.passed = authorized && known;
    proxy_->record(request);
    // The tinyproxy answer goes only to wrong credentials; a request with none still gets 407. Its
    // body is skipped first (tunnels have none), and the loop carries on in Unauthorized.
    if (!authorized && !request.proxyAuthorization.isEmpty() && proxy_->answersWrongCredentialsAsTinyproxy()) {
        remaining_ = tunnel ? 0 : headerValue(lines, "content-length").toLongLong();
        state_ = State::Unauthorized;
        return true;
    }
    if (!authorized) {
        refuse("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"proxy\"\r\n");
        return false;
    }
    if (!known) {
        refuse("502 Bad Gateway");
        return false;
    }
    // port(80) supplies 80 when the URL names no port. For a tunnel, the 200 answer is held in
    // connectedAnswer_ for upstreamConnected.
    openUpstream(quint16(request.url.port(80)));
    if (tunnel) {
        connectedAnswer_ = "HTTP/1.1 200 Connection established\r\n\r\n";
        state_ = State::Relay;
        return true;
    }

    QByteArray target = request.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = request.method + ' ' + target + ' ' + requestLine.value(2) + "\r\n";
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].toLower().startsWith("proxy-"))
            head += lines[i] + "\r\n";
    sendUpstream(head + "\r\n");
    if (headerValue(lines, "transfer-encoding").toLower().contains("chunked")) {
        state_ = State::Relay;
        return true;
    }
    // A missing Content-Length reads as 0, so readBody ends at once and the next head is expected.
    remaining_ = headerValue(lines, "content-length").toLongLong();
    state_ = State::Body;
    return true;
}

void ForwardProxyConnection::readBody()
{
    const qsizetype take = qsizetype(std::min<qint64>(remaining_, buffer_.size()));
    sendUpstream(buffer_.left(take));
    buffer_.remove(0, take);
    remaining_ -= take;
    if (remaining_ == 0)
        state_ = State::Head;
}

void ForwardProxyConnection::skipBody()
{
    const qsizetype take = qsizetype(std::min<qint64>(remaining_, buffer_.size()));
    buffer_.remove(0, take);
    remaining_ -= take;
    if (remaining_ == 0)
        answerUnauthorized();
}

// tinyproxy's answer to wrong credentials: HTTP/1.0 and a page without a length. Closing a socket
// with bytes it never read resets the connection; lingering for no time resets it here.
void ForwardProxyConnection::answerUnauthorized()
{
    state_ = State::Refused;
    buffer_.clear();
    client_->write("HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\nWWW-Authenticate: Basic realm=\"proxy\"\r\n"
                   "Connection: close\r\n\r\n<html><body><h1>Unauthorized</h1></body></html>\n");
    client_->flush();
    const linger reset{1, 0};
    ::setsockopt(int(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    client_->abort();
}

// One connection to the server at a time: a request for another port closes the one before.
void ForwardProxyConnection::openUpstream(quint16 port)
{
    // A live socket to the same port is reused, so requests on one client connection share it.
    if (upstream_ && upstreamPort_ == port && upstream_->state() != QAbstractSocket::UnconnectedState)
        return;
    if (upstream_) {
        // Cutting its signals first keeps the dropped socket from firing upstreamClosed or the 502
        // at this client.
        upstream_->disconnect(this);
        upstream_->abort();
        upstream_->deleteLater();
    }
    upstreamPort_ = port;
    upstream_ = new QTcpSocket(this);
    connect(upstream_, &QTcpSocket::connected, this, &ForwardProxyConnection::upstreamConnected);
    connect(upstream_, &QTcpSocket::readyRead, this, [this] { client_->write(upstream_->readAll()); });
    connect(upstream_, &QTcpSocket::disconnected, this, &ForwardProxyConnection::upstreamClosed);
    connect(upstream_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::ConnectionRefusedError)
            refuse("502 Bad Gateway");
    });
    upstream_->connectToHost(QHostAddress::LocalHost, port);
}

void ForwardProxyConnection::sendUpstream(const QByteArray& bytes)
{
    // Bytes written while connecting queue in pending_ and go out, in order, from
    // upstreamConnected.
    if (upstream_ && upstream_->state() == QAbstractSocket::ConnectedState)
        upstream_->write(bytes);
    else
        pending_ += bytes;
}

void ForwardProxyConnection::upstreamConnected()
{
    client_->write(std::exchange(connectedAnswer_, {}));
    upstream_->write(std::exchange(pending_, {}));
}

void ForwardProxyConnection::upstreamClosed()
{
    client_->write(upstream_->readAll());
    client_->disconnectFromHost();
}

void ForwardProxyConnection::refuse(const QByteArray& status, const QByteArray& headers)
{
    state_ = State::Refused;
    buffer_.clear();
    client_->write("HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 0\r\nConnection: close\r\n\r\n");
    client_->disconnectFromHost();
}

QByteArray ForwardProxyConnection::headerValue(const QList<QByteArray>& lines, const QByteArray& name)
{
    // Starts at 1 to skip the request line. Names are compared in lowercase, so callers pass
    // lowercase names, and the first match wins.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == name)
            return lines[i].mid(colon + 1).trimmed();
    }
    return {};
}
