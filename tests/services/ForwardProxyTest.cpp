#include "FakeForwardProxy.h"
#include "FakeLogService.h"
#include "LoginService.h"
#include "NameServiceSandbox.h"
#include "SVANEvent.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyInternal.h"
#include "UploadEngineSupport.h"

#include <SerialQueue.h>
#include <UserDefaults.h>

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>

// Every request of the application takes the way out its web-API requests take through Qt: the
// proxy the environment or the application names, but for the hosts no_proxy names. The services'
// host name resolves nowhere; only the proxy reaches it.

namespace {

using namespace std::chrono_literals;
using testing_support::FakeLogService;
using testing_support::waitUntil;

const QString proxiedHost = QStringLiteral("services.vantelor.test");
const QString directHost = QStringLiteral("direct.vantelor.test");
const QByteArray accepted = R"({"code":0,"id":"777"})";

// What one round of the application's requests left at a host.
struct Round {
    QList<QByteArray> methods;   // as the proxy saw them, in order
    QStringList paths;
    bool everyRequestPassed = true;
};

class ForwardProxyTest : public UploadEngineTest {
protected:
    void SetUp() override
    {
        UploadEngineTest::SetUp();
        ASSERT_TRUE(proxy.start());
        proxy.reach(proxiedHost);
        server.answer("GET /api/mobile.php?action=login", FakeResponse::json(R"({"code":0,"user":{"bid":"10001"}})"));
        server.answer("POST /upload/video/", FakeResponse::json(accepted));
        server.answer("POST /upload/picture/", FakeResponse::json(accepted));
        report(4);
    }

    static QString at(const QString& host, const QString& base, const QString& path = {})
    {
        QUrl url(base);
        url.setHost(host);
        return url.toString() + path;
    }

    // Logs in, sends a video package and a picture and posts an analytics envelope, all to host.
    void sendEverythingTo(const QString& host)
    {
        qputenv("VANTELOR_WEB_API_URL", at(host, server.baseUrl()).toUtf8());
        LoginService login(QStringLiteral("player@example.com"), QStringLiteral("secret"));
        RecordingServiceDelegate loggedIn;
        ASSERT_TRUE(run(login, loggedIn));
        EXPECT_EQ(loggedIn.finished, 1) << loggedIn.error.localizedDescription().toStdString();

        const qsizetype completed = delegate.completed.size();
        engine->newUploadTaskForVideo(videoPackage(host), false, QStringLiteral("标题"), "{}",
                                      at(host, server.baseUrl(), "/upload/video"), {});
        const QString picture = QDir(uploadFolder).filePath(host + ".JPG.zip");
        writeFile(picture, 20000);
        engine->newUploadTaskForPhoto(picture, false, 31, "{}", at(host, server.baseUrl(), "/upload/picture"), {});
        ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() + delegate.failures.size() == completed + 2; }, 30s));
        EXPECT_EQ(delegate.failures, (QList<QPair<QString, QString>>{}));

        postEnvelope(at(host, logs.url(FakeLogService::Primary)));
    }

    void postEnvelope(const QString& address)
    {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath("defaults.ini"));
        stelvix::TallyApp app(&defaults);
        app.setAppid(QStringLiteral("appkey"));
        stelvix::TallyEngine::Environment environment;
        environment.app = &app;
        environment.defaults = &defaults;
        environment.cachesPath = folder.filePath("Caches");
        environment.primaryUrl = address;
        environment.fallbackUrl = address;
        environment.access = [] { return QStringLiteral("WiFi"); };
        environment.identifier = [](const QString&) { return QStringLiteral("ID"); };
        stelvix::TallyEngine analytics(environment);
        const int before = logs.requestCount();
        auto record = std::make_shared<stelvix::SVANEvent>(QStringLiteral("S"), 1400000000.0);
        record->setEvent_id(QStringLiteral("e"));
        analytics.store().addEvent(record);
        analytics.executor().async([&] { analytics.store().beginPerformJob(); });
        ASSERT_TRUE(waitUntil([&] { return logs.requestCount() > before; }, 30s));
        EXPECT_TRUE(logs.requests().last().envelope.valid) << logs.requests().last().envelope.problem.toStdString();
        analytics.waitForIdle(30000);
    }

    Round roundAt(const QString& host) const
    {
        Round round;
        for (const FakeForwardProxy::Request& request : proxy.requestsFor(host)) {
            round.everyRequestPassed = round.everyRequestPassed && request.passed;
            if (!request.passed)
                continue; // asked for the credentials
            round.methods.append(request.method);
            round.paths.append(request.url.path());
        }
        return round;
    }

    FakeForwardProxy proxy;
    FakeLogService logs;
};

const QList<QByteArray> everyMethod{"GET", "POST", "POST", "POST"};
const QStringList everyPath{"/api/mobile.php", "/upload/video/", "/upload/picture/", "/app_logs"};

// The environment names a proxy that asks for credentials, and a host that is reached straight.
TEST_F(ForwardProxyTest, EveryRequestGoesThroughTheEnvironmentsProxyButThoseForHostsInNoProxy)
{
    if (!NameServiceSandbox::isInside())
        return NameServiceSandbox::runThisTestInside();
    ASSERT_TRUE(NameServiceSandbox::useHostsOnly({{directHost, "127.0.0.1"}}));
    proxy.requireCredentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
    for (const char* other : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "NO_PROXY"})
        qunsetenv(other);
    QUrl withCredentials(proxy.url());
    withCredentials.setUserName(QStringLiteral("tester"));
    withCredentials.setPassword(QStringLiteral("s3cret"));
    qputenv("http_proxy", withCredentials.toEncoded());
    qputenv("no_proxy", directHost.toUtf8());

    sendEverythingTo(proxiedHost);
    const Round proxied = roundAt(proxiedHost);
    EXPECT_EQ(proxied.methods, everyMethod);
    EXPECT_EQ(proxied.paths, everyPath);
    const qsizetype requests = server.requestCount();
    ASSERT_EQ(requests, 3);

    sendEverythingTo(directHost);
    EXPECT_EQ(roundAt(directHost).methods, QList<QByteArray>{}) << "no_proxy names the host";
    EXPECT_EQ(server.requestCount(), 2 * requests);
    EXPECT_EQ(logs.requestCount(), 2);
}

// The application's own proxy, set through Qt, carries every request as it carries Qt's.
TEST_F(ForwardProxyTest, QtsApplicationProxyCarriesEveryRequest)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    const auto restore = qScopeGuard([] {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    });
    sendEverythingTo(proxiedHost);
    const Round proxied = roundAt(proxiedHost);
    EXPECT_TRUE(proxied.everyRequestPassed);
    EXPECT_EQ(proxied.methods, everyMethod);
    EXPECT_EQ(proxied.paths, everyPath);
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_EQ(logs.requestCount(), 1);
}

} // namespace
