#include "CurlProxy.h"
#include "TestHelpers.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPair>
#include <QUrl>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

// An answer may be a proxy's own only where libcurl hands the request to the proxy; where the proxy
// carries the connection (a CONNECT tunnel, SOCKS) every answer is the server's. The route
// CurlProxy tells is judged by what libcurl sends a socket standing for the proxy.

static void PrintTo(CurlProxy::Route route, std::ostream* os)
{
    static const char* const names[] = {"Unsuitable", "Direct", "Forwarded", "Tunnelled"};
    *os << names[int(route)];
}

namespace {

const QByteArray forwardedRequest = "GET http://";

// A listening socket on 127.0.0.1 standing for a proxy.
class StandInProxy {
public:
    StandInProxy() { listener_ = testing_support::loopbackListener(&port_); }
    ~StandInProxy()
    {
        if (listener_ >= 0)
            ::close(listener_);
    }

    quint16 port() const { return port_; }

    // Takes one connection and reads until its bytes can no longer begin a forwarded request, or
    // they do; then closes it.
    QByteArray firstBytes() const
    {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 30000) != 1)
            return {};
        const int connection = ::accept(listener_, nullptr, nullptr);
        QByteArray bytes;
        char buffer[256];
        while (bytes.size() < forwardedRequest.size() && forwardedRequest.startsWith(bytes)) {
            const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            bytes.append(buffer, received);
        }
        ::close(connection);
        return bytes;
    }

private:
    int listener_ = -1;
    quint16 port_ = 0;
};

struct RouteCase {
    const char* name;
    const char* variable; // names the stand-in, "<port>" its port; none: Qt's application proxy
    QByteArray proxy;
    QByteArray url;
    CurlProxy::Route route;
    friend void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }
};

const char* const proxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                      "ALL_PROXY", "no_proxy", "NO_PROXY"};

class CurlProxyRouteTest : public ::testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override { clear(); }
    void TearDown() override
    {
        clear();
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }

    static void clear()
    {
        for (const char* name : proxyVariables)
            qunsetenv(name);
    }
};

TEST_P(CurlProxyRouteTest, ARequestIsForwardedExactlyWhereLibcurlHandsItToTheProxy)
{
    const RouteCase& c = GetParam();
    StandInProxy proxy;
    ASSERT_NE(proxy.port(), 0);
    if (c.variable) {
        qputenv(c.variable, QByteArray(c.proxy).replace("<port>", QByteArray::number(proxy.port())));
    } else {
        // A proxy that only carries connections, as the desktop's settings may name one.
        QNetworkProxy tunnelling(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(proxy.port()));
        tunnelling.setCapabilities(QNetworkProxy::TunnelingCapability);
        QNetworkProxy::setApplicationProxy(tunnelling);
    }

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, c.url.constData());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 30000L); // only should the stand-in fail
    const CurlProxy::Route route = CurlProxy::apply(easy.get(), QUrl::fromEncoded(c.url));
    std::thread sending([&] { curl_easy_perform(easy.get()); });
    const QByteArray sent = proxy.firstBytes();
    sending.join();

    EXPECT_EQ(route, c.route);
    ASSERT_FALSE(sent.isEmpty()) << "libcurl sent nothing to the proxy";
    EXPECT_EQ(sent.startsWith(forwardedRequest), route == CurlProxy::Route::Forwarded) << sent.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, CurlProxyRouteTest,
    ::testing::Values(
        RouteCase{"httpProxyForHttp", "http_proxy", "127.0.0.1:<port>", "http://web.example.test/",
                  CurlProxy::Route::Forwarded},
        RouteCase{"httpProxyForHttps", "https_proxy", "http://127.0.0.1:<port>", "https://web.example.test/",
                  CurlProxy::Route::Tunnelled},
        RouteCase{"socks5ForHttp", "all_proxy", "socks5h://127.0.0.1:<port>", "http://web.example.test/",
                  CurlProxy::Route::Tunnelled},
        RouteCase{"tunnellingProxyForHttp", nullptr, {}, "http://web.example.test/", CurlProxy::Route::Tunnelled}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
