#include "UploadEngineSupport.h"

#include "NetworkAccess.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// Every redirect an upload follows sends the whole package again: few are followed, none back to
// a request already made, and the cookies a redirect sets go with the next hop.

namespace {

using namespace std::chrono_literals;
using testing_support::spinEventLoop;
using testing_support::waitUntil;

const QByteArray accepted = R"({"code":0,"id":"777"})";
// Every failing case ends on a 307 the upload does not follow: the server did not take the package.
const QString redirectedText = QStringLiteral("被重定向，下次启动重传");

FakeResponse hop(const QByteArray& location, const QByteArray& setCookie = {})
{
    FakeResponse response = FakeResponse::redirect(location, 307);
    if (!setCookie.isEmpty())
        response.headers.append({"Set-Cookie", setCookie});
    return response;
}

struct Route {
    QString route;
    FakeResponse response;
};

struct RedirectCase {
    const char* name;
    QList<Route> routes;
    int sends;                // packages sent, over all hops
    bool completed;
    QList<QByteArray> cookies; // the Cookie header of each send, in order
    friend void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }
};

// Starts and ends with no cookie of the fake's host in the application's jar.
class UploadHopTest : public UploadEngineTest {
protected:
    void SetUp() override
    {
        UploadEngineTest::SetUp();
        clearCookies();
    }
    void TearDown() override
    {
        clearCookies();
        UploadEngineTest::TearDown();
    }

    void clearCookies() const
    {
        QNetworkCookieJar* jar = NetworkAccess::shared().cookieJar();
        for (const char* path : {"/upload/a/x", "/upload/1/x", "/x"})
            for (const QNetworkCookie& cookie : jar->cookiesForUrl(QUrl(url(path))))
                jar->deleteCookie(cookie);
    }
};

class UploadRedirectTest : public UploadHopTest, public ::testing::WithParamInterface<RedirectCase> {};

TEST_P(UploadRedirectTest, FewHopsNoneBackAndTheirCookiesGoOn)
{
    const RedirectCase& c = GetParam();
    for (const Route& route : c.routes)
        server.answer(route.route, route.response);
    report(4);
    const QString work = videoPackage(c.name, 300000);
    addVideo(work, "/upload");

    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() + delegate.failures.size() == 1; }, 20s));
    spinEventLoop(200ms);
    const QList<RecordedRequest> sent = server.requests();
    EXPECT_EQ(sent.size(), c.sends);
    for (const RecordedRequest& request : sent) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.complete) << request.path.toStdString();
    }
    QList<QByteArray> cookies;
    for (const RecordedRequest& request : sent)
        cookies.append(request.headers.value("cookie"));
    EXPECT_EQ(cookies, c.cookies);
    if (c.completed) {
        EXPECT_EQ(delegate.completed, QStringList{work});
    } else {
        EXPECT_EQ(delegate.failures, (QList<QPair<QString, QString>>{{work, redirectedText}}));
        ASSERT_TRUE(modelFor(work));
        EXPECT_EQ(modelFor(work)->status(), UploadTaskModel::Failed);
        EXPECT_EQ(modelFor(work)->failureText(), redirectedText);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hops, UploadRedirectTest,
    ::testing::Values(
        RedirectCase{"toItself", {{"POST /upload/", hop("/upload/")}}, 1, false, {""}},
        // The cookie makes the second request another one; the third would repeat it.
        RedirectCase{"toItselfSettingACookie", {{"POST /upload/", hop("/upload/", "pass=1; Path=/")}}, 2, false,
                     {"", "pass=1"}},
        RedirectCase{"backAndForth",
                     {{"POST /upload/", hop("/upload/a/")}, {"POST /upload/a/", hop("/upload/")}}, 2, false, {"", ""}},
        RedirectCase{"chainLongerThanTheLimit",
                     {{"POST /upload/", hop("/upload/1/")},
                      {"POST /upload/1/", hop("/upload/2/")},
                      {"POST /upload/2/", hop("/upload/3/")},
                      {"POST /upload/3/", FakeResponse::json(accepted)}},
                     3, false, {"", "", ""}},
        RedirectCase{"cookieOfTheHopGoesOn",
                     {{"POST /upload/", hop("/upload/a/", "hop=a1; Path=/upload")},
                      {"POST /upload/a/", hop("/upload/b/", "second=b2; Path=/")},
                      {"POST /upload/b/", FakeResponse::json(accepted)}},
                     3, true, {"", "hop=a1", "hop=a1; second=b2"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The jar's own cookies go with every hop, beside those the hops set.
TEST_F(UploadHopTest, JarCookiesGoWithEveryHop)
{
    QNetworkCookie cookie("session", "s9");
    cookie.setPath("/");
    NetworkAccess::shared().cookieJar()->setCookiesFromUrl({cookie}, QUrl(url("/")));
    server.answer("POST /upload/", hop("/upload/a/", "hop=a1; Path=/"));
    server.answer("POST /upload/a/", FakeResponse::json(accepted));
    report(4);
    addVideo(videoPackage("jar"), "/upload");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(server.requestsTo("/upload/").value(0).headers.value("cookie"), "session=s9");
    const QByteArray second = server.requestsTo("/upload/a/").value(0).headers.value("cookie");
    EXPECT_TRUE(second.contains("session=s9") && second.contains("hop=a1")) << second.toStdString();
}

} // namespace
