/*
 * Tests for the main storyboard, which check that scene identifiers build screens of the same
 * class, that each segue names its destination, that unknown identifiers are survivable, that
 * prepareForSegue runs before the destination loads, and how the log-out segue confirms and signs
 * out. StoryboardFixture installs MainStoryboard, shows a window with animation speed zero and
 * drains the main queue when torn down. LogoutFixture builds on it with a signed-in session spread
 * over the standard UserDefaults, the shared Keychain, the AppGlobalVar singleton and LogoutHooks.
 * Its destructor resets each of these and reinstalls the board, because the board and those
 * singletons outlive each test.
 */
#include "AlertView.h"
#include "AppGlobalVar.h"
#include "LoginHandoff.h"
#include "LogoutClickedSegue.h"
#include "LogoutHooks.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "MemoryKeychain.h"
#include "NavigationController.h"
#include "UiTestSupport.h"
#include "UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// Event log that the recording screens append to; the fixture constructor clears it, and tests
// clear it again so that only the events under test remain.
QStringList g_events;

// Takes the place of the real video-info screen; its sceneClassName matches the segue's
// destination so the stack reads the same, and its load event carries the value handed over, which
// shows whether prepareForSegue ran first.
class RecordingDestination : public ViewController {
    Q_OBJECT
public:
    // Filled from the sender in RecordingSource::prepareForSegue; if the screen loaded before
    // that, the log would read "destination.load:" with nothing after it.
    QString handed;
    QString sceneClassName() const override { return QStringLiteral("FillingVideInfoViewController"); }

protected:
    void viewDidLoad() override { g_events << "destination.load:" + handed; }
    void viewWillAppear(bool) override { g_events << "destination.willAppear"; }
};

class RecordingSource : public ViewController {
    Q_OBJECT
public:
    QString sceneClassName() const override { return QStringLiteral("EditVideoViewController"); }
    // destinationAs yields null when the destination is not a RecordingDestination, and then only
    // the log line is written.
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override
    {
        g_events << "prepare:" + segue.identifier() + ":" + sender.toString();
        if (auto* form = segue.destinationAs<RecordingDestination>())
            form->handed = sender.toString();
    }
};

// The log-in screen as the log-out confirmation sees it.
class FakeLogin : public ViewController, public LoginHandoff {
    Q_OBJECT
public:
    // Set through setIsPushFromPreviousController so the tests can check that the log-out flow
    // flagged the screen as pushed.
    bool pushed = false;
    // Kept so a test can call it as if a log-in had succeeded and see where the flow goes next.
    std::function<void()> success;
    QString sceneClassName() const override { return QStringLiteral("LoginViewController"); }
    void setIsPushFromPreviousController(bool value) override { pushed = value; }
    void setSuccessHandler(std::function<void()> handler) override { success = std::move(handler); }
};

struct StoryboardFixture : ::testing::Test {
    // Animation speed zero, held for the fixture's lifetime, so pushes and pops show up in the
    // stack without waiting.
    ScopedAnimationSpeed instant{0.0};
    MainWindow window;
    // One shared storyboard across all tests, so any scene a test registers must be removed and
    // MainStoryboard reinstalled afterwards.
    Storyboard& board = MainStoryboard::storyboard();

    StoryboardFixture()
    {
        g_events.clear();
        // Installing on every construction restores the standard scenes and segues, even if an
        // earlier test replaced one.
        MainStoryboard::install();
        window.show();
    }
    // Runs work still posted to the main queue while the window and the screens are still alive.
    ~StoryboardFixture() override { runUntilMainQueueIdle(); }
};

// Every scene and segue identifier, as the screens spell them.
const std::vector<std::pair<const char*, const char*>> kSegues = {
    {"LoginSegueId", "LoginViewController"},
    {"RegisterSegueId", "RegisterViewController"},
    {"ForgotPasswodSegueId", "HelpViewController"},
    {"ServiceAgreementSegueId", "HelpViewController"},
    {"PersonalSpaceSegueId", "HelpViewController"},
    {"HelpTutorialsSegueId", "HelpViewController"},
    {"FeedBackSegueId", "HelpViewController"},
    {"PictureBrowerSegueId", "PictureCollectionViewController"},
    {"ShowAndEditPictureSugueId", "EidtPictureViewController"},
    {"FillingPictureInfoSugueId", "FillingPictrueInfoViewController"},
    {"RotateVideoSegueId", "RotateVideoViewController"},
    {"FillingVideoInfoSegueId", "FillingVideInfoViewController"},
    {"NetworkAlertSegueId", "UploadNetworkAlertViewController"},
};

// Each listed scene identifier must build a screen whose sceneClassName equals the identifier and
// which points back at the board.
TEST_F(StoryboardFixture, EverySceneIdentifierInstantiatesItsClass)
{
    const char* scenes[] = {"RecordScreenViewController", "RecordScreenGuideViewController", "WorksLibraryViewController",
                            "EditVideoViewController",    "VideoWorksViewController",        "PhotoWorksViewController",
                            "UploadManagerViewController", "LoginViewController",            "UserInfoViewController",
                            "PictureUploadGuideViewController", "UploadNetworkAlertViewController"};
    for (const char* id : scenes) {
        ViewControllerPtr screen = board.instantiateViewControllerWithIdentifier(QString::fromLatin1(id));
        ASSERT_TRUE(screen) << id;
        EXPECT_EQ(screen->sceneClassName(), QString::fromLatin1(id));
        EXPECT_EQ(screen->storyboard(), &board);
    }
    // Each segue must exist, name its destination class, and that class must itself be buildable
    // as a scene.
    for (const auto& [segue, destination] : kSegues) {
        EXPECT_TRUE(board.hasSegue(QString::fromLatin1(segue))) << segue;
        EXPECT_EQ(board.destinationOfSegue(QString::fromLatin1(segue)), QString::fromLatin1(destination)) << segue;
        ViewControllerPtr screen = board.instantiateViewControllerWithIdentifier(QString::fromLatin1(destination));
        ASSERT_TRUE(screen) << destination;
        EXPECT_EQ(screen->sceneClassName(), QString::fromLatin1(destination));
    }
}

TEST_F(StoryboardFixture, InitialSceneIsTheHomeScreenOnANavigationStack)
{
    auto navigation = std::dynamic_pointer_cast<NavigationController>(board.instantiateInitialViewController());
    ASSERT_TRUE(navigation);
    // The initial controller is a navigation stack holding exactly one screen, named
    // "ViewController".
    EXPECT_EQ(navigationStack(navigation.get()), QStringList{"ViewController"});
}

TEST_F(StoryboardFixture, UnknownIdentifiersAreLoggedNotFatal)
{
    // An unknown scene gives a null pointer rather than aborting.
    EXPECT_FALSE(board.instantiateViewControllerWithIdentifier(QStringLiteral("NoSuchScene")));
    auto navigation = std::dynamic_pointer_cast<NavigationController>(board.instantiateInitialViewController());
    window.setRootViewController(navigation);
    // An unknown segue, and below it a known segue that starts at another class, each leave the
    // stack at its single screen.
    navigation->topViewController()->performSegueWithIdentifier(QStringLiteral("NoSuchSegue"));
    // A segue that does not start at this screen's class.
    navigation->topViewController()->performSegueWithIdentifier(QStringLiteral("RotateVideoSegueId"));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(StoryboardFixture, PrepareForSegueRunsBeforeTheDestinationLoadsAndAppears)
{
    // Replaces the destination scene so the segue builds a RecordingDestination.
    board.registerScene<RecordingDestination>(QStringLiteral("FillingVideInfoViewController"));
    auto source = makeViewController<RecordingSource>();
    source->setStoryboard(&board);
    auto navigation = makeViewController<NavigationController>(source);
    window.setRootViewController(navigation);
    // Drops anything logged while the stack was being set up.
    g_events.clear();

    source->performSegueWithIdentifier(QStringLiteral("FillingVideoInfoSegueId"), QStringLiteral("/v/a.mp4"));
    // Lets posted appearance callbacks run before the log is checked.
    runUntilMainQueueIdle();
    EXPECT_EQ(g_events, (QStringList{"prepare:FillingVideoInfoSegueId:/v/a.mp4", "destination.load:/v/a.mp4",
                                     "destination.willAppear"}));
    EXPECT_EQ(navigationStack(navigation.get()),
              (QStringList{"EditVideoViewController", "FillingVideInfoViewController"}));
    // Removing the test scene and reinstalling brings back the real destination for later tests.
    board.removeScene(QStringLiteral("FillingVideInfoViewController")); // back to the shell
    MainStoryboard::install();
}

struct FakeUploadEngine {
    // Starts with two task ids; only the cancel hook empties it, so an empty list shows the hook
    // ran.
    QStringList tasks;
};

// A signed-in user with the user page pushed over a plain root screen, ready for the log-out
// segue.
struct LogoutFixture : StoryboardFixture {
    QTemporaryDir home;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    FakeUploadEngine uploads;
    QStringList order;
    std::shared_ptr<FakeLogin> login = makeViewController<FakeLogin>();
    std::shared_ptr<NavigationController> navigation;
    const QString service = AppGlobalVar::keychainService;
    const QString account = QStringLiteral("player@example.com");

    LogoutFixture()
    {
        auto defaults = std::make_shared<UserDefaults>(home.filePath(QStringLiteral("defaults.ini")));
        defaults->setObject(QStringLiteral("account"), account);
        UserDefaults::setStandard(defaults);
        Keychain::setShared(keychain);
        keychain->setPassword(QStringLiteral("secret"), service, account, nullptr, {});
        // A second account's password, which log-out must leave in place.
        keychain->setPassword(QStringLiteral("kept"), service, QStringLiteral("other@example.com"), nullptr, {});
        uploads.tasks = {QStringLiteral("1"), QStringLiteral("2")};
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        session.setAccount(account);
        session.setIsLogin(true);
        session.setBid(QStringLiteral("1234"));

        // Checks the order of the sign-out steps at the moment uploads are cancelled: the log-in
        // screen is already on the stack, the password is already gone, and the session is still
        // marked logged in, so it is cleared afterwards.
        LogoutHooks::shared().cancelAllUploadTasks = [this] {
            order << "uploads";
            EXPECT_EQ(navigationStack(navigation.get()).size(), 2) << "the log-in screen is pushed first";
            EXPECT_FALSE(keychain->storedPassword(service, account)) << "the password is deleted before";
            EXPECT_TRUE(AppGlobalVar::sharedAppGlobalVar().isLogin()) << "the session is cleared after";
            uploads.tasks.clear();
        };
        // Returns the same FakeLogin each time, so the test can inspect the very screen that was
        // pushed.
        board.registerScene(QStringLiteral("LoginViewController"), [this] { return login; });
        // The user page opened from the record screen.
        navigation = makeViewController<NavigationController>(makeViewController<ViewController>());
        window.setRootViewController(navigation);
        navigation->pushViewController(board.instantiateViewControllerWithIdentifier(QStringLiteral("UserInfoViewController")),
                                       false);
    }
    ~LogoutFixture() override
    {
        // Clears the upload hook, which captures this fixture and would otherwise be left
        // dangling.
        LogoutHooks::shared() = LogoutHooks();
        board.removeScene(QStringLiteral("LoginViewController"));
        MainStoryboard::install();
        UserDefaults::setStandard(nullptr);
        Keychain::setShared(nullptr);
        // Clears the account, login flag and bid so the next test starts signed out.
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
    }

    // Fires the log-out segue from the user page on top of the stack.
    void logOut() { navigation->topViewController()->performSegueWithIdentifier(MainStoryboard::kLogoutSegue); }
};

TEST_F(LogoutFixture, AsksFirstAndCancelChangesNothing)
{
    // The segue only raises a confirmation alert; nothing is signed out before a button is tapped.
    logOut();
    AlertView* alert = topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), QStringLiteral("登出帐号"));
    EXPECT_TRUE(alert->message().isEmpty());
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), QStringLiteral("确定"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), QStringLiteral("取消"));

    // tapButton returns false when no button has that title, which stops the test here.
    ASSERT_TRUE(tapButton(QStringLiteral("取消")));
    runUntilMainQueueIdle();
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(order.isEmpty());
    EXPECT_EQ(keychain->storedPassword(service, account), QStringLiteral("secret"));
    EXPECT_EQ(uploads.tasks.size(), 2);
    EXPECT_TRUE(AppGlobalVar::sharedAppGlobalVar().isLogin());
    EXPECT_EQ(navigationStack(navigation.get()), (QStringList{"ViewController", "UserInfoViewController"}));
}

TEST_F(LogoutFixture, ConfirmSignsOutAndALaterLoginShowsTheUserScreen)
{
    logOut();
    // The confirm path runs synchronously; no queue drain is needed before the checks.
    ASSERT_TRUE(tapButton(QStringLiteral("确定")));
    // The log-in screen took the user page's place: back leads where the page was opened from.
    EXPECT_EQ(navigationStack(navigation.get()), (QStringList{"ViewController", "LoginViewController"}));
    EXPECT_TRUE(login->pushed);
    EXPECT_EQ(order, QStringList{"uploads"});
    EXPECT_FALSE(keychain->storedPassword(service, account));
    EXPECT_EQ(keychain->storedPassword(service, QStringLiteral("other@example.com")), QStringLiteral("kept"))
        << "only the signed-out account's password goes";
    EXPECT_TRUE(uploads.tasks.isEmpty());
    const AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    EXPECT_FALSE(session.isLogin());
    EXPECT_TRUE(session.account().isEmpty());
    EXPECT_TRUE(session.bid().isEmpty());

    ASSERT_TRUE(login->success);
    // Running the success handler puts a fresh user page on top of the log-in screen.
    login->success();
    EXPECT_EQ(navigationStack(navigation.get()),
              (QStringList{"ViewController", "LoginViewController", "UserInfoViewController"}));
}

// When the user page is the stack's root, the log-in screen is pushed above it instead of
// replacing it.
TEST_F(LogoutFixture, AUserPageThatIsTheStacksRootStaysUnderTheLoginScreen)
{
    navigation->setViewControllers({board.instantiateViewControllerWithIdentifier(QStringLiteral("UserInfoViewController"))});
    logOut();
    ASSERT_TRUE(tapButton(QStringLiteral("确定")));
    EXPECT_EQ(navigationStack(navigation.get()), (QStringList{"UserInfoViewController", "LoginViewController"}));
}

} // namespace

#include "StoryboardTest.moc"
