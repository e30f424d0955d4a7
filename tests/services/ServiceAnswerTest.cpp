/*
 * Checks how each service reads the server's answer and what reaches its delegate. AnswerCase rows
 * pair a route and a body with a factory and a typed check; ServiceAnswerTest serves the body,
 * runs the service and requires exactly one finish and no failure before the check runs.
 * FailureCase rows push transport and format failures through VerifyEmailService and compare both
 * the error code and the notice that commonErrorNoticeText picks. The remaining tests cover code
 * values before any answer, a refused port, JSON on an HTTP 500, notice texts with and without a
 * proxy, cancellation, and owners, delegates or services deleted around a request.
 */
#include "AlbumsService.h"
#include "CreateAlbumService.h"
#include "GameNavService.h"
#include "HotGameService.h"
#include "LoginService.h"
#include "SearchGameService.h"
#include "ServiceTestSupport.h"
#include "ShareUrlService.h"
#include "SignupService.h"
#include "SyncToPlavoryService.h"
#include "UploadUrlService.h"
#include "VerifyEmailService.h"

#include <QTcpServer>

#include <functional>

namespace {

using testing_support::spinEventLoop;
using std::chrono::milliseconds;

// One answer case. name also becomes the test's suffix; make returns a new service that the test
// takes ownership of; check receives that same service after it finishes.
struct AnswerCase {
    const char* name;
    QString route;
    QByteArray body;
    std::function<ServiceBase*()> make;
    std::function<void(ServiceBase&)> check;
};

// Adapts a check written for one service type to the ServiceBase& the test holds. The static_cast
// is unchecked, so the case's make must build an S.
template <typename S>
std::function<void(ServiceBase&)> expect(std::function<void(S&)> check)
{
    return [check](ServiceBase& s) { check(static_cast<S&>(s)); };
}

// Builds the GameData a service is expected to produce. sync distinguishes an unset need-to-sync
// (nullopt) from 0 or 1.
GameData game(const QString& id, const QString& name, const QString& appId, std::optional<qint64> sync)
{
    GameData g;
    g.setGameId(id);
    g.setGameName(name);
    g.setAppId(appId);
    g.setNeedToSync(sync);
    return g;
}

AlbumData album(const QString& id, const QString& title)
{
    AlbumData a;
    a.setAlbumId(id);
    a.setAlbumTitle(title);
    return a;
}

// The fixed entry GameNavService puts first in its list; it is present even when no category
// qualifies, as categoriesWithoutOther shows.
const GameData mobileGames = game("52350", "手机游戏", {}, std::nullopt);

std::vector<AnswerCase> answerCases()
{
    return {
        {"loginSucceeds", "/api/mobile.php",
         R"({"code":0,"user":{"big":"http://i/1.png","bid":10001,"nickname":"小明"}})",
         [] { return new LoginService("a@b.c", "p"); },
         expect<LoginService>([](LoginService& s) {
             EXPECT_EQ(s.code(), 0);
             EXPECT_EQ(s.bid(), "10001");
             EXPECT_EQ(s.icon(), "http://i/1.png");
             EXPECT_EQ(s.nickName(), "小明");
             // The expected space URL is the environment's web API base with "/space.php?bid=" and
             // the bid appended, read at check time from the same variable the service uses.
             EXPECT_EQ(s.spaceUrl(), qEnvironmentVariable("VANTELOR_WEB_API_URL") + "/space.php?bid=10001");
         })},
        {"loginMessage", "/api/mobile.php", R"({"code":12,"msg":"账号被冻结"})", [] { return new LoginService("a@b.c", "p"); },
         expect<LoginService>([](LoginService& s) {
             EXPECT_EQ(s.code(), 12);
             EXPECT_EQ(s.msg(), "账号被冻结");
             EXPECT_TRUE(s.bid().isEmpty());
         })},
        {"loginWithoutUser", "/api/mobile.php", R"({"code":0})", [] { return new LoginService("a@b.c", "p"); },
         expect<LoginService>([](LoginService& s) {
             // Code 0 without a user object is treated as an unreadable answer: the code becomes
             // -1 and no bid is kept.
             EXPECT_EQ(s.code(), -1);
             EXPECT_TRUE(s.bid().isEmpty());
         })},
        {"loginWithPathForBid", "/api/mobile.php", R"({"code":0,"user":{"bid":"../10001"}})",
         [] { return new LoginService("a@b.c", "p"); },
         expect<LoginService>([](LoginService& s) {
             // A bid that is not a plain number, here one holding a path, is refused the same way,
             // giving code -1 and an empty bid.
             EXPECT_EQ(s.code(), -1);
             EXPECT_TRUE(s.bid().isEmpty());
         })},
        {"signup", "/api/mobile.php", R"({"code":0,"email":"a@b.c","msg":"ignored"})",
         [] { return new SignupService("a@b.c", "p", "n"); }, expect<SignupService>([](SignupService& s) {
             EXPECT_EQ(s.code(), 0);
             EXPECT_EQ(s.account(), "a@b.c");
             // On success the message in the answer is dropped, while the account comes from the
             // answer's email.
             EXPECT_TRUE(s.msg().isEmpty());
         })},
        {"signupTaken", "/api/mobile.php", R"({"code":6002})", [] { return new SignupService("a@b.c", "p", "n"); },
         expect<SignupService>([](SignupService& s) {
             EXPECT_EQ(s.code(), 6002);
             EXPECT_TRUE(s.account().isEmpty());
         })},
        {"verifyTaken", "/api/mobile.php", R"({"code":-2,"msg":"exists"})", [] { return new VerifyEmailService("a@b.c"); },
         expect<VerifyEmailService>([](VerifyEmailService& s) {
             EXPECT_EQ(s.code(), -2);
             // For code -2 the message is not kept, and emailPara still echoes the address the
             // service was built with.
             EXPECT_TRUE(s.msg().isEmpty());
             EXPECT_EQ(s.emailPara(), "a@b.c");
         })},
        {"enroll", "/api/mobile.php", R"({"code":0,"aid":501,"sid":"601","url":"http://up/x"})",
         [] { return new UploadUrlService({{"videoFiel", "/no/file"}}); }, expect<UploadUrlService>([](UploadUrlService& s) {
             EXPECT_EQ(s.code(), 0);
             // Numbers in the answer, such as aid 501, are read as text, so "501" and "601"
             // compare equal either way.
             EXPECT_EQ(s.aid(), "501");
             EXPECT_EQ(s.sid(), "601");
             EXPECT_EQ(s.url(), "http://up/x");
             // videoFiel is not in the answer; it comes back from the parameters the service was
             // built with.
             EXPECT_EQ(s.videoFiel(), "/no/file");
         })},
        {"enrollRefused", "/api/mobile.php", R"({"code":3,"msg":"no"})",
         [] { return new UploadUrlService({}); }, expect<UploadUrlService>([](UploadUrlService& s) {
             EXPECT_EQ(s.code(), 3);
             EXPECT_EQ(s.msg(), "no");
             EXPECT_TRUE(s.url().isEmpty());
         })},
        {"enrollWithoutAddress", "/api/mobile.php", R"({"code":0,"aid":"1"})", [] { return new UploadUrlService({}); },
         expect<UploadUrlService>([](UploadUrlService& s) { EXPECT_EQ(s.code(), -1); })},
        {"categories", "/api/mobile.php",
         R"({"a":{"name":"其　　他","data":[{"name":"休闲","id":"71"},{"name":"x","id":"72"},{"name":"y","id":"73"}]},
             "b":{"name":"其他","data":[{"name":"z","id":"9"}]},
             "c":{"name":"其　　他","data":"not a list"},
             "d":{"name":"其　　他","data":[]},
             "e":{"name":"其　　他","data":[{"name":"棋牌","id":81}]}})",
         [] { return new GameNavService; }, expect<GameNavService>([](GameNavService& s) {
             // Traced: group a contributes only its first item, 71. Group b is skipped because its
             // name differs from a's. Group c is skipped because its data is not a list, and group
             // d because its list is empty. Group e contributes 81, with the numeric id turned to
             // text. Each name joins the group name, '>' and the item name, and sync is 0.
             const QList<GameData> expected{mobileGames, game("71", "其　　他>休闲", {}, 0), game("81", "其　　他>棋牌", {}, 0)};
             EXPECT_EQ(s.gameCatagory(), expected);
             EXPECT_EQ(s.code(), 0);
         })},
        {"categoriesWithoutOther", "/api/mobile.php", R"({"a":{"name":"动作","data":[{"name":"z","id":"9"}]}})",
         [] { return new GameNavService; },
         expect<GameNavService>([](GameNavService& s) { EXPECT_EQ(s.gameCatagory(), QList<GameData>{mobileGames}); })},
        {"albums", "/bus/photo/enroll.php",
         R"({"albumCount":2,"photoCount":7,"album":[{"aid":"11","title":"一"},{"aid":12,"title":"二"}]})",
         [] { return new AlbumsService; }, expect<AlbumsService>([](AlbumsService& s) {
             // albumCount and photoCount come straight from the answer; the numeric aid 12 is read
             // as "12".
             EXPECT_EQ(s.albumCount(), 2);
             EXPECT_EQ(s.photoCount(), 7);
             EXPECT_EQ(s.albumArray(), (QList<AlbumData>{album("11", "一"), album("12", "二")}));
         })},
        {"albumsCountZero", "/bus/photo/enroll.php", R"({"albumCount":0,"album":[{"aid":"11","title":"一"}]})",
         [] { return new AlbumsService; },
         expect<AlbumsService>([](AlbumsService& s) { EXPECT_TRUE(s.albumArray().isEmpty()); })},
        {"albumsNotAList", "/bus/photo/enroll.php", R"({"albumCount":3,"album":{"aid":"11"}})",
         [] { return new AlbumsService; },
         expect<AlbumsService>([](AlbumsService& s) { EXPECT_TRUE(s.albumArray().isEmpty()); })},
        {"createAlbum", "/bus/photo/enroll.php", R"({"code":0,"id":"31","title":"新相册"})",
         [] { return new CreateAlbumService("新相册"); }, expect<CreateAlbumService>([](CreateAlbumService& s) {
             EXPECT_EQ(s.code(), 0);
             EXPECT_EQ(s.albumData(), album("31", "新相册"));
         })},
        {"createAlbumRefused", "/bus/photo/enroll.php", R"({"code":4,"msg":"重名"})",
         [] { return new CreateAlbumService("x"); }, expect<CreateAlbumService>([](CreateAlbumService& s) {
             EXPECT_EQ(s.code(), 4);
             EXPECT_EQ(s.msg(), "重名");
         })},
        {"hotGames", "/", R"({"code":1,"hot_games":[{"id":"1","name":"甲"},{"id":2,"name":"乙"},{"id":"3","name":"丙"}]})",
         [] { return new HotGameService; }, expect<HotGameService>([](HotGameService& s) {
             EXPECT_EQ(s.code(), 1);
             // For hot games code 1 is success. Each entry gets game id 52350, its own id moves to
             // appId, and sync is set to 1.
             EXPECT_EQ(s.hotGameArray(), (QList<GameData>{game("52350", "甲", "1", 1), game("52350", "乙", "2", 1),
                                                          game("52350", "丙", "3", 1)}));
         })},
        {"hotGamesRefused", "/", R"({"code":0,"hot_games":[{"id":"1","name":"甲"}]})", [] { return new HotGameService; },
         expect<HotGameService>([](HotGameService& s) {
             EXPECT_EQ(s.code(), 0);
             // Code 0 here means refusal: the list is left empty even though the answer carries
             // games.
             EXPECT_TRUE(s.hotGameArray().isEmpty());
         })},
        {"hotGamesNotAList", "/", R"({"code":1,"hot_games":"none"})", [] { return new HotGameService; },
         expect<HotGameService>([](HotGameService& s) { EXPECT_TRUE(s.hotGameArray().isEmpty()); })},
        {"searchGames", "/", R"({"code":1,"data":[{"id":"5","name":"戊"}]})", [] { return new SearchGameService("戊"); },
         expect<SearchGameService>([](SearchGameService& s) {
             // Search results are mapped exactly like hot games.
             EXPECT_EQ(s.searchGameArray(), QList<GameData>{game("52350", "戊", "5", 1)});
         })},
        {"syncAccepted", "/durnix/video/sync_info/from_app", R"({"code":0})",
         [] { return new SyncToPlavoryService({}); },
         expect<SyncToPlavoryService>([](SyncToPlavoryService& s) { EXPECT_EQ(s.code(), 0); })},
        {"syncRefused", "/durnix/video/sync_info/from_app", R"({"code":9,"msg":"bad sign"})",
         [] { return new SyncToPlavoryService({}); }, expect<SyncToPlavoryService>([](SyncToPlavoryService& s) {
             EXPECT_EQ(s.code(), 9);
             EXPECT_EQ(s.msg(), "bad sign");
         })},
        {"syncNotJson", "/durnix/video/sync_info/from_app", "<html>busy</html>", [] { return new SyncToPlavoryService({}); },
         expect<SyncToPlavoryService>([](SyncToPlavoryService& s) { EXPECT_EQ(s.code(), -1); })},
        {"shareUrl", "/durnix/share_plus/share_url/generate", R"({"code":0,"share_url":"http://s/1"})",
         [] { return new ShareUrlService({{"aid", "1"}}); },
         expect<ShareUrlService>([](ShareUrlService& s) { EXPECT_EQ(s.shareUrl(), "http://s/1"); })},
    };
}

class ServiceAnswerTest : public ServiceTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServiceAnswerTest, ReadsTheAnswerAndTellsTheDelegate)
{
    const AnswerCase& c = GetParam();
    // The body is served with a JSON content type on the case's route.
    server.answer(c.route, FakeResponse::json(c.body));
    std::unique_ptr<ServiceBase> service(c.make());
    RecordingServiceDelegate delegate;
    // ASSERT stops the case if run reports false, so the counts below are only read after a run
    // that went through.
    ASSERT_TRUE(run(*service, delegate));
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(delegate.failed, 0);
    // loading is already false by the time the test regains control after the delegate call.
    EXPECT_FALSE(service->loading());
    c.check(*service);
}

// The generator names each instantiated test after the case's name field.
INSTANTIATE_TEST_SUITE_P(AllServices, ServiceAnswerTest, ::testing::ValuesIn(answerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, CodeReadsMinusOneUntilAnAnswerWasRead)
{
    // Before any answer is read, the code is -1 for these three services but 0 for AlbumsService
    // and GameNavService, so -1 cannot serve as "no answer yet" for every service.
    EXPECT_EQ(LoginService("a", "b").code(), -1);
    EXPECT_EQ(HotGameService().code(), -1);
    EXPECT_EQ(SearchGameService("x").code(), -1);
    EXPECT_EQ(AlbumsService().code(), 0);
    EXPECT_EQ(GameNavService().code(), 0);
}

// Failures: what reaches the delegate and what the screen shows.
struct FailureCase {
    const char* name;
    // Only the name is printed, so gtest does not dump the FakeResponse in test names or messages.
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
    FakeResponse response;
    int expectedCode;
    // The text commonErrorNoticeText must return when given "默认" as its fallback; getting the
    // fallback back means the error has no notice of its own.
    QString notice;
};

class ServiceFailureTest : public ServiceTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        // Only the time-out cases wait for the time-out; the others keep the default so that a
        // busy machine cannot turn a dropped answer into a time-out.
        if (GetParam().expectedCode == ServiceError::timedOut)
            ServiceBase::setRequestTimeout(milliseconds(400));
    }
    void TearDown() override
    {
        // The time-out is static on ServiceBase, so it is put back to 10 seconds or the short
        // value would carry over into later tests.
        ServiceBase::setRequestTimeout(std::chrono::seconds(10));
        ServiceTest::TearDown();
    }
};

TEST_P(ServiceFailureTest, ReportsTheFailureWithItsNotice)
{
    const FailureCase& c = GetParam();
    // Every failure case goes to this route and is driven through VerifyEmailService.
    server.answer("/api/mobile.php", c.response);
    VerifyEmailService service("a@b.c");
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(service, delegate));
    EXPECT_EQ(delegate.finished, 0);
    ASSERT_EQ(delegate.failed, 1);
    EXPECT_EQ(delegate.error.code(), c.expectedCode);
    EXPECT_EQ(ServiceBase::commonErrorNoticeText(delegate.error, "默认"), c.notice);
    EXPECT_FALSE(service.loading());
}

// Returns a copy of the response with its answer held back by ms milliseconds.
FakeResponse delayed(FakeResponse response, int ms)
{
    response.delayMs = ms;
    return response;
}

// The body is long enough for the server to drop the connection part-way through it, which yields
// connection lost and not a bad response.
FakeResponse cutShort()
{
    FakeResponse response = FakeResponse::json(R"({"code":1,"msg":"a long enough answer"})");
    response.action = FakeResponse::Action::DropMidAnswer;
    return response;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ServiceFailureTest,
    ::testing::Values(
        FailureCase{"timeout", FakeResponse::of(FakeResponse::Action::NeverAnswer), ServiceError::timedOut, "请求超时"},
        FailureCase{"slowerThanTheTimeout", delayed(FakeResponse::json(R"({"code":1})"), 2000), ServiceError::timedOut,
                    "请求超时"},
        FailureCase{"notJson", FakeResponse::html("<html>502</html>"), ServiceError::badServerResponse, "默认"},
        FailureCase{"jsonList", FakeResponse::json("[1,2]"), ServiceError::badServerResponse, "默认"},
        FailureCase{"droppedBeforeAnswer", FakeResponse::of(FakeResponse::Action::DropOnRequest),
                    ServiceError::networkConnectionLost, "默认"},
        FailureCase{"droppedMidAnswer", cutShort(),
                    ServiceError::networkConnectionLost, "默认"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, RefusedPortShowsTheScreensDefaultText)
{
    // Listening on an ephemeral port and then closing it gives a local port with nothing listening
    // on it.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // The web API base is pointed at that closed port, so the connection is refused.
    qputenv("VANTELOR_WEB_API_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(closedPort));
    VerifyEmailService service("a@b.c");
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(service, delegate));
    ASSERT_EQ(delegate.failed, 1);
    EXPECT_EQ(delegate.error.code(), ServiceError::cannotConnectToHost);
    // A refused connection without a proxy has no notice of its own, so the screen's default text
    // is shown.
    EXPECT_EQ(ServiceBase::commonErrorNoticeText(delegate.error, "默认"), "默认");
}

TEST_F(ServiceTest, ServerErrorWithJsonBodyIsReadAsAnAnswer)
{
    // An HTTP 500 whose body is JSON still finishes, and code and msg come from the body.
    server.answer("/api/mobile.php", FakeResponse::json(R"({"code":500,"msg":"服务器错误"})", 500));
    LoginService service("a@b.c", "p");
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(service, delegate));
    EXPECT_EQ(delegate.finished, 1);
    EXPECT_EQ(service.code(), 500);
    EXPECT_EQ(service.msg(), "服务器错误");
}

TEST(ServiceErrorTest, NoticeTextsFollowTheErrorKind)
{
    const QString fallback = "上传视频失败";
    // Each row names the reply error, whether it went through a proxy, and the expected notice.
    // Traced: ConnectionRefusedError gives the fallback without a proxy but the proxy-connection
    // text with one.
    const struct {
        QNetworkReply::NetworkError error;
        bool throughProxy;
        QString notice;
    } cases[] = {
        {QNetworkReply::TimeoutError, false, "请求超时"},
        {QNetworkReply::HostNotFoundError, false, "网络连接异常"},
        {QNetworkReply::TemporaryNetworkFailureError, false, "网络连接异常"},
        {QNetworkReply::NetworkSessionFailedError, false, "网络连接异常"},
        {QNetworkReply::ConnectionRefusedError, false, fallback},
        {QNetworkReply::SslHandshakeFailedError, false, fallback},
        // A tunnel's proxy tells its own errors; one that serves plain HTTP itself, those of the
        // connection to it.
        {QNetworkReply::ProxyAuthenticationRequiredError, true, "代理服务器需要身份验证"},
        {QNetworkReply::ProxyConnectionRefusedError, true, "代理服务器连接失败"},
        {QNetworkReply::ProxyNotFoundError, true, "代理服务器连接失败"},
        {QNetworkReply::ConnectionRefusedError, true, "代理服务器连接失败"},
        {QNetworkReply::HostNotFoundError, true, "代理服务器连接失败"},
        {QNetworkReply::RemoteHostClosedError, true, fallback},
        {QNetworkReply::TimeoutError, true, "请求超时"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServiceBase::commonErrorNoticeText(ServiceError::fromReply(c.error, {}, c.throughProxy), fallback), c.notice)
            << c.error << (c.throughProxy ? " through a proxy" : "");
}

TEST_F(ServiceTest, CancelInFlightReportsNothing)
{
    // The 200 ms delay keeps the answer in flight when cancel is called.
    server.answer("/api/mobile.php", delayed(FakeResponse::json(R"({"code":1})"), 200));
    VerifyEmailService service("a@b.c");
    RecordingServiceDelegate delegate;
    service.setDelegate(&delegate);
    service.start();
    EXPECT_TRUE(service.loading());
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1; }));
    // The cancel comes only after the server has received the request, so it really interrupts an
    // open exchange.
    service.cancel();
    EXPECT_FALSE(service.loading());
    // The loop runs past the delay, so any late answer would have had time to arrive.
    spinEventLoop(milliseconds(400));
    EXPECT_EQ(delegate.finished + delegate.failed, 0);
    // The code stays -1 because no answer was ever read.
    EXPECT_EQ(service.code(), -1);
}

TEST_F(ServiceTest, StartWithoutAddressAndCancelWithoutStartDoNothing)
{
    // A service built with an empty address: start sends nothing and loading never turns true.
    class EmptyService : public ServiceBase {
    public:
        EmptyService() : ServiceBase(QString()) {}
    } empty;
    RecordingServiceDelegate delegate;
    empty.setDelegate(&delegate);
    empty.start();
    EXPECT_FALSE(empty.loading());
    VerifyEmailService never("a@b.c");
    never.setDelegate(&delegate);
    // Cancelling a service that was never started leaves it idle and calls nothing.
    never.cancel();
    EXPECT_FALSE(never.loading());
    spinEventLoop(milliseconds(50));
    EXPECT_EQ(delegate.finished + delegate.failed, 0);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(ServiceTest, OwnerDeletedMidRequestIsNeverCalled)
{
    server.answer("/api/mobile.php", delayed(FakeResponse::json(R"({"code":1})"), 100));
    // An owner keeping its service as a child goes away with it.
    struct Owner : QObject, RecordingServiceDelegate {
        VerifyEmailService* service = new VerifyEmailService("a@b.c", this);
    };
    auto* owner = new Owner;
    owner->service->setDelegate(owner);
    owner->service->start();
    // The delete happens while the answer is still held back by the delay, so no callback may
    // reach the freed owner afterwards.
    delete owner;

    // A delegate that goes away while the service lives on is not called either.
    VerifyEmailService survivor("b@c.d");
    auto delegate = std::make_unique<RecordingServiceDelegate>();
    survivor.setDelegate(delegate.get());
    survivor.start();
    // Only the delegate is freed here. The service still reads the answer, getting code 1, and
    // clears loading, but it calls no one.
    delegate.reset();
    EXPECT_TRUE(testing_support::waitUntil([&] { return !survivor.loading(); }));
    EXPECT_EQ(survivor.code(), 1);
}

TEST_F(ServiceTest, DelegateMayDeleteTheServiceWhileBeingTold)
{
    server.answer("/api/mobile.php", FakeResponse::json(R"({"code":1})"));
    // This delegate deletes the service inside serviceFinished, so the service must not touch
    // itself after calling it.
    struct Deleting : RecordingServiceDelegate {
        void serviceFinished(ServiceBase* s) override
        {
            RecordingServiceDelegate::serviceFinished(s);
            delete s;
        }
    } delegate;
    auto* service = new VerifyEmailService("a@b.c");
    service->setDelegate(&delegate);
    service->start();
    EXPECT_TRUE(delegate.waitForAnswer());
    EXPECT_EQ(delegate.finished, 1);
}

} // namespace
