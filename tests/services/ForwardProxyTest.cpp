#include "FakeForwardProxy.h"
#include "FakeLogService.h"
#include "FakeServerCertificate.h"
#include "LoginService.h"
#include "NameServiceSandbox.h"
#include "SVANEvent.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyInternal.h"
#include "UploadEngineSupport.h"
#include "UploadTask.h"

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
using testing_support::closedPort;
using testing_support::spinEventLoop;
using testing_support::waitUntil;

const QString proxiedHost = QStringLiteral("services.vantelor.test");
const QString directHost = QStringLiteral("direct.vantelor.test");
const QByteArray accepted = R"({"code":0,"id":"777"})";
const char* const proxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                      "ALL_PROXY", "no_proxy", "NO_PROXY"};

using Environment = QList<QPair<const char*, QString>>;

// Leaves the proxy variables as the environment given says, and nothing else set.
void useProxyEnvironment(const Environment& environment)
{
    for (const char* name : proxyVariables)
        qunsetenv(name);
    for (const auto& [name, value] : environment)
        qputenv(name, value.toUtf8());
}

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

    // Queues a video package and a picture for the proxied host, each small enough to go out whole
    // before a proxy's answer is read: their paths.
    std::pair<QString, QString> queueVideoAndPicture()
    {
        const QString video = videoPackage(QStringLiteral("video"), 300000);
        engine->newUploadTaskForVideo(video, false, QStringLiteral("标题"), "{}",
                                      at(proxiedHost, server.baseUrl(), "/upload/video"), {});
        const QString picture = QDir(uploadFolder).filePath("picture.JPG.zip");
        writeFile(picture, 20000);
        engine->newUploadTaskForPhoto(picture, false, 31, "{}", at(proxiedHost, server.baseUrl(), "/upload/picture"), {});
        return {video, picture};
    }

    // Quits and starts again: a new engine reloads the user's stored tasks on Wi-Fi.
    void restartApplication()
    {
        engine.reset();
        makeEngine();
        report(4);
        engine->initLocalUploadTask();
    }

    // The fake proxy's address with the user it asks for and this password, as http_proxy names it.
    QString proxyWith(const QString& password) const
    {
        QUrl address(proxy.url());
        address.setUserName(QStringLiteral("tester"));
        address.setPassword(password);
        return QString::fromUtf8(address.toEncoded());
    }

    bool storedAwaitingAnswer(const QString& filePath) const
    {
        for (const UploadTask& task : UploadTask::findAll(*store))
            if (task.filePath() == filePath)
                return task.awaitingAnswer();
        return false;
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

const QString sentWholeMayHaveArrived = QStringLiteral("，可能已上传，重新上传可能重复发布");

const QList<QByteArray> everyMethod{"GET", "POST", "POST", "POST"};
const QStringList everyPath{"/api/mobile.php", "/upload/video/", "/upload/picture/", "/app_logs"};

// The environment names a proxy that asks for credentials, and a host that is reached straight.
TEST_F(ForwardProxyTest, EveryRequestGoesThroughTheEnvironmentsProxyButThoseForHostsInNoProxy)
{
    if (!NameServiceSandbox::isInside())
        return NameServiceSandbox::runThisTestInside();
    ASSERT_TRUE(NameServiceSandbox::useHostsOnly({{directHost, "127.0.0.1"}}));
    proxy.requireCredentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
    QUrl withCredentials(proxy.url());
    withCredentials.setUserName(QStringLiteral("tester"));
    withCredentials.setPassword(QStringLiteral("s3cret"));
    useProxyEnvironment({{"http_proxy", QString::fromUtf8(withCredentials.toEncoded())}, {"no_proxy", directHost}});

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

// The environment read as curl reads it: no_proxy=* takes every host out of the proxy's way,
// all_proxy alone names the proxy of every request, a domain in no_proxy covers the hosts under it.
struct EnvironmentCase {
    const char* name;
    Environment environment; // "<proxy>" stands for the fake proxy's address
    bool throughProxy;
    friend void PrintTo(const EnvironmentCase& c, std::ostream* os) { *os << c.name; }
};

class ProxyEnvironmentTest : public ForwardProxyTest, public ::testing::WithParamInterface<EnvironmentCase> {};

// Where the requests go through the proxy, they are sent to a host that only the proxy can reach;
// where they go direct, to one this machine resolves.
TEST_P(ProxyEnvironmentTest, EveryRequestTakesTheWayCurlWould)
{
    if (!NameServiceSandbox::isInside())
        return NameServiceSandbox::runThisTestInside();
    ASSERT_TRUE(NameServiceSandbox::useHostsOnly({{directHost, "127.0.0.1"}}));
    const EnvironmentCase& c = GetParam();
    Environment environment = c.environment;
    for (auto& assignment : environment)
        assignment.second.replace(QStringLiteral("<proxy>"), proxy.url());
    useProxyEnvironment(environment);

    const QString host = c.throughProxy ? proxiedHost : directHost;
    sendEverythingTo(host);
    const Round round = roundAt(host);
    EXPECT_EQ(round.methods, c.throughProxy ? everyMethod : QList<QByteArray>{});
    EXPECT_EQ(round.paths, c.throughProxy ? everyPath : QStringList{});
    EXPECT_EQ(server.requestCount(), 3);
    EXPECT_EQ(logs.requestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, ProxyEnvironmentTest,
    ::testing::Values(EnvironmentCase{"noProxyStar", {{"http_proxy", "<proxy>"}, {"no_proxy", "*"}}, false},
                      EnvironmentCase{"upperCaseNoProxyStar", {{"HTTP_PROXY", "<proxy>"}, {"NO_PROXY", "*"}}, false},
                      EnvironmentCase{"allProxyAlone", {{"all_proxy", "<proxy>"}}, true},
                      EnvironmentCase{"upperCaseAllProxyAlone", {{"ALL_PROXY", "<proxy>"}}, true},
                      EnvironmentCase{"emptyHttpProxyLeavesAllProxy", {{"http_proxy", ""}, {"ALL_PROXY", "<proxy>"}}, true},
                      EnvironmentCase{"noProxyNamesTheDomain",
                                      {{"all_proxy", "<proxy>"}, {"no_proxy", "example.com, vantelor.test"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A proxy that fails a start (it asks for credentials it was not given, or it is down) fails the
// uploads before anything reaches the server, and says so on their rows and on the log-in. Once the
// user has set the proxy right, the next start sends both packages by itself.
struct ProxyFailureCase {
    const char* name;
    std::function<QString(const FakeForwardProxy&)> firstProxy; // http_proxy at the first start
    QString text;
    friend void PrintTo(const ProxyFailureCase& c, std::ostream* os) { *os << c.name; }
};

class ProxyFailureTest : public ForwardProxyTest, public ::testing::WithParamInterface<ProxyFailureCase> {};

TEST_P(ProxyFailureTest, UploadsGoOutByThemselvesAtTheNextStartOnceTheProxyIsRight)
{
    const ProxyFailureCase& c = GetParam();
    proxy.requireCredentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
    qputenv("VANTELOR_WEB_API_URL", at(proxiedHost, server.baseUrl()).toUtf8());
    useProxyEnvironment({{"http_proxy", c.firstProxy(proxy)}});

    LoginService login(QStringLiteral("player@example.com"), QStringLiteral("secret"));
    RecordingServiceDelegate refused;
    ASSERT_TRUE(run(login, refused));
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(ServiceBase::commonErrorNoticeText(refused.error, QStringLiteral("登录请求失败")), c.text);

    // Packages that fit the socket buffers go out whole before the proxy's answer is read.
    const auto [video, picture] = queueVideoAndPicture();
    ASSERT_TRUE(waitUntil([&] { return delegate.failures.size() == 2; }, 30s));
    EXPECT_EQ(delegate.failures, (QList<QPair<QString, QString>>{{video, c.text}, {picture, c.text}}));
    for (const QString& task : {video, picture}) {
        EXPECT_EQ(modelFor(task)->failureText(), c.text);
        EXPECT_FALSE(storedAwaitingAnswer(task)) << "nothing reached the server";
    }
    EXPECT_EQ(server.requestCount(), 0);

    QUrl withCredentials(proxy.url());
    withCredentials.setUserName(QStringLiteral("tester"));
    withCredentials.setPassword(QStringLiteral("s3cret"));
    useProxyEnvironment({{"http_proxy", QString::fromUtf8(withCredentials.toEncoded())}});
    restartApplication();
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }, 30s));
    EXPECT_EQ(delegate.failures.size(), 2) << "no failure at the second start";
    EXPECT_EQ(roundAt(proxiedHost).paths, (QStringList{"/upload/video/", "/upload/picture/"}));
    EXPECT_EQ(server.requestCount(), 2);

    RecordingServiceDelegate loggedIn;
    ASSERT_TRUE(run(login, loggedIn));
    EXPECT_EQ(loggedIn.finished, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ProxyFailureTest,
    ::testing::Values(ProxyFailureCase{"askingForCredentials", [](const FakeForwardProxy& p) { return p.url(); },
                                       QStringLiteral("代理服务器需要身份验证")},
                      ProxyFailureCase{"down", [](const FakeForwardProxy&) {
                                           return QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
                                       }, QStringLiteral("代理服务器连接失败")}),
    [](const auto& info) { return std::string(info.param.name); });

// tinyproxy answers a wrong password with 401 and resets the connection, which it never read the
// packages from: libcurl reports the reset after the answer. The refusal read decides: nothing
// reached the server, so the rows do not say the packages may have arrived, and the next start
// sends them by itself once the password is right.
TEST_F(ForwardProxyTest, ARefusalReadBeforeTheConnectionWasResetIsSentAgainByItself)
{
    proxy.requireCredentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
    proxy.answerWrongCredentialsAsTinyproxy();
    useProxyEnvironment({{"http_proxy", proxyWith(QStringLiteral("wrong"))}});

    const auto [video, picture] = queueVideoAndPicture();
    ASSERT_TRUE(waitUntil([&] { return delegate.failures.size() == 2; }, 30s));
    EXPECT_EQ(std::count_if(delegate.progress.cbegin(), delegate.progress.cend(),
                            [](const QPair<qint64, qint64>& report) { return report.first == report.second; }),
              2)
        << "both packages went out whole";
    for (const QString& task : {video, picture}) {
        EXPECT_EQ(modelFor(task)->failureText(), QStringLiteral("服务器拒收，下次启动重传"));
        EXPECT_FALSE(storedAwaitingAnswer(task));
    }
    EXPECT_EQ(server.requestCount(), 0);

    useProxyEnvironment({{"http_proxy", proxyWith(QStringLiteral("s3cret"))}});
    restartApplication();
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }, 30s));
    EXPECT_EQ(roundAt(proxiedHost).paths, (QStringList{"/upload/video/", "/upload/picture/"}));
    EXPECT_EQ(server.requestCount(), 2);
}

// Over https the proxy carries a tunnel and answers only its CONNECT; what comes through the tunnel
// is the server's. The proxy's own 407 to the CONNECT stopped the package before the server: it
// goes by itself at the next start, once the credentials are right. After a 307, libcurl sends the
// package again through the same tunnel, for which it has no CONNECT answer: the 407 the server
// wrote after reading the package is an error status after a whole package, which may be stored,
// so the task waits for the user. Either way the server gets the package once over two starts.
struct TunnelCase {
    const char* name;
    bool credentialsAtFirst;
    QList<QPair<QString, FakeResponse>> answers;
    QString storedAt; // the path of the package's last request
    QString row;
    bool held;
    int connects; // CONNECTs the proxy saw over both starts
    friend void PrintTo(const TunnelCase& c, std::ostream* os) { *os << c.name; }
};

class TunnelTest : public ForwardProxyTest, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(TunnelTest, OnlyTheAnswerToTheConnectIsTheProxys)
{
    if (!NameServiceSandbox::isInside())
        return NameServiceSandbox::runThisTestInside();
    ASSERT_TRUE(NameServiceSandbox::trustCertificates(FakeServerCertificate::pem()));
    const TunnelCase& c = GetParam();
    FakeWebServer secure;
    secure.useTls(FakeServerCertificate::serverConfiguration());
    ASSERT_TRUE(secure.start());
    for (const auto& [route, response] : c.answers)
        secure.answer(route, response);
    proxy.requireCredentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
    const QString firstProxy = c.credentialsAtFirst ? proxyWith(QStringLiteral("s3cret")) : proxy.url();
    useProxyEnvironment({{"https_proxy", firstProxy}});

    const QString video = videoPackage(QStringLiteral("video"), 300000);
    engine->newUploadTaskForVideo(video, false, QStringLiteral("标题"), "{}",
                                  at(proxiedHost, secure.baseUrl(), "/upload/video"), {});
    ASSERT_TRUE(waitUntil([&] { return delegate.failures.size() == 1; }, 30s));
    EXPECT_EQ(modelFor(video)->failureText(), c.row);
    EXPECT_EQ(storedAwaitingAnswer(video), c.held);

    useProxyEnvironment({{"https_proxy", proxyWith(QStringLiteral("s3cret"))}});
    restartApplication();
    if (c.held) {
        ASSERT_TRUE(modelFor(video));
        EXPECT_EQ(modelFor(video)->status(), UploadTaskModel::Failed);
        spinEventLoop(300ms);
    } else {
        ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }, 30s));
    }
    const QList<RecordedRequest> stored = secure.requestsTo(c.storedAt);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0].complete);
    const QList<FakeForwardProxy::Request> requests = proxy.requests();
    EXPECT_EQ(std::count_if(requests.cbegin(), requests.cend(),
                            [](const FakeForwardProxy::Request& request) { return request.method == "CONNECT"; }),
              c.connects);
}

FakeResponse serversOwn407()
{
    FakeResponse response = FakeResponse::json(R"({"code":1})", 407);
    response.headers.append({QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"upload\"")});
    return response;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TunnelTest,
    ::testing::Values(
        TunnelCase{"proxyAsksForCredentials", false, {{"POST /upload/video/", FakeResponse::json(accepted)}},
                   "/upload/video/", QStringLiteral("代理服务器需要身份验证"), false, 2},
        TunnelCase{"serverAnswers407AfterARedirect", true,
                   {{"POST /upload/video/", FakeResponse::redirect("/upload/video/again/", 307)},
                    {"POST /upload/video/again/", serversOwn407()}},
                   "/upload/video/again/", QStringLiteral("服务器异常") + sentWholeMayHaveArrived, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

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
