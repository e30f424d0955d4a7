#include "CurlProxy.h"

#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>

#include <curl/curl.h>

bool CurlProxy::apply(CURL* easy, const QUrl& url)
{
    const std::optional<Choice> choice = choose(url);
    if (!choice)
        return false;
    curl_easy_setopt(easy, CURLOPT_PROXY, address(*choice).constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, choice->tunnel ? 1L : 0L);
    const QNetworkProxy& proxy = choice->proxy;
    if (!proxy.user().isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user().toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password().toUtf8().constData());
    }
    return true;
}

// What Qt's HTTP requests do with the proxies the application's factory offers: the first that
// serves plain HTTP as a proxy (never for https), or that carries the connection through.
std::optional<CurlProxy::Choice> CurlProxy::choose(const QUrl& url)
{
    const bool encrypted = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    for (const QNetworkProxy& proxy : QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url))) {
        const bool httpProxy = proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy;
        if (!encrypted && httpProxy && proxy.capabilities().testFlag(QNetworkProxy::CachingCapability))
            return Choice{proxy, false};
        if (proxy.isTransparentProxy())
            return Choice{proxy, proxy.type() == QNetworkProxy::HttpProxy && !encrypted};
    }
    return std::nullopt;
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
