/*
 * Checks what each service sends and how the fake server decodes it. RequestCase rows give a
 * factory, the expected path, decoded query items, JSON members with their types, members that
 * must not appear, and the expected signature verdict. The parameterized test runs each service
 * once with a fixed user agent and compares the last recorded request. The other tests check the
 * share request's installation id, the user-agent fallback, and SyncToPlavoryService::sign against
 * the precomputed digests.
 */
#include "AlbumsService.h"
#include "CreateAlbumService.h"
#include "GameNavService.h"
#include "GlobalFunction.h"
#include "HotGameService.h"
#include "HttpDefaults.h"
#include "LoginService.h"
#include "SearchGameService.h"
#include "ServiceTestSupport.h"
#include "ShareUrlService.h"
#include "SignupService.h"
#include "SyncToPlavoryService.h"
#include "UploadUrlService.h"
#include "VerifyEmailService.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <functional>

namespace {

// Signatures below were worked out by hand with an independent MD5 tool.
const QString loginKey = "8f19ca8327905493f7a75754d113a6f7";      // ("player@example.com", "10")
const QString verifyKey = "2127d8e419d7a5fe061e9281eb8a59e3";     // ("新 用户&x+y@example.com", "10")
const QString bidKey10 = "90a128728e7a4a5940e231dc728bfcb5";      // ("10001", "10")
const QString bidKey12 = "01b2f3692a950d77de63abd446fdb9a4";      // ("10001", "12")
const QString passwordMd5 = "04665fa58b695b0d6653ae7afb1e8a44";   // "pa ss&+#"
const QString syncSign = "1f3eb0759e880a15a392e21968d58091";      // bid 10001, sid 601, aid 501, appid 2807
const QString syncSignNoAppid = "0da29fc3e62ecf3ba603a890fa256328"; // the same without appid
// Holds spaces, non-ASCII text and URL-reserved characters, so any encoding slip shows up either
// in the decoded values or in the raw target.
const QString awkward = "a b 中文&+=#/?";

struct RequestCase {
    const char* name;
    std::function<ServiceBase*()> make;
    QString path;
    QList<QPair<QString, QString>> query; // expected decoded query items (subset)
    QJsonObject members;                  // expected JSON members with their types
    QStringList absent;                   // JSON members that must not be sent
    // The expected signatureValid of the recorded request; left empty for cases whose request
    // carries nothing to verify.
    std::optional<bool> signatureValid;
};

// appid is added only when isPlavory is "1", so the two sync digests differ by appid alone.
QVariantMap syncPara(const QString& isPlavory)
{
    QVariantMap para{{"bid", "10001"}, {"aid", "501"},       {"sid", "601"},      {"audit", "1"},
                     {"share", "1"},   {"fileSize", "2048"}, {"totalTime", "12"}, {"gameId", "52350"},
                     {"guildid", "4"}, {"id", "777"},        {"game", "手机游戏"}, {"title", awkward},
                     {"tag", "t"},     {"adwords", "ad"},    {"is_plavory", isPlavory}};
    if (isPlavory == "1")
        para.insert("appid", "2807");
    return para;
}

QString workFile()
{
    // The fresh folder holds a 1234-byte file, which is why the enroll case expects fileSize
    // "1234".
    const QString path = QDir(testing_support::freshFolder("enroll")).filePath("card.mp4");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(1234, 'x'));
    return path;
}

std::vector<RequestCase> requestCases()
{
    // Members are compared with their JSON types: type is the number 10 on the mobile.php routes
    // but the text "12" on the photo route.
    return {
        {"login", [] { return new LoginService("player@example.com", "pa ss&+#"); }, "/api/mobile.php",
         {{"action", "login"}},
         {{"login", "player@example.com"}, {"password", passwordMd5}, {"type", 10}, {"key", loginKey}},
         {},
         true},
        {"signup", [] { return new SignupService("player@example.com", "pa ss&+#", awkward); }, "/api/mobile.php",
         {{"action", "signup"}},
         {{"login", "player@example.com"}, {"password", passwordMd5}, {"nickname", awkward}, {"type", 10}, {"key", loginKey}},
         {},
         true},
        {"verifyEmail", [] { return new VerifyEmailService("新 用户&x+y@example.com"); }, "/api/mobile.php",
         {{"action", "verifyEmail"}},
         {{"login", "新 用户&x+y@example.com"}, {"type", 10}, {"key", verifyKey}},
         {},
         true},
        {"enroll",
         [] {
             // bid, nickname and guildid are not among these parameters, so the expected values
             // come from outside the service's own input.
             return new UploadUrlService({{"title", awkward}, {"introduce", "intro"}, {"tag", "tag"}, {"gameName", "游戏"},
                                          {"gameId", "52350"}, {"totalTime", "12"}, {"videoFiel", workFile()}});
         },
         "/api/mobile.php",
         {{"action", "enroll"}},
         {{"bid", "10001"}, {"nickname", "玩家"}, {"title", awkward}, {"adwords", "intro"}, {"tag", "tag"},
          {"game", "游戏"}, {"gameId", "52350"}, {"catalog", "0"}, {"guildid", "4"}, {"totalTime", "12"},
          {"fileSize", "1234"}, {"audit", "1"}, {"share", "1"}, {"mobileAudit", "1"}, {"type", 10}, {"key", bidKey10}},
         {},
         true},
        {"gameNav", [] { return new GameNavService; }, "/api/mobile.php", {{"action", "gameNav"}}, {}, {"type"}, {}},
        {"albums", [] { return new AlbumsService; }, "/bus/photo/enroll.php", {},
         {{"action", "getAlbums"}, {"page", "1"}, {"pageSize", "300"}, {"bid", "10001"}, {"type", "12"}, {"key", bidKey12}},
         {},
         true},
        {"createAlbum", [] { return new CreateAlbumService(awkward); }, "/bus/photo/enroll.php", {},
         {{"action", "creatAlbum"}, {"title", awkward}, {"aid", "1"}, {"bid", "10001"}, {"type", "12"}, {"key", bidKey12}},
         {},
         true},
        {"hotGames", [] { return new HotGameService; }, "/", {{"q", "durnix/api/all_games/2"}}, {}, {}, {}},
        {"searchGames", [] { return new SearchGameService(awkward); }, "/",
         {{"q", "durnix/api/all_games/2/" + awkward}, {"0", ""}}, {}, {}, {}},
        {"syncPlavory", [] { return new SyncToPlavoryService(syncPara("1")); }, "/durnix/video/sync_info/from_app", {},
         {{"bid", "10001"}, {"aid", "501"}, {"sid", "601"}, {"audit", "1"}, {"share", "1"}, {"filesize", "2048"},
          {"totalTime", "12"}, {"gameid", "52350"}, {"guildid", "4"}, {"id", "777"}, {"game", "手机游戏"},
          {"title", awkward}, {"tag", "t"}, {"adwords", "ad"}, {"term", "1"}, {"is_plavory", "1"}, {"sign", syncSign},
          {"appid", "2807"}},
         {"fileSize", "gameId"},
         true},
        {"syncNotPlavory", [] { return new SyncToPlavoryService(syncPara("0")); }, "/durnix/video/sync_info/from_app", {},
         {{"is_plavory", "0"}, {"sign", syncSignNoAppid}},
         {"appid"},
         true},
        {"shareUrl", [] { return new ShareUrlService({{"aid", "a&b+c#d"}}); }, "/durnix/share_plus/share_url/generate", {},
         {{"bid", "10001"}, {"aid", "a&b+c#d"}, {"platform", "2"}, {"from", "2"}},
         {},
         {}},
    };
}

class ServiceRequestTest : public ServiceTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ServiceRequestTest, ArrivesAsTheServerDecodesIt)
{
    const RequestCase& c = GetParam();
    server.answer(c.path, FakeResponse::json(R"({"code":0})"));
    // A user agent with parentheses must arrive unchanged in the header.
    HttpDefaults::setDefaultUserAgentString("tolvo/iOS/vantelor/test/v(9)");
    std::unique_ptr<ServiceBase> service(c.make());
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(*service, delegate));

    const RecordedRequest request = lastRequest();
    // Every service sends GET.
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.headers.value("user-agent"), "tolvo/iOS/vantelor/test/v(9)");
    // Only the listed query items are checked; any other items are allowed.
    for (const auto& [name, value] : c.query)
        EXPECT_EQ(request.queryValue(name), value) << name.toStdString();
    if (!c.members.isEmpty()) {
        // The raw target is printed when no JSON could be decoded from the request.
        ASSERT_TRUE(request.json.has_value()) << request.target.toStdString();
        for (auto it = c.members.begin(); it != c.members.end(); ++it)
            EXPECT_EQ(request.json->value(it.key()), it.value()) << it.key().toStdString();
    }
    for (const QString& name : c.absent)
        EXPECT_FALSE(request.json && request.json->contains(name)) << name.toStdString();
    EXPECT_EQ(request.signatureValid, c.signatureValid);
    // Reserved characters of the values never appear raw in the query.
    EXPECT_FALSE(request.target.contains('#'));
    EXPECT_FALSE(request.target.contains('+'));
}

INSTANTIATE_TEST_SUITE_P(AllServices, ServiceRequestTest, ::testing::ValuesIn(requestCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServiceTest, ShareRequestCarriesTheInstallationIdentifier)
{
    server.answer("/durnix/share_plus/share_url/generate", FakeResponse::json(R"({"code":0})"));
    ShareUrlService service({{"aid", "5"}});
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(service, delegate));
    // The android_id member must be 40 lowercase hexadecimal characters.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(lastRequest().member("android_id").toString()).hasMatch());
}

TEST_F(ServiceTest, UserAgentFallsBackToTheProtocolAgentWhenNoneWasSet)
{
    server.answer("/api/mobile.php", FakeResponse::json(R"({"code":1})"));
    // An empty user agent makes the service fall back to the global protocol agent.
    HttpDefaults::setDefaultUserAgentString(QString());
    VerifyEmailService service("a@b.c");
    RecordingServiceDelegate delegate;
    ASSERT_TRUE(run(service, delegate));
    EXPECT_EQ(lastRequest().headers.value("user-agent"),
              GlobalFunction::sharedGlobalFunction().protocalUserAgent().toUtf8());
}

TEST_F(ServiceTest, SignatureOfFixedTextsIsTheDigestWithTheSecretBetweenBidAndSid)
{
    EXPECT_EQ(SyncToPlavoryService::sign(syncPara("1")), syncSign);
    EXPECT_EQ(SyncToPlavoryService::sign(syncPara("0")), syncSignNoAppid);
    QVariantMap numbers{{"bid", 10001}, {"sid", 601}, {"aid", 501}, {"appid", 2807}};
    // Numbers give the same digest as their text, so sign turns values into text before digesting.
    EXPECT_EQ(SyncToPlavoryService::sign(numbers), syncSign);
}

} // namespace
