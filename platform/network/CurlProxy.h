#pragma once

#include <QNetworkProxy>
#include <QUrl>

#include <optional>

typedef void CURL;

// Sends a libcurl transfer out the way the application's Qt requests go: through the proxy that
// EnvironmentProxyFactory gives for the address (Qt's own application proxy where the program set
// one), and never through a proxy for the local host. libcurl's own reading of the environment is
// switched off, so that the two never disagree. Any thread.
class CurlProxy {
public:
    enum class Route {
        Unsuitable, // no proxy offered suits the request, which then fails as Qt's would
        Direct,
        Forwarded, // an HTTP proxy takes the request and sends it on: it may answer it itself
        Tunnelled, // the proxy carries the connection (CONNECT, SOCKS): it answers only a CONNECT
    };

    // Sets the proxy options of a handle for a request to url.
    static Route apply(CURL* easy, const QUrl& url);

private:
    struct Choice {
        QNetworkProxy proxy;
        bool tunnel = false; // through CONNECT rather than as an HTTP proxy's request
    };
    static std::optional<Choice> choose(const QUrl& url);
    static bool forwards(const Choice& choice, const QUrl& url);
    static QByteArray address(const Choice& choice);
};
