/*
 * Tests the engine's online services against FakeLogService. The services covered are online
 * configuration, the advertisement address, requests held until the app key arrives, the update
 * check and its dialog, game level timing and payments, and share logs. The fixture keeps
 * UserDefaults in a temporary directory and builds a TallyApp and a TallyEngine. The engine's URLs
 * point at the fake service's primary or fallback port, and its clock is one the test moves by
 * hand. After each action the tests call idle() to let the queues, the executor and the main loop
 * finish, then inspect the recorded requests, the stored settings or the game events.
 */
#include "FakeLogService.h"
#include "SVANEkv.h"
#include "TallyApp.h"
#include "TallyCheckUpdate.h"
#include "TallyEngine.h"
#include "TallyGameAnalytics.h"
#include "TallyInternal.h"
#include "TallyOnlineConfig.h"
#include "TallySession.h"
#include "TallySocialAnalytics.h"

#include <AlertView.h>
#include <OverlayHost.h>
#include <ApplicationLifecycle.h>
#include <NotificationCenter.h>
#include <SerialQueue.h>
#include <TestHelpers.h>
#include <UserDefaults.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace stelvix;
using testing_support::FakeLogService;

namespace {

// A fixed start time in epoch seconds. Tests move the clock relative to it, so every expected
// duration is exact.
constexpr double startTime = 1400000000.0;

// The engine's online services against the fake log service: the configuration and update
// services on the primary and fallback ports, the advertisement and share-log services on the
// primary port.
class OnlineServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The defaults file lives in the temporary directory, so each test starts with no stored
        // settings. The settings test reopens this same file to see what was written.
        defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
        app = std::make_unique<TallyApp>(defaults.get());
        app->setAppid(QStringLiteral("appkey"));
        makeEngine();
    }

    void TearDown() override
    {
        // Waits for outstanding work, then dismisses any alert left open so it cannot carry into
        // the next test.
        idle();
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->dismiss();
    }

    // Destroys the old engine before building a new one. A non-empty configUrl moves only the
    // primary configuration address, while its fallback stays on the fake service.
    void makeEngine(const QString& configUrl = QString())
    {
        engine.reset();
        TallyEngine::Environment environment;
        environment.app = app.get();
        environment.defaults = defaults.get();
        environment.cachesPath = dir.filePath("Caches");
        // The engine reads the test's atomic clock, so assignments to clock in a test change what
        // the engine sees as now.
        environment.now = [this] { return clock.load(); };
        environment.primaryUrl = service.url(FakeLogService::Primary);
        environment.fallbackUrl = service.url(FakeLogService::Fallback);
        environment.configUrl = configUrl.isEmpty() ? service.url(FakeLogService::Primary) : configUrl;
        environment.configFallbackUrl = service.url(FakeLogService::Fallback);
        environment.adUrl = service.url(FakeLogService::Primary);
        environment.updateUrl = service.url(FakeLogService::Primary);
        environment.updateFallbackUrl = service.url(FakeLogService::Fallback);
        environment.shareUrl = service.url(FakeLogService::Primary);
        environment.httpTimeoutMs = 3000;
        engine = std::make_unique<TallyEngine>(environment);
    }

    // Lets the other queue, the share queue, the executor and the main thread finish their work.
    void idle()
    {
        // The queues may wait for the main thread: keep its event loop running meanwhile.
        ASSERT_TRUE(testing_support::waitUntil([this] {
            // waitForDone(0) only polls without blocking, so waitUntil keeps the main event loop
            // turning between checks, as the queued work may need it.
            return engine->otherQueue().waitForDone(0) && engine->socialAnalytics().operationQueue().waitForDone(0);
        }));
        // Runs the executor's remaining tasks, then spins the main loop for 50 ms to deliver any
        // callbacks posted to it.
        engine->executor().drain();
        testing_support::spinEventLoop(std::chrono::milliseconds(50));
    }

    // Sets the fake service's answer to the configuration path, with a status of 200 unless told
    // otherwise.
    void answerConfig(const char* json, int status = 200) { service.answerPath("/check_config_update", status, json); }

    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<TallyApp> app;
    FakeLogService service;
    // Atomic because the test thread writes it while engine threads read it through
    // environment.now.
    std::atomic<double> clock = startTime;
    std::unique_ptr<TallyEngine> engine;
};

} // namespace

// Online configuration

TEST_F(OnlineServicesTest, ConfigurationRequestIsAFormPostOfItsFields)
{
    // The answer sets report policy 6 and, because config_update is exactly "Yes", stores
    // last_config_time "t1".
    answerConfig(R"({"report_policy": 6, "config_update": "Yes", "last_config_time": "t1"})");
    engine->onlineConfig().updateOnlineConfig();
    idle();
    auto requests = service.requestsTo("/check_config_update");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).method, "POST");
    EXPECT_EQ(requests.at(0).port, FakeLogService::Primary);
    EXPECT_EQ(requests.at(0).headers.value("content-type"), "application/x-www-form-urlencoded");
    QJsonObject content = requests.at(0).formContent();
    EXPECT_EQ(content.value("package").toString(), QStringLiteral("com.vantelor.vantelor"));
    EXPECT_EQ(content.value("sdk_version").toString(), QStringLiteral("3.1.8"));
    EXPECT_EQ(content.value("appkey").toString(), QStringLiteral("appkey"));
    EXPECT_EQ(content.value("sdk_type").toString(), QStringLiteral("iOS"));
    EXPECT_EQ(content.value("type").toString(), QStringLiteral("online_config"));
    EXPECT_EQ(content.value("ad_request").toInt(), 1);
    EXPECT_EQ(content.value("channel").toString(), QStringLiteral("App Store"));
    // The time field is sent as HH:MM:SS.
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(content.value("time").toString()).hasMatch());
    // Nothing has been stored before the first request, so the request carries no report_policy or
    // last_config_time.
    EXPECT_FALSE(content.contains("report_policy"));
    EXPECT_FALSE(content.contains("last_config_time"));
    // A configuration request does not trigger an advertisement request on its own.
    EXPECT_TRUE(service.requestsTo("/api/get_ad_url").isEmpty());

    // The stored answers go back with the next request.
    EXPECT_EQ(app->reportPolicy(), 6);
    // The second request echoes the policy and time stored from the first answer.
    engine->onlineConfig().updateOnlineConfig();
    idle();
    content = service.requestsTo("/check_config_update").at(1).formContent();
    EXPECT_EQ(content.value("report_policy").toInt(), 6);
    EXPECT_EQ(content.value("last_config_time").toString(), QStringLiteral("t1"));
}

TEST_F(OnlineServicesTest, AnswersUpdateTheStoredSettings)
{
    // Each case gives a configuration answer and the expected results. storedInterval is the
    // stored "stelvix_report_interval", with -1 meaning no key. sendInterval is the app's send
    // interval afterwards, starting from 90. paramsStored says whether "online_params" was
    // written.
    const struct {
        const char* answer;
        qint64 storedInterval; // -1: none
        double sendInterval;
        bool paramsStored;
    } cases[] = {
        {R"({"report_interval": 5})", 10, 90, false},
        {R"({"report_interval": 86400})", 86400, 86400, false},
        {R"({"report_interval": 86401})", 10, 90, false},
        {R"({"report_interval": 300, "report_policy": 2, "config_update": "yes", "online_params": {"n": 5}})", 300, 300, false},
        {R"({"config_update": "Yes", "last_config_time": "t", "online_params": {"n": 5, "s": "text"}})", -1, 90, true},
    };
    for (const auto& c : cases) {
        // Clears the relevant keys and resets the send interval so each case starts from the same
        // state.
        defaults->removeObjectForKey("stelvix_report_interval");
        defaults->removeObjectForKey("online_params");
        app->setLogSendInterval(90);
        engine->onlineConfig().updateUserDefaults(QJsonDocument::fromJson(c.answer).object().toVariantMap());
        // Opens a fresh UserDefaults on the same file, so the checks see what reached the file
        // rather than what is held in memory.
        const UserDefaults stored(dir.filePath("defaults.ini"));
        if (c.storedInterval < 0)
            EXPECT_FALSE(stored.contains("stelvix_report_interval")) << c.answer;
        else
            EXPECT_EQ(stored.integerForKey("stelvix_report_interval"), c.storedInterval) << c.answer;
        EXPECT_EQ(app->logSendInterval(), c.sendInterval) << c.answer;
        EXPECT_EQ(stored.contains("online_params"), c.paramsStored) << c.answer;
    }
    // The fifth answer has no report_policy, so the 2 from the fourth answer remains.
    EXPECT_EQ(app->reportPolicy(), 2); // stored by the fourth answer, unmapped
    // The number 5 in online_params is read back as the text "5", and an absent key gives a null
    // string.
    EXPECT_EQ(engine->onlineConfig().getConfigParams("n"), QStringLiteral("5"));
    EXPECT_EQ(engine->onlineConfig().getConfigParams("s"), QStringLiteral("text"));
    EXPECT_TRUE(engine->onlineConfig().getConfigParams("absent").isNull());
    EXPECT_EQ(defaults->stringForKey("last_config_time"), QStringLiteral("t"));
}

TEST_F(OnlineServicesTest, AnyAnswerStopsTheFallbackAndEveryFetchIsAnnounced)
{
    QVariantMap announced;
    int announcements = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("OnlineConfigDidFinishedNotification"),
                                                    [&](const Notification& n) {
                                                        ++announcements;
                                                        announced = n.userInfo;
                                                    });
    // A 500 status with an HTML body still counts as an answer, so no fallback request follows.
    // The fetch is still announced.
    answerConfig("<html>error page</html>", 500);
    engine->onlineConfig().updateOnlineConfig();
    idle();
    EXPECT_EQ(service.requestsTo("/check_config_update").size(), 1);
    EXPECT_EQ(announcements, 1);

    // An unreachable primary: the fallback answers.
    defaults->setObject("online_params", QVariantMap{{"k", "v"}});
    // Points the primary configuration address at a local port expected to refuse connections, so
    // the request falls back to the service's fallback port.
    makeEngine(QStringLiteral("http://127.0.0.1:9"));
    engine->onlineConfig().updateOnlineConfig();
    idle();
    const auto requests = service.requestsTo("/check_config_update");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(1).port, FakeLogService::Fallback);
    EXPECT_EQ(announcements, 2);
    // The announcement carries the stored online parameters as its userInfo.
    EXPECT_EQ(announced.value("k").toString(), QStringLiteral("v"));
}

TEST_F(OnlineServicesTest, AdvertisementAddress)
{
    service.answerPath("/api/get_ad_url", 200, R"({"status": 0, "count": 2, "ad_urls": ["http://ad/1", "http://ad/2"]})");
    // With ad_request 0 in the configuration answer, no advertisement request is made and the
    // result is an empty string.
    answerConfig(R"({"ad_request": 0})");
    EXPECT_EQ(engine->onlineConfig().getAdURLFromServer(), QString(""));
    EXPECT_TRUE(service.requestsTo("/api/get_ad_url").isEmpty());

    answerConfig(R"({"ad_request": 1})");
    // The call returns directly and yields the first address in ad_urls.
    EXPECT_EQ(engine->onlineConfig().getAdURLFromServer(), QStringLiteral("http://ad/1"));
    const auto ads = service.requestsTo("/api/get_ad_url");
    ASSERT_EQ(ads.size(), 1);
    const QJsonObject content = ads.at(0).formContent();
    EXPECT_EQ(content.value("protocol_version").toString(), QStringLiteral("1"));
    EXPECT_EQ(content.value("mc").toString(), QStringLiteral("02:00:00:00:00:00"));
    EXPECT_EQ(content.value("ad_request").toInt(), 1);
    // The form sends protocol_version, mc and ad_request, but no "aid" field.
    EXPECT_FALSE(content.contains("aid"));

    service.answerPath("/api/get_ad_url", 200, R"({"status": 1, "count": 1, "ad_urls": ["http://ad/1"]})");
    // A nonzero status in the advertisement answer gives an empty result even though an address is
    // listed.
    EXPECT_EQ(engine->onlineConfig().getAdURLFromServer(), QString(""));

    app->setAppid(QString());
    // Without an app id, the result is empty.
    EXPECT_EQ(engine->onlineConfig().getAdURLFromServer(), QString(""));
}

TEST_F(OnlineServicesTest, AsksBeforeTheKeyRunWhenItArrives)
{
    // With no app key set, requests wait for the key to arrive before running.
    app->setAppid(QString());
    TallyOnlineConfig& config = engine->onlineConfig();
    config.updateOnlineConfig();
    config.updateOnlineConfig(); // two asks cancel out
    app->setAppid(QStringLiteral("appkey"));
    TallySession::postGotAppkeyNotification();
    idle();
    EXPECT_TRUE(service.requestsTo("/check_config_update").isEmpty());

    // One configuration ask and one update check made without a key send nothing until the app-key
    // notification arrives. Then each is sent exactly once.
    app->setAppid(QString());
    config.updateOnlineConfig();
    engine->checkUpdate().checkUpdate();
    idle();
    EXPECT_TRUE(service.requests().isEmpty());
    app->setAppid(QStringLiteral("appkey"));
    TallySession::postGotAppkeyNotification();
    idle();
    EXPECT_EQ(service.requestsTo("/check_config_update").size(), 1);
    EXPECT_EQ(service.requestsTo("/api/check_app_update").size(), 1);
}

// Update check

namespace {

// Stands in as an update delegate. It records each answer and whether it was delivered on the main
// thread, and it is Q_INVOKABLE so the meta-object system can call it by name.
class UpdateDelegate : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void appUpdate(const QVariantMap& info)
    {
        answers.append(info);
        onMainThread = QThread::currentThread() == qApp->thread();
    }
    QList<QVariantMap> answers;
    bool onMainThread = false;
};

// Returns a translation only for "svUpdateOK" in the "Localizable" context and an empty string for
// everything else.
class Localizations : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        return QByteArray(context) == "Localizable" && QByteArray(sourceText) == "svUpdateOK" ? QStringLiteral("下载") : QString();
    }
};

} // namespace

TEST_F(OnlineServicesTest, UpdateAnswerGoesToADelegateWhateverItSays)
{
    service.answerPath("/api/check_app_update", 200, R"({"update": "NO", "version": "2.0"})");
    UpdateDelegate delegate;
    TallyCheckUpdate& update = engine->checkUpdate();
    // Only the name "appUpdate:" is accepted. These three are refused without sending any request.
    for (const char* refused : {"appUpdate", "appUpdate:info:", ""})
        update.checkUpdateWithDelegate(&delegate, QString::fromLatin1(refused));
    idle();
    EXPECT_TRUE(service.requests().isEmpty());

    update.checkUpdateWithDelegate(&delegate, QStringLiteral("appUpdate:"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !delegate.answers.isEmpty(); }));
    // The answer reaches the delegate on the main thread.
    EXPECT_TRUE(delegate.onMainThread);
    EXPECT_EQ(delegate.answers.first().value("update").toString(), QStringLiteral("NO"));
    EXPECT_EQ(delegate.answers.first().value("current_version").toString(), app->appVersion());
    // An answer of "NO" goes to the delegate with current_version added, and no dialog is shown.
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    const auto requests = service.requestsTo("/api/check_app_update");
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject content = requests.at(0).formContent();
    EXPECT_EQ(content.value("type").toString(), QStringLiteral("update"));
    EXPECT_EQ(content.value("current_version").toString(), app->appVersion());
    EXPECT_EQ(content.value("appkey").toString(), QStringLiteral("appkey"));
}

TEST_F(OnlineServicesTest, NewVersionShowsTheDialog)
{
    // A 500 with an empty body ends the check after one request, with no fallback and no dialog.
    service.answerPath("/api/check_app_update", 500, "");
    engine->checkUpdate().checkUpdate();
    idle();
    EXPECT_EQ(service.requestsTo("/api/check_app_update").size(), 1); // any answer ends the check
    EXPECT_TRUE(AlertView::visibleAlerts().empty());

    service.answerPath("/api/check_app_update", 200,
                       R"({"update": "YES", "version": "2.0", "update_log": "修复", "path": "http://download/app"})");
    // The alert needs a shown window as its overlay host.
    QWidget window;
    window.resize(320, 568);
    window.show();
    OverlayHost::setWindow(&window);
    engine->checkUpdate().checkUpdate();
    ASSERT_TRUE(testing_support::waitUntil([] { return !AlertView::visibleAlerts().empty(); }));
    AlertView* alert = AlertView::visibleAlerts().front();
    // The title carries the offered version, and the message is the update log.
    EXPECT_EQ(alert->title(), QStringLiteral("有可用的新版本2.0"));
    EXPECT_EQ(alert->message(), QStringLiteral("修复"));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), QStringLiteral("忽略此版本"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("访问 Store"));
    EXPECT_EQ(engine->checkUpdate().appHomeUrl(), QStringLiteral("http://download/app"));
    // Clicks the first button, "忽略此版本", to close the dialog.
    alert->clickButtonAtIndex(0);

    Localizations localizations;
    QCoreApplication::installTranslator(&localizations);
    // With the translator installed, the other button's title comes from the "svUpdateOK"
    // translation. The title has no translation, so it keeps its built-in text.
    EXPECT_EQ(TallyCheckUpdate(*engine).updateOtherButtonTitles(), QStringLiteral("下载"));
    EXPECT_EQ(TallyCheckUpdate(*engine).updateTitle(), QStringLiteral("有可用的新版本"));
    QCoreApplication::removeTranslator(&localizations);
    OverlayHost::setWindow(nullptr);
}

// Game statistics

namespace {

// Drains the executor first, so records stored by asynchronous work are included.
QList<std::shared_ptr<SVANEkv>> gameEvents(TallyEngine& engine)
{
    engine.executor().drain();
    return engine.store().ekv();
}

} // namespace

TEST_F(OnlineServicesTest, LevelTimeExcludesTimeInTheBackground)
{
    TallyGameAnalytics& game = engine->gameAnalytics();
    // A level name of only spaces is ignored and logs nothing.
    game.startLevel(QStringLiteral("  "));
    EXPECT_TRUE(gameEvents(*engine).isEmpty());

    game.setUserLevel(QStringLiteral("7"));
    game.startLevel(QStringLiteral("1-1"));
    // The level runs from 0 to 10 s, the app is in the background from 10 to 70 s, and the level
    // runs again from 70 to 75.5 s. That gives 10 + 5.5 = 15.5 s = 15500 ms, with the 60 s in the
    // background excluded.
    clock = startTime + 10;
    NotificationCenter::defaultCenter().postNotification(ApplicationLifecycle::willResignActive);
    clock = startTime + 70;
    NotificationCenter::defaultCenter().postNotification(ApplicationLifecycle::didBecomeActive);
    clock = startTime + 75.5;
    EXPECT_EQ(game.calculateLevelDuration(QStringLiteral("1-1")), 15500);
    game.finishLevel();
    // Finishing the level removes it from the running levels.
    EXPECT_EQ(game.level(QStringLiteral("1-1")), nullptr);

    const auto events = gameEvents(*engine);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.at(0)->type(), QStringLiteral("gkv"));
    EXPECT_EQ(events.at(0)->id(), QStringLiteral("level"));
    // The start event has status "0" and carries the user level; the finish event has status "1".
    EXPECT_EQ(events.at(0)->values().value("status").toString(), QStringLiteral("0"));
    EXPECT_EQ(events.at(0)->values().value("user_level").toString(), QStringLiteral("7"));
    EXPECT_EQ(events.at(1)->values().value("status").toString(), QStringLiteral("1"));
    EXPECT_FALSE(events.at(1)->values().contains("duration")); // a number: only texts reach the log
}

TEST_F(OnlineServicesTest, PausedLevelsAndPayments)
{
    TallyGameAnalytics& game = engine->gameAnalytics();
    game.startLevel(QStringLiteral("a"));
    clock = startTime + 4;
    game.startLevel(QStringLiteral("b")); // "a" keeps its 4 s
    clock = startTime + 6;
    game.resumeLevel(QStringLiteral("a")); // "b" paused at 2 s
    clock = startTime + 9;
    // "a" runs 0–4 s, is paused while "b" runs 4–6 s, and runs again 6–9 s, so a = 4 + 3 = 7 s and
    // b = 2 s.
    EXPECT_EQ(game.calculateLevelDuration(QStringLiteral("a")), 7000);
    EXPECT_EQ(game.calculateLevelDuration(QStringLiteral("b")), 2000);
    EXPECT_EQ(game.runningLevel(), QStringLiteral("a"));

    const int before = int(gameEvents(*engine).size());
    game.pay(0.001, 1, 0); // 0.1 hundredths: nothing
    EXPECT_EQ(gameEvents(*engine).size(), before);
    // 0.01 is one hundredth, which is enough to log a pay event.
    game.pay(0.01, 1, 0);
    // A payment that names an item logs both a "pay" and a "buy" event.
    game.pay(5, 2, QStringLiteral("sword"), 2, 1.5);
    // A blank item name logs nothing, and neither does the bonus with amount 0 below it.
    game.use(QStringLiteral(" "), 1, 1);
    game.bonus(QStringLiteral("gem"), 0, 1, 3); // amount below 1
    const auto events = gameEvents(*engine);
    QStringList ids;
    for (int i = before; i < events.size(); ++i)
        ids << events.at(i)->id();
    EXPECT_EQ(ids, (QStringList{"pay", "pay", "buy"}));
    EXPECT_EQ(events.last()->values().value("item").toString(), QStringLiteral("sword"));
    // The buy event records the running level, "a".
    EXPECT_EQ(events.last()->values().value("level").toString(), QStringLiteral("a"));

    game.setUserID(QStringLiteral("u"), 3, 200, QString());
    // The user info is expected to hold only the id and a sex of 0, without the other values
    // passed.
    EXPECT_EQ(game.userInfo(), (QVariantMap{{"id", "u"}, {"sex", 0}}));
}

// Share statistics

TEST_F(OnlineServicesTest, ShareLogRequests)
{
    service.answerPath("/share/api/", 200, R"({"st": 200})");
    TallySocialAnalytics& social = engine->socialAnalytics();
    QVariant answer;
    bool answeredOnMain = false;
    const auto completion = [&](const QVariant& a, const QString&) {
        answer = a;
        answeredOnMain = QThread::currentThread() == qApp->thread();
    };

    // One platform with no extra data gives a GET with an empty body. The topic is UTF-8
    // percent-encoded, with the space as %20.
    social.postWeiboCounts({TallySocialWeibo(QStringLiteral("sina"), QString(), QStringLiteral("u1"), {})}, QStringLiteral("appkey"),
                           QStringLiteral("我的 视频"), completion);
    idle();
    ASSERT_TRUE(testing_support::waitUntil([&] { return answer.isValid(); }));
    EXPECT_TRUE(answeredOnMain);
    EXPECT_EQ(answer.toMap().value("st").toInt(), 200);
    auto requests = service.requestsTo("/share/api/");
    ASSERT_EQ(requests.size(), 1);
    FakeLogService::Request request = requests.at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.pathOnly(), "/share/api/appkey/");
    EXPECT_TRUE(request.path.contains("&topic=%E6%88%91%E7%9A%84%20%E8%A7%86%E9%A2%91&")) << request.path.constData();
    // An empty weibo id leaves the weiboid field out of the query.
    EXPECT_FALSE(request.path.contains("&weiboid="));
    EXPECT_TRUE(request.path.contains("?deviceid=")) << request.path.constData();
    EXPECT_TRUE(request.path.contains(",02:00:00:00:00:00&idtype=openudid,mac&platform=sina&channel=3&version=3.1.8&usid=u1&topic="))
        << request.path.constData();
    // The date field is the clock in whole seconds.
    EXPECT_EQ(request.queryValue("date").toLongLong(), qint64(startTime));

    // Two platforms, one of them carrying data, give a POST. Platforms are joined by commas, and
    // the empty usid and weiboid values are joined too.
    social.postWeiboCounts({TallySocialWeibo(QStringLiteral("sina"), QString(), QString(), {{"k", "a&b"}}),
                            TallySocialWeibo(QStringLiteral("qq"), QString(), QString(), {})},
                           QStringLiteral("appkey"), QString(), completion);
    idle();
    requests = service.requestsTo("/share/api/");
    ASSERT_EQ(requests.size(), 2);
    request = requests.at(1);
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.path.contains("&platform=sina,qq&")) << request.path.constData();
    EXPECT_TRUE(request.path.contains("&usid=,&weiboid=,&date=")) << request.path.constData();
    ASSERT_TRUE(request.body.startsWith("data="));
    // The body is "data=" followed by percent-encoded JSON keyed by platform. It holds only the
    // platforms that carry data, so "qq" is absent.
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromPercentEncoding(request.body.mid(5))).object().toVariantMap(),
              (QVariantMap{{"sina", QVariantMap{{"k", "a&b"}}}}));

    // An empty platform list or an empty app key sends nothing, so the request count stays at 2.
    social.postWeiboCounts({}, QStringLiteral("appkey"), QString(), completion);
    social.postWeiboCounts({TallySocialWeibo(QStringLiteral("sina"), QString(), QString(), {})}, QString(), QString(), completion);
    idle();
    EXPECT_EQ(service.requestsTo("/share/api/").size(), 2);
}

#include "OnlineServicesTest.moc"
