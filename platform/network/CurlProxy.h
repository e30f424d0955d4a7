#pragma once

#include <QNetworkProxy>
#include <QUrl>

#include <optional>

typedef void CURL;

// Sends a libcurl transfer out the way the application's Qt requests go: through the proxy that
// Qt's network access picks for the address. That is the application proxy when one is set,
// otherwise the system's settings as Qt reads them (the environment's http_proxy, https_proxy and
// no_proxy, or the desktop's), and never a proxy for the local host. libcurl's own reading of the
// environment is switched off, so that the two never disagree (they read no_proxy differently).
// Any thread.
class CurlProxy {
public:
    // Sets the proxy options of a handle for a request to url; false when none of the proxies Qt
    // offers suits the request, which then fails as Qt's would.
    static bool apply(CURL* easy, const QUrl& url);

private:
    struct Choice {
        QNetworkProxy proxy;
        bool tunnel = false; // through CONNECT rather than as an HTTP proxy's request
    };
    static std::optional<Choice> choose(const QUrl& url);
    static QByteArray address(const Choice& choice);
};
