/*
 * Keeps the proxy's settings and its log of requests behind one mutex, shared by the test's thread
 * and the proxy's serving thread. The listener made in start runs on that thread, and from there
 * its connections read the settings and call record.
 */
#include "FakeForwardProxy.h"

#include "ForwardProxyListener.h"


FakeForwardProxy::FakeForwardProxy() = default;

FakeForwardProxy::~FakeForwardProxy()
{
    thread_.stop();
}

bool FakeForwardProxy::start()
{
    listener_ = new ForwardProxyListener(this);
    thread_.start(listener_, QStringLiteral("fake-forward-proxy"));
    // Success is judged by the port that listen stored; 0 means there is no port.
    thread_.run([this] { port_ = listener_->listen(); });
    return port_ != 0;
}

QString FakeForwardProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void FakeForwardProxy::reach(const QString& host)
{
    QMutexLocker lock(&mutex_);
    // Names are lowered both when stored and when looked up, so matching ignores case.
    hosts_.insert(host.toLower());
}

bool FakeForwardProxy::canReach(const QString& host) const
{
    QMutexLocker lock(&mutex_);
    return hosts_.contains(host.toLower());
}

void FakeForwardProxy::requireCredentials(const QString& user, const QString& password)
{
    QMutexLocker lock(&mutex_);
    // The exact header value to expect: user and pass give "Basic dXNlcjpwYXNz".
    authorization_ = "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

QByteArray FakeForwardProxy::requiredAuthorization() const
{
    QMutexLocker lock(&mutex_);
    return authorization_;
}

void FakeForwardProxy::answerWrongCredentialsAsTinyproxy()
{
    QMutexLocker lock(&mutex_);
    wrongCredentialsAsTinyproxy_ = true;
}

bool FakeForwardProxy::answersWrongCredentialsAsTinyproxy() const
{
    QMutexLocker lock(&mutex_);
    return wrongCredentialsAsTinyproxy_;
}

QList<FakeForwardProxy::Request> FakeForwardProxy::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

QList<FakeForwardProxy::Request> FakeForwardProxy::requestsFor(const QString& host) const
{
    QList<Request> matching;
    // Filters a copy taken from requests(), so the lock is not held while filtering.
    for (const Request& request : requests())
        if (request.url.host().compare(host, Qt::CaseInsensitive) == 0)
            matching.append(request);
    return matching;
}

void FakeForwardProxy::record(const Request& request)
{
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}
