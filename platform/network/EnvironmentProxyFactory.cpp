/*
 * Chooses proxies for Qt requests and for CurlProxy from the proxy environment variables, falling
 * back to Qt's own settings. proxiesFor() is the core. It defers wholly to Qt once the program has
 * set its own proxy. It sends non-URL queries, non-HTTP schemes, local hosts and no_proxy matches
 * direct. After that it takes the proxy named for the scheme, and only when no variable names any
 * proxy does it use the desktop's. requestProxy() picks one entry from that list. An address that
 * cannot be used becomes an HTTP proxy without capabilities, so its requests fail, and it is
 * warned about once.
 */
#include "EnvironmentProxyFactory.h"

#include <QDebug>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxyQuery>
#include <QRegularExpression>
#include <QSet>

namespace {

// curl's port for a proxy named without one.
constexpr quint16 defaultProxyPort = 1080;

int defaultPort(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Says once per address why a proxy cannot be used, without the credentials it may carry.
void warnOnce(const QByteArray& address, const QString& shown, const QString& why)
{
    // The set is shared by every thread and guarded by the mutex; it gains one entry per distinct
    // address warned about.
    static QMutex mutex;
    static QSet<QByteArray> told;
    QMutexLocker lock(&mutex);
    if (told.contains(address))
        return;
    told.insert(address);
    qWarning().noquote() << QStringLiteral("proxy %1 cannot be used (%2): its requests fail").arg(shown, why);
}

} // namespace

QList<QNetworkProxy> EnvironmentProxyFactory::queryProxy(const QNetworkProxyQuery& query)
{
    return proxiesFor(query);
}

QList<QNetworkProxy> EnvironmentProxyFactory::proxiesFor(const QNetworkProxyQuery& query)
{
    // Qt stops using the system's settings once the program sets a proxy or factory of its own.
    if (!QNetworkProxyFactory::usesSystemConfiguration())
        return QNetworkProxyFactory::proxyForQuery(query);
    const QUrl url = query.url();
    const QString scheme = url.scheme().toLower();
    // These go direct whatever the variables say.
    if (query.queryType() != QNetworkProxyQuery::UrlRequest
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || isLocal(url.host())
        || isExempt(url))
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    // A named but unusable address still comes back here as the capability-less proxy, so the
    // request fails instead of going direct.
    if (const std::optional<QNetworkProxy> proxy = namedProxy(url))
        return {*proxy};
    // Some variable names a proxy, but none for this scheme (for example only https_proxy is set
    // and the URL is http): the request goes direct rather than through the desktop's settings.
    if (namesAnyProxy())
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return QNetworkProxyFactory::systemProxyForQuery(query);
}

// The first proxy that serves plain HTTP as a proxy (never for https), or that carries the
// connection through.
std::optional<QNetworkProxy> EnvironmentProxyFactory::requestProxy(const QUrl& url)
{
    const bool encrypted = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    for (const QNetworkProxy& proxy : proxiesFor(QNetworkProxyQuery(url))) {
        const bool httpProxy = proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
        // The list is best first and the first suitable entry wins. A proxy from unusable() has no
        // capabilities, so it passes neither test and the result is none.
        if ((!encrypted && httpProxy && proxy.capabilities().testFlag(QNetworkProxy::CachingCapability))
            || proxy.isTransparentProxy())
            return proxy;
    }
    return std::nullopt;
}

bool EnvironmentProxyFactory::isProxied(const QUrl& url)
{
    const std::optional<QNetworkProxy> proxy = requestProxy(url);
    // No suitable proxy counts as proxied, because such a request fails rather than going direct.
    return !proxy || proxy->type() != QNetworkProxy::NoProxy;
}

std::optional<QNetworkProxy> EnvironmentProxyFactory::namedProxy(const QUrl& url)
{
    const bool encrypted = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // all_proxy is read only when the scheme's own variable is empty.
    QByteArray address = variable(encrypted ? "https_proxy" : "http_proxy");
    if (address.isEmpty())
        address = variable("all_proxy");
    if (address.isEmpty())
        return std::nullopt;
    return proxyAt(address.trimmed());
}

bool EnvironmentProxyFactory::namesAnyProxy()
{
    return !variable("http_proxy").isEmpty() || !variable("https_proxy").isEmpty() || !variable("all_proxy").isEmpty();
}

bool EnvironmentProxyFactory::isLocal(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.startsWith(QLatin1String("localhost."), Qt::CaseInsensitive))
        return true;
    QHostAddress address;
    // setAddress() fails for host names, so only literal loopback addresses count here.
    return address.setAddress(host) && address.isLoopback();
}

bool EnvironmentProxyFactory::isExempt(const QUrl& url)
{
    const QByteArray list = variable("no_proxy");
    if (list.isEmpty())
        return false;
    // Only the whole value "*" exempts every host; a "*" among other entries matches nothing.
    if (list == "*")
        return true;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    const int port = url.port(defaultPort(url));
    for (const QString& entry : QString::fromUtf8(list).split(separators, Qt::SkipEmptyParts))
        if (matchesEntry(entry, url.host(), port))
            return true;
    return false;
}

bool EnvironmentProxyFactory::matchesEntry(QString entry, const QString& host, int port)
{
    // "host:port" and "[address]:port" hold for that port only.
    static const QRegularExpression withPort(QStringLiteral("^(\\[[^\\]]*\\]|[^:]+):(\\d+)$"));
    // "[::1]:8080" gives "[::1]" and 8080. An unbracketed IPv6 entry such as "fd00::1" has several
    // colons, so the pattern fails and no port is split off.
    if (const QRegularExpressionMatch match = withPort.match(entry); match.hasMatch()) {
        if (match.captured(2).toInt() != port)
            return false;
        entry = match.captured(1);
    }
    if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
        entry = entry.mid(1, entry.size() - 2);

    QHostAddress address;
    // A literal address in the URL is compared as an address. Name entries do not parse as
    // addresses, so they match nothing here.
    if (address.setAddress(host)) {
        const QPair<QHostAddress, int> subnet = QHostAddress::parseSubnet(entry);
        // Without a prefix, or with a prefix of 0, the entry is that address alone.
        if (!entry.contains(QLatin1Char('/')) || subnet.second == 0)
            return QHostAddress(entry.section(QLatin1Char('/'), 0, 0)) == address;
        return address.isInSubnet(subnet);
    }

    QString name = host;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (entry.endsWith(QLatin1Char('.')))
        entry.chop(1);
    // "*.example.com" becomes ".example.com" and then "example.com"; an entry of "." or "*." ends
    // empty and matches nothing.
    if (entry.startsWith(QLatin1String("*.")))
        entry.remove(0, 1);
    if (entry.startsWith(QLatin1Char('.')))
        entry.remove(0, 1);
    if (entry.isEmpty())
        return false;
    // The entry "example.com" matches example.com and a.example.com, but not badexample.com.
    return name.compare(entry, Qt::CaseInsensitive) == 0
           || name.endsWith(QLatin1Char('.') + entry, Qt::CaseInsensitive);
}

QNetworkProxy EnvironmentProxyFactory::proxyAt(const QByteArray& address)
{
    // An address without a scheme is read as http: "proxy:3128" is an HTTP proxy at host proxy,
    // port 3128.
    const QUrl url = QUrl::fromEncoded(address.contains("://") ? address : "http://" + address);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty())
        return unusable(address, QStringLiteral("not an address"));
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(defaultProxyPort)),
                        url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    if (scheme == QLatin1String("http"))
        return proxy;
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        proxy.setType(QNetworkProxy::Socks5Proxy);
        // socks5h: the proxy looks the host name up; socks5: this machine does.
        if (scheme == QLatin1String("socks5"))
            proxy.setCapabilities(proxy.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
        return proxy;
    }
    // Any other scheme, such as https or socks4, lands here.
    return unusable(address, QStringLiteral("%1 proxies are not supported").arg(scheme));
}

// A proxy that neither Qt nor CurlProxy takes for any request, so that the request fails.
QNetworkProxy EnvironmentProxyFactory::unusable(const QByteArray& address, const QString& why)
{
    // This reads the address the same way proxyAt() does, so the logged host matches the one
    // refused.
    const QUrl url = QUrl::fromEncoded(address.contains("://") ? address : "http://" + address);
    // Credentials in the address are removed before it is logged.
    const QString shown = url.isValid() ? url.adjusted(QUrl::RemoveUserInfo).toDisplayString() : QStringLiteral("(unreadable)");
    warnOnce(address, shown, why);
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(defaultProxyPort)));
    // Clearing all capabilities takes away both caching and tunnelling, so requestProxy() rejects
    // the proxy.
    proxy.setCapabilities({});
    return proxy;
}

QByteArray EnvironmentProxyFactory::variable(const char* name)
{
    // The lower-case name wins; the upper-case one is read only when it is unset or empty.
    const QByteArray value = qgetenv(name);
    if (!value.isEmpty())
        return value;
    return qgetenv(QByteArray(name).toUpper().constData());
}
