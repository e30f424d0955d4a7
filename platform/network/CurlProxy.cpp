#include "CurlProxy.h"

#include "EnvironmentProxyFactory.h"

#include <curl/curl.h>

CurlProxy::Route CurlProxy::apply(CURL* easy, const QUrl& url)
{
    const std::optional<Choice> choice = choose(url);
    if (!choice)
        return Route::Unsuitable;
    const QByteArray proxyAddress = address(*choice);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxyAddress.constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, choice->tunnel ? 1L : 0L);
    const QNetworkProxy& proxy = choice->proxy;
    if (!proxy.user().isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
    }
    if (proxyAddress.isEmpty())
        return Route::Direct;
    return forwards(*choice, url) ? Route::Forwarded : Route::Tunnelled;
}

std::optional<CurlProxy::Choice> CurlProxy::choose(const QUrl& url)
{
    const std::optional<QNetworkProxy> proxy = EnvironmentProxyFactory::requestProxy(url);
    if (!proxy)
        return std::nullopt;
    // An HTTP proxy that does not serve requests itself carries them through a tunnel.
    const bool encrypted = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const bool tunnel = proxy->type() == QNetworkProxy::HttpProxy && !encrypted
                        && !proxy->capabilities().testFlag(QNetworkProxy::CachingCapability);
    return Choice{*proxy, tunnel};
}

// Whether libcurl hands the request itself to the proxy. It carries https through an HTTP proxy in a
// tunnel whatever CURLOPT_HTTPPROXYTUNNEL says, and a SOCKS proxy only ever carries the connection.
bool CurlProxy::forwards(const Choice& choice, const QUrl& url)
{
    const QNetworkProxy::ProxyType type = choice.proxy.type();
    const bool encrypted = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return (type == QNetworkProxy::HttpProxy || type == QNetworkProxy::HttpCachingProxy) && !encrypted && !choice.tunnel;
}

// The proxy as libcurl names it; empty for none.
QByteArray CurlProxy::address(const Choice& choice)
{
    const QNetworkProxy& proxy = choice.proxy;
    QUrl address;
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
        address.setScheme(QStringLiteral("http"));
        break;
    case QNetworkProxy::Socks5Proxy:
        // Whether the proxy or this machine looks the host name up.
        address.setScheme(proxy.capabilities().testFlag(QNetworkProxy::HostNameLookupCapability) ? QStringLiteral("socks5h")
                                                                                                  : QStringLiteral("socks5"));
        break;
    default:
        return QByteArray("");
    }
    address.setHost(proxy.hostName());
    address.setPort(proxy.port());
    return address.toEncoded();
}
