#pragma once

#include <QNetworkProxyFactory>
#include <QUrl>

#include <optional>

// The way out of an HTTP or HTTPS request, read from the environment as curl reads it, so that the
// application's Qt requests and its libcurl transfers go out as the user's other tools do:
// - the scheme's own variable (http_proxy, https_proxy, the upper-case form where the lower-case
//   one is unset or empty), else all_proxy or ALL_PROXY; "host:port" alone is an HTTP proxy on
//   that port, a missing port is 1080; credentials in the address go to the proxy;
// - no_proxy (else NO_PROXY) names the hosts reached directly: "*" (exactly) every host; "example.com"
//   or ".example.com" that host and every host under it; an address, or a subnet ("10.0.0.0/8",
//   "fd00::/8"), the hosts at it. Entries are separated by commas or blanks.
// Beyond curl: HTTP_PROXY is read like http_proxy (curl refuses it as a guard for CGI programs,
// which this is not), "*.example.com" counts as ".example.com", an entry "host:port" holds for that
// port only, and the local host (localhost, loopback addresses) is never proxied, as in Qt.
//
// Where no variable names a proxy, the desktop's settings as Qt reads them apply (still under
// no_proxy). Where the program itself has set a proxy or a factory through Qt, that takes the place
// of all of this. A proxy that the network code cannot speak (https://, socks4://) makes the
// request fail rather than go out directly. Thread-safe.
class EnvironmentProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

    // The proxies for a request, best first, as the factory gives them to Qt.
    static QList<QNetworkProxy> proxiesFor(const QNetworkProxyQuery& query);
    // The one an HTTP request to url takes, chosen from those as Qt's HTTP requests choose (NoProxy
    // to go direct); none when no proxy offered suits the request, which then fails.
    static std::optional<QNetworkProxy> requestProxy(const QUrl& url);
    // An HTTP request to url goes out through a proxy (or fails for want of one that suits it).
    static bool isProxied(const QUrl& url);

private:
    // The proxy the environment names for the URL; none when no variable names one for it.
    static std::optional<QNetworkProxy> namedProxy(const QUrl& url);
    // Some variable names a proxy, for any scheme.
    static bool namesAnyProxy();
    static bool isLocal(const QString& host);
    static bool isExempt(const QUrl& url);
    static bool matchesEntry(QString entry, const QString& host, int port);
    static QNetworkProxy proxyAt(const QByteArray& address);
    static QNetworkProxy unusable(const QByteArray& address, const QString& why);
    // The variable's value, else its upper-case form's; empty when neither holds anything.
    static QByteArray variable(const char* name);
};
