#include "CurlProxy.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <optional>

// The application reads the proxy variables as curl reads them: libcurl itself, reading the
// environment on its own, is the judge of every case, but for the few where the application
// differs on purpose.

namespace {

// Where a request goes: the port of the proxy it is sent to, direct, or nowhere (it fails).
constexpr int direct = 0;
constexpr int fails = -1;
// Direct connections are turned to this port, so that none is ever made to the hosts named.
constexpr int directPort = 9;

struct ReadingCase {
    const char* name;
    QList<QPair<const char*, QByteArray>> environment;
    QByteArray url;
    std::optional<int> ownRoute = std::nullopt; // where the application differs from curl on purpose
    friend void PrintTo(const ReadingCase& c, std::ostream* os) { *os << c.name; }
};

// Keeps the port of the first connection libcurl opens, and opens none.
curl_socket_t refuseSocket(void* port, curlsocktype, curl_sockaddr* address)
{
    if (address->family == AF_INET)
        *static_cast<int*>(port) = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
    else if (address->family == AF_INET6)
        *static_cast<int*>(port) = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
    return CURL_SOCKET_BAD;
}

// Where libcurl sends a request to url: reading the environment itself, or set up by CurlProxy.
int route(const QByteArray& url, bool throughCurlProxy)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> connectTo(
        curl_slist_append(nullptr, QByteArray("::127.0.0.1:" + QByteArray::number(directPort)).constData()),
        &curl_slist_free_all);
    int port = fails;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, connectTo.get());
    curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETFUNCTION, &refuseSocket);
    curl_easy_setopt(easy.get(), CURLOPT_OPENSOCKETDATA, &port);
    if (throughCurlProxy && CurlProxy::apply(easy.get(), QUrl::fromEncoded(url)) == CurlProxy::Route::Unsuitable)
        return fails;
    curl_easy_perform(easy.get());
    return port == directPort ? direct : port;
}

const char* const proxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                      "ALL_PROXY", "no_proxy", "NO_PROXY"};

class EnvironmentProxyFactoryTest : public ::testing::TestWithParam<ReadingCase> {
protected:
    void SetUp() override
    {
        for (const char* name : proxyVariables)
            qunsetenv(name);
        for (const auto& [name, value] : GetParam().environment)
            qputenv(name, value);
    }
    void TearDown() override
    {
        for (const char* name : proxyVariables)
            qunsetenv(name);
    }
};

TEST_P(EnvironmentProxyFactoryTest, RequestsGoWhereCurlSendsThem)
{
    const ReadingCase& c = GetParam();
    EXPECT_EQ(route(c.url, true), c.ownRoute ? *c.ownRoute : route(c.url, false));
}

const QByteArray httpProxy = "127.0.0.1:3001";
const QByteArray httpsProxy = "http://127.0.0.1:3002";
const QByteArray allProxy = "http://127.0.0.1:3003";
const QByteArray upperHttpProxy = "127.0.0.1:3011";
const QByteArray upperHttpsProxy = "http://127.0.0.1:3012";
const QByteArray upperAllProxy = "http://127.0.0.1:3013";
const QByteArray web = "http://web.example.test/";
const QByteArray secureWeb = "https://web.example.test/";

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentProxyFactoryTest,
    ::testing::Values(
        // Which variable names the proxy.
        ReadingCase{"httpProxy", {{"http_proxy", httpProxy}}, web},
        ReadingCase{"httpProxyIsNotForHttps", {{"http_proxy", httpProxy}}, secureWeb},
        ReadingCase{"httpsProxy", {{"http_proxy", httpProxy}, {"https_proxy", httpsProxy}}, secureWeb},
        ReadingCase{"upperCaseHttpsProxy", {{"HTTPS_PROXY", upperHttpsProxy}}, secureWeb},
        ReadingCase{"lowerCaseFirst", {{"https_proxy", httpsProxy}, {"HTTPS_PROXY", upperHttpsProxy}}, secureWeb},
        ReadingCase{"allProxyAlone", {{"all_proxy", allProxy}}, web},
        ReadingCase{"allProxyForHttps", {{"all_proxy", allProxy}}, secureWeb},
        ReadingCase{"upperCaseAllProxy", {{"ALL_PROXY", upperAllProxy}}, web},
        ReadingCase{"schemeBeforeAll", {{"http_proxy", httpProxy}, {"all_proxy", allProxy}}, web},
        ReadingCase{"emptyIsUnset", {{"http_proxy", ""}, {"ALL_PROXY", upperAllProxy}}, web},
        ReadingCase{"defaultPort", {{"http_proxy", "http://127.0.0.1"}}, web},
        ReadingCase{"credentials", {{"http_proxy", "http://user:p%40ss@127.0.0.1:3001"}}, web},
        ReadingCase{"socks5", {{"all_proxy", "socks5://127.0.0.1:3003"}}, secureWeb},
        ReadingCase{"socks5h", {{"all_proxy", "socks5h://127.0.0.1:3003"}}, web},
        // Which hosts no_proxy takes out of the proxy's way.
        ReadingCase{"noProxyStar", {{"http_proxy", httpProxy}, {"no_proxy", "*"}}, web},
        ReadingCase{"upperCaseNoProxyStar", {{"ALL_PROXY", upperAllProxy}, {"NO_PROXY", "*"}}, secureWeb},
        ReadingCase{"starAmongOthers", {{"http_proxy", httpProxy}, {"no_proxy", "other.test,*"}}, web},
        ReadingCase{"blankStar", {{"http_proxy", httpProxy}, {"no_proxy", " * "}}, web},
        ReadingCase{"domain", {{"http_proxy", httpProxy}, {"no_proxy", "example.test"}}, web},
        ReadingCase{"dottedDomain", {{"http_proxy", httpProxy}, {"no_proxy", ".example.test"}}, web},
        ReadingCase{"domainWithItsRootDot", {{"http_proxy", httpProxy}, {"no_proxy", "example.test."}}, web},
        ReadingCase{"hostWithItsRootDot", {{"http_proxy", httpProxy}, {"no_proxy", "example.test"}},
                    "http://web.example.test./"},
        ReadingCase{"otherCase", {{"http_proxy", httpProxy}, {"no_proxy", "Example.TEST"}}, "http://WEB.example.test/"},
        ReadingCase{"tailOfAName", {{"http_proxy", httpProxy}, {"no_proxy", "ample.test"}}, web},
        ReadingCase{"commasAndBlanks", {{"http_proxy", httpProxy}, {"no_proxy", "other.test, ,web.example.test"}}, web},
        ReadingCase{"blanksAlone", {{"http_proxy", httpProxy}, {"no_proxy", "other.test web.example.test"}}, web},
        ReadingCase{"upperCaseNoProxy", {{"http_proxy", httpProxy}, {"NO_PROXY", "example.test"}}, web},
        ReadingCase{"lowerCaseNoProxyFirst", {{"http_proxy", httpProxy}, {"no_proxy", "other.test"}, {"NO_PROXY", "example.test"}}, web},
        ReadingCase{"address", {{"http_proxy", httpProxy}, {"no_proxy", "10.1.2.3"}}, "http://10.1.2.3/"},
        ReadingCase{"subnet", {{"http_proxy", httpProxy}, {"no_proxy", "10.0.0.0/8"}}, "http://10.1.2.3/"},
        ReadingCase{"outsideTheSubnet", {{"http_proxy", httpProxy}, {"no_proxy", "10.1.2.0/24"}}, "http://10.1.3.3/"},
        ReadingCase{"prefixOfNothing", {{"http_proxy", httpProxy}, {"no_proxy", "10.1.2.3/0"}}, "http://10.9.9.9/"},
        ReadingCase{"nameIsNotAnAddress", {{"http_proxy", httpProxy}, {"no_proxy", "10.1.2.3"}}, web},
        // Where the application reads otherwise on purpose.
        ReadingCase{"upperCaseHttpProxy", {{"HTTP_PROXY", upperHttpProxy}}, web, 3011},
        ReadingCase{"starredDomain", {{"http_proxy", httpProxy}, {"no_proxy", "*.example.test"}}, web, direct},
        ReadingCase{"entryForThePort", {{"http_proxy", httpProxy}, {"no_proxy", "web.example.test:8080"}},
                    "http://web.example.test:8080/", direct},
        ReadingCase{"entryForAnotherPort", {{"http_proxy", httpProxy}, {"no_proxy", "web.example.test:8080"}}, web},
        // libcurl 7.88 takes an IPv6 host for a name here; later ones match the subnet.
        ReadingCase{"v6Subnet", {{"http_proxy", httpProxy}, {"no_proxy", "fd00::/8"}}, "http://[fd00::5]/", direct},
        ReadingCase{"localHost", {{"http_proxy", httpProxy}}, "http://localhost:8080/", direct},
        ReadingCase{"loopback", {{"http_proxy", httpProxy}}, "http://127.0.0.2:8080/", direct},
        ReadingCase{"httpsProxyServer", {{"http_proxy", "https://127.0.0.1:3001"}}, web, fails},
        ReadingCase{"socks4", {{"all_proxy", "socks4://127.0.0.1:3003"}}, web, fails}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
