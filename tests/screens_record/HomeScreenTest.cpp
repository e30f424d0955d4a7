/*
 * Tests for the application's first screen, each with its own store file, settings file and
 * in-memory keychain, installed as shared instances in SetUp and cleared in TearDown. launch
 * builds the storyboard's initial navigation controller in a new main window, as the application
 * does. The tests cover the first-start guide against the later welcome animation, store notices
 * shown over the first screen, recordings recovered or set aside at start, the alert appearance,
 * and a background login driven by a remembered account, a stored password and the server's
 * answer. A manual scheduler and zero animation speed make the timing-dependent checks exact.
 */
#include "HomeViewController.h"

#include "AppConfigSetting.h"
#include "AppDelegate.h"
#include "ErrorBanner.h"
#include "StoreKeeper.h"
#include "AlertView.h"
#include "AppGlobalVar.h"
#include "FakeNetworkStatus.h"
#include "FakeWebServer.h"
#include "ImageView.h"
#include "LoginService.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "Mp4Fixture.h"
#include "MemoryKeychain.h"
#include "NavigationController.h"
#include "RecordScreen.h"
#include "RecordScreenViewController.h"
#include "RecordingSetup.h"
#include "RecordScreens.h"
#include "Store.h"
#include "TestHelpers.h"
#include "UiFont.h"
#include "UiTestSupport.h"
#include "UnsavedRecordings.h"
#include "MainWindow.h"
#include "UploadManagerNoQueue.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::freshFolder;
using testing_support::waitUntil;

namespace {

// The upload engine, counting how often the signed-in user's stored tasks are reloaded.
class CountingUploadManager : public UploadManagerNoQueue {
public:
    using UploadManagerNoQueue::UploadManagerNoQueue;
    // Counts calls instead of reloading tasks, so a test can tell how often a sign-in reloaded the
    // user's stored uploads.
    void initLocalUploadTask() override { ++reloads; }
    int reloads = 0;
};

class HomeScreen : public ::testing::Test {
protected:
    // The store is opened and made the default before the config row is created in it; the session
    // is cleared in case an earlier test left a user signed in.
    void SetUp() override
    {
        folder_ = freshFolder(QStringLiteral("home"));
        storePath_ = folder_ + "/Vantelor.sqlite";
        openStore();
        AppConfigSetting::findOrCreate(*store_);
        defaults_ = std::make_shared<UserDefaults>(folder_ + "/defaults.ini");
        UserDefaults::setStandard(defaults_);
        keychain_ = std::make_shared<MemoryKeychain>();
        Keychain::setShared(keychain_);
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
        RecordScreens::registerScenes();
        MainStoryboard::install();
    }

    // The window and navigation are dropped and the main queue drained while the store, defaults
    // and keychain are still installed, so queued work left behind by the screens runs before
    // those shared instances are cleared.
    void TearDown() override
    {
        window_.reset();
        navigation_.reset();
        runUntilMainQueueIdle();
        UploadManagerNoQueue::setShareManager(nullptr);
        Keychain::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
        Store::setDefaultStore(nullptr);
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
    }

    // Resetting first destroys the old Store before a new one opens the same file, so at most one
    // Store holds it. A failed ASSERT here returns only from this helper, not from the test.
    void openStore()
    {
        store_.reset();
        store_ = std::make_unique<Store>(storePath_);
        ASSERT_TRUE(store_->open());
        Store::setDefaultStore(store_.get());
    }

    // Starts the application's first scene as the main window does.
    HomeViewController* launch()
    {
        window_.reset();
        navigation_.reset();
        runUntilMainQueueIdle();
        window_ = std::make_unique<MainWindow>();
        ViewControllerPtr initial = MainStoryboard::storyboard().instantiateInitialViewController();
        navigation_ = std::dynamic_pointer_cast<NavigationController>(initial);
        EXPECT_TRUE(navigation_);
        window_->setRootViewController(initial);
        window_->show();
        // Null when the root is not a HomeViewController; callers ASSERT on it.
        return dynamic_cast<HomeViewController*>(navigation_->rootViewController());
    }

    QString folder_;
    QString storePath_;
    std::unique_ptr<Store> store_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<MemoryKeychain> keychain_;
    std::shared_ptr<NavigationController> navigation_;
    std::unique_ptr<MainWindow> window_;
};

// First launch shows the guide with the record screen already pushed under it; the second launch,
// after the first-run flag was saved, shows the welcome instead.
TEST_F(HomeScreen, FirstStartShowsTheGuideOverTheRecordScreenLaterStartsTheWelcome)
{
    ScopedManualScheduler clock;
    ScopedAnimationSpeed instant(0.0);

    HomeViewController* home = launch();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->sceneClassName(), QStringLiteral("ViewController"));
    EXPECT_TRUE(navigation_->isNavigationBarHidden());
    ASSERT_NE(home->guideView(), nullptr);
    EXPECT_EQ(home->guideView()->parentWidget(), navigation_.get());
    EXPECT_TRUE(home->guideView()->isVisible());
    EXPECT_EQ(home->welcomeView(), nullptr);
    EXPECT_EQ(navigationStack(navigation_.get()), (QStringList{"ViewController", "RecordScreenViewController"}));
    EXPECT_EQ(home->recordScreenController()->rootViewController(), home);
    EXPECT_TRUE(QDir(MediaFileManager::sharedMediaFileManager().videoSaveDirectory()).exists());

    // The flag is on disk, as another connection to the file sees it.
    openStore();
    ASSERT_TRUE(AppConfigSetting::findFirst(*store_));
    EXPECT_EQ(AppConfigSetting::findFirst(*store_)->firstTimeRunApp(), std::optional<bool>(false));

    home = launch();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->guideView(), nullptr);
    ASSERT_NE(home->welcomeView(), nullptr);
    EXPECT_TRUE(home->welcomeView()->isVisible());
    EXPECT_EQ(navigationStack(navigation_.get()), QStringList{"ViewController"});
    EXPECT_TRUE(home->welcomeCameraImageView()->isAnimating());
    EXPECT_FALSE(home->welcomeLightImageView()->isAnimating());
    // 568 - 20 (status bar) - 568, halved, + 29.
    EXPECT_EQ(home->welcomeCameraImageView()->geometry(), QRect(0, 19, 320, 568));
    EXPECT_EQ(home->welcomeLightImageView()->geometry(), QRect(0, 19, 320, 568));

    // The light animation starts 400 ms in.
    clock.advance(400ms);
    EXPECT_TRUE(home->welcomeLightImageView()->isAnimating());
    // The welcome lasts 3500 ms: at 400 + 3099 = 3499 ms only the home screen is stacked, and 1 ms
    // later the welcome is removed and the record screen pushed.
    clock.advance(3099ms);
    EXPECT_EQ(navigationStack(navigation_.get()), QStringList{"ViewController"});
    clock.advance(1ms);
    EXPECT_EQ(home->welcomeView(), nullptr);
    EXPECT_EQ(navigationStack(navigation_.get()), (QStringList{"ViewController", "RecordScreenViewController"}));
    EXPECT_EQ(AppConfigSetting::findFirst(*store_)->firstTimeRunApp(), std::optional<bool>(false));
}

// Whether the banner is what the user sees at its place: nothing of the window lies over it.
bool seenOnTop(QWidget* window, QWidget* banner)
{
    // Samples three points: the centre and 2 px inside the top-left and bottom-right corners. Any
    // other widget found at one of them counts as covering the banner. Geometry is in the parent's
    // coordinates, so the points match the window's only when the banner's parent is the window.
    if (!banner || !banner->isVisible())
        return false;
    const QRect frame = banner->geometry();
    for (const QPoint& point : {frame.center(), frame.topLeft() + QPoint(2, 2), frame.bottomRight() - QPoint(2, 2)})
        if (window->childAt(point) != banner)
            return false;
    return true;
}

// A store notice found at launch shows over the first screen the user sees: the guide of the
// first start (a damaged store starts afresh) or the welcome picture and then the record screen
// (a store of a newer build stays closed); it is there at least four seconds.
TEST_F(HomeScreen, AStoreNoticeIsSeenOverTheFirstScreenForAtLeastFourSeconds)
{
    struct Case {
        const char* name;
        bool newerSchema;
        QString notice;
    };
    const Case cases[] = {
        {"damaged store, first start with the guide", false, StoreKeeper::movedAsideNotice()},
        {"newer schema, welcome then the record screen", true, StoreKeeper::noticeFor(Store::Failure::NewerSchema)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedManualScheduler clock;
        ScopedAnimationSpeed instant(0.0);
        // Everything from the previous case is dropped, including the default store, before a new
        // store file is made.
        window_.reset();
        navigation_.reset();
        store_.reset();
        Store::setDefaultStore(nullptr);
        const QString file = freshFolder(QStringLiteral("home-notice")) + "/Vantelor.sqlite";
        // The newer store is scoped so its connection closes before store_ opens the same file;
        // its user_version is set one above the current schema.
        if (c.newerSchema) {
            Store newer(file);
            ASSERT_TRUE(newer.open());
            QSqlQuery query(newer.database());
            ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(Store::currentSchemaVersion + 1)));
        } else {
            QFile garbage(file);
            ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
            // 8192 bytes of 'x' are no SQLite database, which gives the damaged-store case.
            garbage.write(QByteArray(8192, 'x'));
        }
        store_ = std::make_unique<Store>(file);
        // A damaged store still opens, because it starts afresh, while a newer schema leaves
        // open() false.
        EXPECT_EQ(store_->open(), !c.newerSchema);
        Store::setDefaultStore(store_.get());

        // As main() starts the application.
        AppDelegate delegate;
        delegate.didFinishLaunching();
        window_ = std::make_unique<MainWindow>();
        delegate.setWindow(window_.get());
        ViewControllerPtr initial = MainStoryboard::storyboard().instantiateInitialViewController();
        navigation_ = std::dynamic_pointer_cast<NavigationController>(initial);
        window_->setRootViewController(initial);
        window_->show();
        auto* home = dynamic_cast<HomeViewController*>(navigation_->rootViewController());
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(home->guideView() != nullptr, !c.newerSchema);
        // Runs the timers due now, so the notice banner is posted before it is checked.
        clock.advance(0ms);

        ASSERT_EQ(bannerTexts(window_.get()), QStringList{c.notice});
        ErrorBanner* banner = banners(window_.get()).front();
        EXPECT_TRUE(seenOnTop(window_.get(), banner));
        clock.advance(4000ms); // the welcome has ended and the record screen is pushed
        EXPECT_EQ(navigationStack(navigation_.get()), (QStringList{"ViewController", "RecordScreenViewController"}));
        EXPECT_TRUE(seenOnTop(window_.get(), banner)) << "still there after four seconds";
        // By 4000 + 3000 = 7000 ms the banner is gone, so it stays between four and seven seconds.
        clock.advance(3000ms);
        EXPECT_TRUE(banners(window_.get()).isEmpty());
    }
}

// A recording the last run kept for this start: 9 s of pictures (under 8 s it is discarded).
QDir keepRecording(const RecordingSetup& setup, const QString& name)
{
    const QDir kept(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).filePath(name));
    EXPECT_TRUE(kept.mkpath("."));
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = 9.0;
    // Nine seconds of pictures, above the 8-second floor under which a kept recording is
    // discarded.
    EXPECT_TRUE(Mp4Fixture::write(kept.filePath(RecordScreen::rawFileName), recipe));
    return kept;
}

// A recording that the last run left unsaved becomes a work at start, and the user is told so
// over the guide of the first start.
TEST_F(HomeScreen, ARecordingRecoveredAtStartIsToldOverTheGuide)
{
    ScopedAnimationSpeed instant(0.0);
    const RecordingSetup setup = RecordingSetup::standard();
    keepRecording(setup, "20140101_120000");

    HomeViewController* home = launch();
    ASSERT_NE(home, nullptr);
    ASSERT_NE(home->guideView(), nullptr);
    // The wait is long because the kept recording must become a saved file before the banner
    // appears.
    ASSERT_TRUE(waitUntil([&] { return !banners(window_.get()).isEmpty(); }, 15s));
    EXPECT_EQ(bannerTexts(window_.get()), QStringList{RecordScreenViewController::kRecoveredText});
    EXPECT_TRUE(seenOnTop(window_.get(), banners(window_.get()).front()));
    EXPECT_TRUE(QFileInfo::exists(QDir(setup.videoSaveDirectory).filePath("20140101_120000.mp4")));
    // Checks the count format of the recovery text independently of the launch above.
    EXPECT_EQ(RecordScreenViewController::recoveredText(3), QStringLiteral("已恢复3段未保存的录像"));
}

// Raw files of a saved work that could not be set aside at an earlier start are set aside now,
// never merged again, and the user is told where they are.
TEST_F(HomeScreen, RawFilesSetAsideAtStartAreToldWithTheirFolder)
{
    ScopedAnimationSpeed instant(0.0);
    const RecordingSetup setup = RecordingSetup::standard();
    const QDir kept = keepRecording(setup, "20140101_130000");
    // An empty marker file is enough to show that the raw file's work was already saved.
    QFile mark(kept.filePath(RecordScreen::rawFileName + ".saved")); // saved then, not set aside
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.close();

    HomeViewController* home = launch();
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(waitUntil([&] { return topAlert() != nullptr; }, 15s));
    EXPECT_EQ(topAlert()->title(), RecordScreenViewController::kKeptAsideTitle);
    const QString failed = UnsavedRecordings::failedFolder(setup.videoTempDirectory);
    EXPECT_TRUE(topAlert()->message().contains(failed)) << topAlert()->message().toStdString();
    EXPECT_TRUE(QDir(failed).exists("20140101_130000"));
    EXPECT_FALSE(QFileInfo::exists(QDir(setup.videoSaveDirectory).filePath("20140101_130000.mp4")))
        << "its work was saved before; it is not saved again";
    // The alert is dismissed with its button so nothing is left open for TearDown.
    EXPECT_TRUE(tapButton(RecordScreenViewController::kKeptAsideButton));
}

TEST_F(HomeScreen, DialogsGetTheApplicationLook)
{
    // The look is global, so it is applied first and then read back from AlertView.
    HomeViewController::applyCustomAlertAppearance();
    const AlertAppearance& look = AlertView::appearance();
    EXPECT_EQ(look.contentInsets, QMargins(18, 12, 18, 12));
    EXPECT_EQ(look.backgroundImage, QStringLiteral("custom-dialog-background"));
    EXPECT_EQ(look.cancelButtonBackgroundImage, QStringLiteral("custom-button-normal"));
    EXPECT_EQ(look.buttonBackgroundImage, QStringLiteral("custom-cancel-normal"));
    EXPECT_EQ(look.buttonCapInsets, QMargins(8, 20, 8, 20));
    EXPECT_EQ(look.titleFont, UiFont::boldSystem(18));
    EXPECT_EQ(look.messageFont, UiFont::system(14));
    EXPECT_EQ(look.messageColor, QColor(204, 204, 204));
    EXPECT_EQ(look.buttonTitleFont, UiFont::boldSystem(16));
    EXPECT_EQ(look.buttonTitleShadowOffset, QPoint(0, -1));
}

// account and password choose what is remembered before launch; answer is the login reply;
// requested and loggedIn are the expected outcomes.
struct LoginCase {
    const char* name;
    bool account;
    bool password;
    QByteArray answer;
    bool requested;
    bool loggedIn;
};

class BackgroundLogin : public HomeScreen, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(BackgroundLogin, OnlyARememberedAccountWithItsPasswordLogsIn)
{
    const LoginCase& c = GetParam();
    FakeWebServer server;
    ASSERT_TRUE(server.start());
    server.useForServices();
    // Every login request gets this case's reply, whatever the account.
    server.answer(QStringLiteral("GET /api/mobile.php?action=login"), FakeResponse::json(c.answer));
    const QString account = QStringLiteral("player@example.com");
    if (c.account)
        defaults_->setObject(QStringLiteral("account"), account);
    if (c.password) {
        bool stored = false;
        // The keychain reports through a callback, so the test waits for it before launching.
        keychain_->setPassword(QStringLiteral("s3cret"), AppGlobalVar::keychainService, account, nullptr,
                               [&](bool ok) { stored = ok; });
        ASSERT_TRUE(waitUntil([&] { return stored; }));
    }
    FakeNetworkStatus network;
    // Installed before launch so a successful login reloads this engine; TearDown clears it.
    CountingUploadManager engine(&network, *store_);
    UploadManagerNoQueue::setShareManager(&engine);

    HomeViewController* home = launch();
    ASSERT_NE(home, nullptr);
    if (c.requested) {
        // Waits both for the single request and for the service to stop loading, so its result has
        // been handled.
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1 && home->loginService() && !home->loginService()->loading(); }));
        const RecordedRequest request = server.requests().value(0);
        EXPECT_EQ(request.member(QStringLiteral("login")).toString(), account);
    } else {
        // Gives a login that should not happen 200 ms to show up as a request.
        testing_support::spinEventLoop(200ms);
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_EQ(home->loginService(), nullptr);
    }
    // Drains the main queue so session changes posted by the login are applied before they are
    // read.
    runUntilMainQueueIdle();
    AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    EXPECT_EQ(session.isLogin(), c.loggedIn);
    EXPECT_EQ(engine.reloads, c.loggedIn ? 1 : 0);
    if (c.loggedIn) {
        EXPECT_EQ(session.bid(), QStringLiteral("10001"));
        EXPECT_EQ(session.nickName(), QStringLiteral("小明"));
        EXPECT_EQ(session.userIconUrl(), QStringLiteral("http://i/1.png"));
        EXPECT_FALSE(session.personalSpace().isEmpty());
        EXPECT_TRUE(QDir(MediaFileManager::sharedMediaFileManager().userVideoDirectory()).exists());
        EXPECT_TRUE(MediaFileManager::sharedMediaFileManager().userVideoDirectory().contains(QStringLiteral("/10001/")));
    }
    EXPECT_TRUE(topAlert() == nullptr); // nothing is shown either way
}

// bid is a number here but is expected back as the string "10001"; big becomes the user icon URL.
const QByteArray kWelcome = R"({"code":0,"user":{"big":"http://i/1.png","bid":10001,"nickname":"小明"}})";

// Each case is named after its name field, so failures read as the case name.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundLogin,
    ::testing::Values(LoginCase{"signsIn", true, true, kWelcome, true, true},
                      LoginCase{"refused", true, true, R"({"code":12,"msg":"账号被冻结"})", true, false},
                      LoginCase{"notJson", true, true, "<html>busy</html>", true, false},
                      LoginCase{"passwordDeleted", true, false, kWelcome, false, false},
                      LoginCase{"noAccount", false, true, kWelcome, false, false}),
    [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

} // namespace
