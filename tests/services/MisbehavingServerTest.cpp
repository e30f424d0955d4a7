/*
 * Runs the services against a fake web server that misbehaves: an answer that trickles in, bodies
 * past ServiceBase::maximumAnswerBytes, a 100 MB stream, lists of 2000 entries, and redirects.
 * Each case runs a service through a RecordingServiceDelegate. It then checks the failure code,
 * the notice text, whether the fake's connection was closed and what the service kept. The request
 * time-out and deadline are process-wide settings, put back in TearDown.
 */
#include "AlbumsService.h"
#include "BoundedReplyReader.h"
#include "GameNavService.h"
#include "GameSite.h"
#include "HotGameService.h"
#include "LoginService.h"
#include "SearchGameService.h"
#include "ServiceTestSupport.h"
#include "UiTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>

#include <functional>

namespace {

using namespace std::chrono_literals;
using ui_testing::ScopedManualScheduler;

const QByteArray kSignedIn = R"({"code":0,"user":{"big":"http://icons/7.png","bid":10077,"nickname":"小明"}})";

class MisbehavingServerTest : public ServiceTest {
protected:
    // The tests here change ServiceBase's static time-out and deadline. Setting them back to 10 s
    // and 30 s before the base teardown keeps them from leaking into later tests.
    void TearDown() override
    {
        ServiceBase::setRequestTimeout(10s);
        ServiceBase::setRequestDeadline(30s);
        ServiceTest::TearDown();
    }
};

TEST_F(MisbehavingServerTest, TrickledAnswerEndsAtTheDeadlineAsATimeOut)
{
    ScopedManualScheduler clock;
    // A byte every 100 ms never lets the 500 ms inactivity time-out fire; the whole answer would
    // take over 9 s.
    server.answer("/api/mobile.php", FakeResponse::trickle(kSignedIn, 100));
    ServiceBase::setRequestTimeout(500ms);
    ServiceBase::setRequestDeadline(20s);
    LoginService service("a@b.c", "secret1");
    RecordingServiceDelegate delegate;
    service.setDelegate(&delegate);
    service.start();
    // Real time lets the fake send bytes, about fifteen at 100 ms each, while the request stays
    // open.
    testing_support::spinEventLoop(1500ms);
    // One millisecond short of the 20 s deadline, the request must still be loading with neither
    // callback called.
    clock.advance(20s - 1ms);
    EXPECT_EQ(delegate.finished + delegate.failed, 0);
    EXPECT_TRUE(service.loading());

    // The last millisecond reaches the deadline: the failure is timedOut, shown as the time-out
    // text, and code() reads -1.
    clock.advance(1ms);
    EXPECT_EQ(delegate.failed, 1);
    EXPECT_EQ(delegate.error.code(), ServiceError::timedOut);
    EXPECT_EQ(ServiceBase::commonErrorNoticeText(delegate.error, "登录请求失败"), "请求超时");
    EXPECT_FALSE(service.loading());
    EXPECT_EQ(service.code(), -1);
    EXPECT_TRUE(testing_support::waitUntil([&] { return server.openRequests() == 0; }, 2s));

    // A request started again has a deadline of its own; the first one's is spent.
    server.answer("/api/mobile.php", FakeResponse::json(kSignedIn));
    delegate = RecordingServiceDelegate();
    ASSERT_TRUE(run(service, delegate));
    EXPECT_EQ(delegate.finished, 1);
    // Advancing 30 s past the second answer must bring no failure, so no deadline left over from
    // the first request fires late.
    clock.advance(30s);
    EXPECT_EQ(delegate.failed, 0);
}

// A JSON object of about `size` bytes that the service would read as a success.
QByteArray padded(QByteArray head, qsizetype size)
{
    // Drops the closing brace and appends a pad field, so the result is head.size() + size + 9
    // bytes: {"code":0} with size 3 gives the 22-byte {"code":0,"pad":"xxx"}.
    head.chop(1);
    return head + R"(,"pad":")" + QByteArray(size, 'x') + R"("})";
}

TEST_F(MisbehavingServerTest, AnswerBeyondAnyRealOneIsRefusedWithTheFailureText)
{
    // Padding 1024 bytes past the bound puts the whole body past it, whatever the head's length.
    const qsizetype oversize = ServiceBase::maximumAnswerBytes + 1024;
    // Both bodies are otherwise valid answers, so a failure can only come from their size.
    const struct {
        const char* name;
        QByteArray body;
        std::function<std::unique_ptr<ServiceBase>()> make;
    } cases[] = {
        {"login", padded(kSignedIn, oversize), [] { return std::make_unique<LoginService>("a@b.c", "p"); }},
        {"gameNav", padded(R"({"g":{"name":"其　　他","data":[{"name":"a","id":"1"}]}})", oversize),
         [] { return std::make_unique<GameNavService>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/api/mobile.php", FakeResponse::json(c.body));
        const auto service = c.make();
        RecordingServiceDelegate delegate;
        ASSERT_TRUE(run(*service, delegate));
        EXPECT_EQ(delegate.finished, 0);
        EXPECT_EQ(delegate.failed, 1);
        EXPECT_EQ(delegate.error.code(), ServiceError::badServerResponse);
        // Too large an answer is badServerResponse, which the notice shows as the caller's own
        // text. The same text is passed for both services.
        EXPECT_EQ(ServiceBase::commonErrorNoticeText(delegate.error, "登录请求失败"), "登录请求失败");
    }

    // Just under the bound is an answer like any other.
    server.answer("/api/mobile.php", FakeResponse::json(padded(kSignedIn, ServiceBase::maximumAnswerBytes - 1024)));
    LoginService service("a@b.c", "p");
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(service, delegate));
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(service.code(), 0);
}

// A long answer is left unread once it passes the bound: the service takes no more than the bound
// and a byte out of the reply, then hangs up before the fake has sent it all. What Qt's network
// thread reads ahead of the service is bounded only once the reply's read-ahead setting reaches
// that thread, which happens after the request has started; on a busy machine the main thread can
// lose the processor in between, and a fast local answer is read ahead by megabytes. Each kind
// runs twice, as the reading races the network.
TEST_F(MisbehavingServerTest, LongAnswerIsLeftUnreadOnceItPassesTheBound)
{
    // 100 MB, far past the bound, so the fake is still sending when the service hangs up.
    constexpr qint64 answerBytes = 100 * 1000 * 1000;
    for (const bool chunked : {false, true}) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            SCOPED_TRACE(testing::Message() << (chunked ? "chunked" : "Content-Length") << ", attempt " << attempt);
            // Clearing leaves this attempt's own request at index 0 for the byte count below.
            server.clearRequests();
            server.answer("/api/mobile.php", FakeResponse::stream(answerBytes, chunked));
            LoginService service("a@b.c", "p");
            RecordingServiceDelegate delegate;
            service.setDelegate(&delegate);
            service.start();
            // The reader is a child of the started request; the QPointer turns null if the reader
            // is deleted before the checks.
            const QPointer<BoundedReplyReader> reader = service.request()->findChild<BoundedReplyReader*>();
            ASSERT_TRUE(reader);
            qint64 taken = -1;
            // bytesTaken is captured the moment the reader finishes, before the reply and its
            // reader can go away.
            QObject::connect(reader, &BoundedReplyReader::finished, reader, [&] { taken = reader->bytesTaken(); });
            ASSERT_TRUE(delegate.waitForAnswer());
            EXPECT_EQ(delegate.failed, 1);
            EXPECT_EQ(delegate.error.code(), ServiceError::badServerResponse);
            EXPECT_GE(taken, 0) << "the reader did not finish";
            EXPECT_LE(taken, ServiceBase::maximumAnswerBytes + 1);
            ASSERT_TRUE(testing_support::waitUntil([&] { return server.openRequests() == 0; }, 20s));
            const qint64 sent = server.requests().value(0).answerBytesSent;
            // Less than the whole 100 MB shows the fake was cut off; more than zero shows the
            // request did reach it.
            EXPECT_LT(sent, answerBytes);
            EXPECT_GT(sent, 0);
        }
    }
}

TEST_F(MisbehavingServerTest, ListsKeepABoundedNumberOfEntries)
{
    QJsonObject groups;
    QJsonArray albums;
    QJsonArray games;
    // 2000 of each, so the size checks below show that each list stops at its maximum.
    for (int i = 0; i < 2000; ++i) {
        const QString n = QString::number(i);
        groups.insert("g" + n, QJsonObject{{"name", "其　　他"}, {"data", QJsonArray{QJsonObject{{"name", n}, {"id", n}}}}});
        albums.append(QJsonObject{{"aid", n}, {"title", n}});
        games.append(QJsonObject{{"id", n}, {"name", n}});
    }
    const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
    server.answer("/api/mobile.php", FakeResponse::json(json(groups)));
    server.answer("/bus/photo/enroll.php",
                  FakeResponse::json(json({{"albumCount", 2000}, {"photoCount", 1}, {"album", albums}})));
    server.answer("/?q=durnix/api/all_games/2", FakeResponse::json(json({{"code", 1}, {"hot_games", games}})));
    server.answer("/?q=durnix/api/all_games/2/", FakeResponse::json(json({{"code", 1}, {"data", games}})));

    GameNavService navigation;
    AlbumsService albumList;
    HotGameService hot;
    SearchGameService search("a");
    for (ServiceBase* service : std::initializer_list<ServiceBase*>{&navigation, &albumList, &hot, &search}) {
        RecordingServiceDelegate delegate;
        ASSERT_TRUE(run(*service, delegate));
        EXPECT_EQ(delegate.finished, 1);
    }
    EXPECT_EQ(navigation.gameCatagory().size(), GameNavService::maximumCategories);
    EXPECT_EQ(navigation.gameCatagory().first().gameName(), "手机游戏");
    EXPECT_EQ(albumList.albumArray().size(), AlbumsService::maximumAlbums);
    // The first album kept is the answer's first, id "0"; the search list likewise starts at "0".
    EXPECT_EQ(albumList.albumArray().first().albumId(), "0");
    EXPECT_EQ(hot.hotGameArray().size(), GameSite::maximumGames);
    EXPECT_EQ(search.searchGameArray().size(), GameSite::maximumGames);
    EXPECT_EQ(search.searchGameArray().first().appId(), "0");
}

TEST_F(MisbehavingServerTest, RedirectIsFollowedOnlyWithinTheSameHost)
{
    FakeWebServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.answer("/api/mobile.php", FakeResponse::json(kSignedIn));
    server.answer("/moved/mobile.php", FakeResponse::json(kSignedIn));

    const struct {
        const char* name;
        QByteArray location;
        bool followed;
    } cases[] = {
        {"otherHost", "http://localhost:" + QByteArray::number(elsewhere.port()) + "/api/mobile.php?action=login", false},
        {"otherPort", "http://127.0.0.1:" + QByteArray::number(elsewhere.port()) + "/api/mobile.php?action=login", false},
        {"samePlace", "/moved/mobile.php?action=login", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer("/api/mobile.php", FakeResponse::redirect(c.location));
        LoginService service("a@b.c", "secret1");
        RecordingServiceDelegate delegate;
        ASSERT_TRUE(run(service, delegate));
        EXPECT_EQ(delegate.finished, c.followed ? 1 : 0);
        EXPECT_EQ(service.code(), c.followed ? 0 : -1);
        // A refused redirect fails the login with code -1 and the caller's fallback text.
        if (!c.followed) {
            EXPECT_EQ(ServiceBase::commonErrorNoticeText(delegate.error, "登录请求失败"), "登录请求失败");
        }
    }
    // The refused redirects never reached the other server, and the followed one reached the moved
    // path exactly once.
    EXPECT_EQ(elsewhere.requestCount(), 0);
    EXPECT_EQ(server.requestsTo("/moved/mobile.php").size(), 1);
}

} // namespace
