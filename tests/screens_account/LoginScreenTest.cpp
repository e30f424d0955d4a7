/*
 * Tests the log-in screen end to end against the fake web server. Each test pushes or presents a
 * LoginViewController, fills its fields, and triggers loginAction or the button. It then reads
 * banners, HUD texts, the navigation stack, user defaults, the in-memory keychain and the shared
 * session. Answers are queued on the server per route before acting. Cases cover empty-field
 * refusals, success and the return to the pusher or presenter, server refusals, network and proxy
 * failures, a second tap replacing the first, prefilling from stored credentials, sign-up followed
 * by log-in, the recovery page, and going back during a request.
 */
#include "AccountScreenFixture.h"

#include "FakeForwardProxy.h"
#include "LoginService.h"
#include "LoginViewController.h"
#include "RegisterViewController.h"
#include "AccountScreens.h"
#include "StoryboardSegue.h"
#include "HelpViewController.h"
#include "TextField.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

namespace {

// Successful log-in reply: code 0 plus the user fields the session copies; bid 10077 reappears in
// the session, the personal-space address and the user's media folder.
const QByteArray kSignedIn = R"({"code":0,"user":{"big":"http://icons/7.png","bid":10077,"nickname":"小明"}})";
// Route key under which log-in answers are queued on the fake server.
const QString kLoginRoute = QStringLiteral("GET /api/mobile.php?action=login");

class LoginScreen : public AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        AccountScreens::registerScenes();
    }

    // Pushes a fresh log-in screen over a root and installs the success handler; an empty handler
    // is used when the test does not care.
    std::shared_ptr<LoginViewController> pushedLogin(std::function<void()> handler = {})
    {
        auto login = pushed<LoginViewController>(QStringLiteral("LoginViewController"));
        login->setIsPushFromPreviousController(true);
        login->setSuccessHandler(std::move(handler));
        return login;
    }

    void type(LoginViewController& login, const QString& account, const QString& password)
    {
        login.accountTextField()->setText(account);
        login.passwdTextField()->setText(password);
    }

    // Banners can appear only after a network round trip, so this polls for up to 5 s.
    bool waitForBanner(const QString& text)
    {
        return waitUntil([&] { return bannerTexts().contains(text); }, 5s);
    }
};

TEST_F(LoginScreen, EmptyFieldsAreRefusedAndDisableTheButtonUntilAFieldEndsEditing)
{
    struct Case {
        QString account;
        QString password;
        QString banner;
    };
    // Each case leaves one or both fields empty; the account is checked first, so the both-empty
    // case shows the account banner.
    const Case cases[] = {{"", "secret1", "邮箱不能为空"}, {"a@b.c", "", "密码不能为空"}, {"", "", "邮箱不能为空"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner.toStdString());
        auto login = pushedLogin();
        type(*login, c.account, c.password);
        login->loginAction();
        EXPECT_TRUE(bannerTexts().contains(c.banner));
        EXPECT_FALSE(login->loginButton()->isEnabled());
        // A refused form creates no service object, which is why no request reaches the server.
        EXPECT_EQ(login->loginService(), nullptr);

        QFocusEvent focusOut(QEvent::FocusOut);
        // Sending a focus-out to the password field ends editing, which is what enables the button
        // again.
        QApplication::sendEvent(login->passwdTextField(), &focusOut);
        EXPECT_TRUE(login->loginButton()->isEnabled());
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(LoginScreen, ASuccessStoresTheAccountFillsTheSessionAndReturnsToThePusher)
{
    server.answer(kLoginRoute, FakeResponse::json(kSignedIn));
    QStringList stackWhenHandled;
    auto login = pushedLogin([&] { stackWhenHandled = navigationStack(navigation.get()); });
    type(*login, "a@b.c", "   "); // only emptiness is checked

    // The progress HUD is shown at once on the click, before any answer arrives.
    login->loginButton()->click();
    EXPECT_TRUE(hudTexts().contains("正在登录"));
    ASSERT_TRUE(waitUntil([&] { return !stackWhenHandled.isEmpty(); }, 5s));

    EXPECT_EQ(stackWhenHandled, QStringList{"ViewController"}); // popped before the handler ran
    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.member("login").toString(), "a@b.c");
    // The request carries a derived value in the password member rather than the typed text.
    EXPECT_EQ(request.member("password").toString(), "627ea2639cbcb67b61b023ad049dfae5");

    EXPECT_EQ(defaults->stringForKey("account"), "a@b.c");
    // Drains the main queue before reading the keychain, so the stored password is checked only
    // after queued work has run.
    runUntilMainQueueIdle();
    EXPECT_EQ(keychain->storedPassword(AppGlobalVar::keychainService, "a@b.c"), std::optional<QString>("   "));
    // The password is kept only in the keychain, not in user defaults.
    EXPECT_FALSE(defaults->objectForKey("password").isValid());

    const AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    EXPECT_TRUE(session.isLogin());
    EXPECT_EQ(session.bid(), "10077");
    EXPECT_EQ(session.nickName(), "小明");
    EXPECT_EQ(session.userIconUrl(), "http://icons/7.png");
    // The personal-space address joins the server's base URL with the returned bid.
    EXPECT_EQ(session.personalSpace(), server.baseUrl() + "/space.php?bid=10077");
    EXPECT_EQ(media->userVideoDirectory(), QDir(media->usersDirectory()).filePath("10077/我的视频"));
    EXPECT_TRUE(QDir(media->userPictureDirectory()).exists());
    // A successful log-in makes the upload engine reload its local tasks exactly once.
    EXPECT_EQ(engine->reloads, 1);
    EXPECT_TRUE(hudTexts().contains("登录成功"));
    EXPECT_FALSE(hudTexts().contains("正在登录"));
}

TEST_F(LoginScreen, APresentedScreenRunsTheHandlerAsItsDismissalCompletes)
{
    // Zero animation speed lets the dismissal finish without waiting for a transition.
    ScopedAnimationSpeed instant(0.0);
    server.answer(kLoginRoute, FakeResponse::json(kSignedIn));
    root = makeViewController<ViewController>();
    navigation = makeViewController<NavigationController>(root);
    window = std::make_unique<MainWindow>();
    window->setRootViewController(navigation);
    window->show();
    auto login = MainStoryboard::storyboard().instantiate<LoginViewController>("LoginViewController");
    auto modal = makeViewController<NavigationController>(login);
    modal->setNavigationBarHidden(true);
    // Here the log-in screen sits inside a presented navigation controller rather than being
    // pushed, so success has to dismiss it instead of popping it.
    root->presentViewController(modal, false);
    // Starts true so that a handler which never records the state cannot pass the check.
    bool presentedWhenHandled = true;
    int handled = 0;
    login->setSuccessHandler([&] {
        ++handled;
        presentedWhenHandled = root->presentedViewController() != nullptr;
    });
    type(*login, "a@b.c", "secret1");

    login->loginAction();
    ASSERT_TRUE(waitUntil([&] { return handled > 0; }, 5s));
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(presentedWhenHandled);
    EXPECT_TRUE(AppGlobalVar::sharedAppGlobalVar().isLogin());
}

TEST_F(LoginScreen, RefusalsAndFailuresShowTheirTextAndStoreNothing)
{
    // A 400 ms timeout keeps the never-answering case short.
    ServiceBase::setRequestTimeout(400ms);
    struct Case {
        const char* name;
        FakeResponse answer;
        QString banner;
    };
    // Code 12 shows the server's own message; any other nonzero code shows a fixed text and
    // ignores msg; a dropped connection and a timeout each have their own banner.
    const Case cases[] = {
        {"code 12 carries the server's text", FakeResponse::json(R"({"code":12,"msg":"账号被冻结"})"), "账号被冻结"},
        {"other codes", FakeResponse::json(R"({"code":3,"msg":"ignored"})"), "账号或密码格式不正确"},
        {"dropped connection", FakeResponse::of(FakeResponse::Action::DropOnRequest), "登录请求失败"},
        {"time-out", FakeResponse::of(FakeResponse::Action::NeverAnswer), "请求超时"},
    };
    // A previously stored account must survive every failed attempt.
    defaults->setObject("account", "old@b.c");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's answer so only this case's reply is served.
        server.clearAnswers();
        server.answer(kLoginRoute, c.answer);
        int handled = 0;
        auto login = pushedLogin([&] { ++handled; });
        type(*login, "a@b.c", "secret1");
        login->loginAction();
        EXPECT_TRUE(waitForBanner(c.banner));
        EXPECT_FALSE(hudTexts().contains("正在登录"));
        EXPECT_EQ(handled, 0);
        // The log-in screen stays on top because nothing is popped on failure.
        EXPECT_EQ(navigationStack(navigation.get()).last(), "LoginViewController");
    }
    runUntilMainQueueIdle();
    EXPECT_EQ(defaults->stringForKey("account"), "old@b.c");
    // With no keychain entry, storedPassword gives an empty optional.
    EXPECT_FALSE(keychain->storedPassword(AppGlobalVar::keychainService, "a@b.c"));
    EXPECT_FALSE(AppGlobalVar::sharedAppGlobalVar().isLogin());
    EXPECT_EQ(engine->reloads, 0);
}

// The web API lies behind a proxy: one that asks for credentials the environment does not give,
// or one that is down, is named on the banner.
TEST_F(LoginScreen, AProxyThatFailsTheLogInIsNamed)
{
    FakeForwardProxy proxy;
    ASSERT_TRUE(proxy.start());
    // The web API is addressed by this host name, which only the proxy resolves to the fake
    // server, so every request must pass through the proxy.
    proxy.reach(QStringLiteral("services.vantelor.test"));
    proxy.requireCredentials(QStringLiteral("tester"), QStringLiteral("s3cret"));
    const QString closedPort = QStringLiteral("http://127.0.0.1:%1").arg(testing_support::closedPort());
    qputenv("VANTELOR_WEB_API_URL", QStringLiteral("http://services.vantelor.test:%1").arg(server.port()).toUtf8());
    // Clears the other proxy variables, in both spellings, so only the http_proxy set for each
    // case decides the route.
    for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    server.answer(kLoginRoute, FakeResponse::json(kSignedIn));
    const struct {
        const char* name;
        QString proxy;
        QString banner;
    } cases[] = {
        {"asking for credentials", proxy.url(), "代理服务器需要身份验证"},
        {"down", closedPort, "代理服务器连接失败"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case points http_proxy at a different proxy before the screen builds its request.
        qputenv("http_proxy", c.proxy.toUtf8());
        auto login = pushedLogin();
        type(*login, "a@b.c", "secret1");
        login->loginAction();
        EXPECT_TRUE(waitForBanner(c.banner)) << bannerTexts().join(' ').toStdString();
        EXPECT_FALSE(AppGlobalVar::sharedAppGlobalVar().isLogin());
    }
    qunsetenv("http_proxy");
    // Neither case reaches the server: the proxy that demands credentials is reached once, and the
    // closed port never.
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_EQ(proxy.requests().size(), 1);
}

TEST_F(LoginScreen, ASecondTapCancelsTheFirstRequestAndOnlyItsAnswerCounts)
{
    FakeResponse slow = FakeResponse::json(R"({"code":12,"msg":"first"})");
    // The first answer is held for 300 ms so the second tap lands while it is still outstanding.
    slow.delayMs = 300;
    // answerOnce queues replies in order: the first request gets the slow one, the second the
    // quick one.
    server.answerOnce(kLoginRoute, slow);
    server.answerOnce(kLoginRoute, FakeResponse::json(R"({"code":12,"msg":"second"})"));
    auto login = pushedLogin();
    type(*login, "a@b.c", "secret1");

    login->loginAction();
    // Waits until the first request has reached the server, so the second tap replaces a request
    // that was really sent.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }, 5s));
    login->loginAction();
    ASSERT_TRUE(waitForBanner("second"));
    // Spins past the slow answer's delay to show that its text never surfaces.
    testing_support::spinEventLoop(500ms);
    EXPECT_FALSE(bannerTexts().contains("first"));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(LoginScreen, TheRememberedAccountAndPasswordFillTheForm)
{
    defaults->setObject("account", "me@b.c");
    // Stores the password under the remembered account in the keychain the screen reads from.
    keychain->setPassword("secret1", AppGlobalVar::keychainService, "me@b.c", nullptr, {});
    runUntilMainQueueIdle();

    auto login = pushedLogin();
    // The password reaches the field from the keychain after the screen appears, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !login->passwdTextField()->text().isEmpty(); }, 2s));
    EXPECT_EQ(login->accountTextField()->text(), "me@b.c");
    EXPECT_EQ(login->passwdTextField()->text(), "secret1");
}

TEST_F(LoginScreen, AfterASignUpTheNewAccountIsLoggedInWithoutAnotherTap)
{
    // The manual scheduler holds timed work until advanceSeconds, so the test decides when the
    // post-sign-up delay runs out.
    ScopedManualScheduler clock;
    ScopedAnimationSpeed instant(0.0);
    // Code 1 from the address check lets sign-up go ahead; the sign-up answer names the address
    // that is then logged in.
    server.answer("GET /api/mobile.php?action=verifyEmail", FakeResponse::json(R"({"code":1})"));
    server.answer("GET /api/mobile.php?action=signup", FakeResponse::json(R"({"code":0,"email":"new@b.c"})"));
    server.answer(kLoginRoute, FakeResponse::json(kSignedIn));
    int handled = 0;
    auto login = pushedLogin([&] { ++handled; });

    login->registerAction();
    runUntilMainQueueIdle();
    auto* signUp = dynamic_cast<RegisterViewController*>(navigation->topViewController());
    ASSERT_NE(signUp, nullptr);
    signUp->emailTextField()->setText("New@b.c");
    signUp->passwdTextField()->setText("secret1");
    signUp->nickNameTextField()->setText("新人");
    signUp->registerAction();
    ASSERT_TRUE(waitUntil([&] { return hudTexts().contains("注册成功"); }, 5s));
    // Right after sign-up succeeds, the register screen is still on top.
    EXPECT_EQ(navigationStack(navigation.get()).last(), "RegisterViewController");

    // After one second the register screen pops and the log-in screen logs in with the new
    // account, without another tap.
    clock.advanceSeconds(1.0);
    ASSERT_TRUE(waitUntil([&] { return handled == 1; }, 5s));
    // Filters to the API path and takes the last request, which skips the address-check and
    // sign-up requests.
    const RecordedRequest request = server.requestsTo("/api/mobile.php").last();
    EXPECT_EQ(request.queryValue("action"), "login");
    EXPECT_EQ(request.member("login").toString(), "new@b.c");
    EXPECT_EQ(request.member("password").toString(), "e5e86212b9af265ceaa0d65f329d0f32");
    // The address from the sign-up answer is the one stored, not the mixed-case text that was
    // typed.
    EXPECT_EQ(defaults->stringForKey("account"), "new@b.c");
}

TEST_F(LoginScreen, TheForgottenPasswordPageIsTheWebApisRecoveryPage)
{
    auto login = pushedLogin();
    auto page = makeViewController<HelpViewController>();
    // The identifier must match the spelling the screen checks for in prepareForSegue.
    StoryboardSegue segue("ForgotPasswodSegueId", login.get(), page);
    login->prepareForSegue(segue, {});
    EXPECT_EQ(page->titleText(), "忘记密码");
    // The recovery page is built from the server's base URL.
    EXPECT_EQ(page->url(), server.baseUrl() + "/getpass.php");
}

TEST_F(LoginScreen, BackPopsAPushedScreen)
{
    ScopedAnimationSpeed instant(0.0);
    auto login = pushedLogin();
    login->back();
    runUntilMainQueueIdle();
    EXPECT_EQ(navigationStack(navigation.get()), QStringList{"ViewController"});
}

TEST_F(LoginScreen, TheBackButtonStaysUsableWhileALogInRunsAndGivesItUp)
{
    ScopedAnimationSpeed instant(0.0);
    // A byte every 200 ms: the log-in would take many seconds.
    server.answer(kLoginRoute, FakeResponse::trickle(kSignedIn, 200));
    int handled = 0;
    auto login = pushedLogin([&] { ++handled; });
    type(*login, "a@b.c", "secret1");
    login->loginButton()->click();
    ASSERT_TRUE(hudTexts().contains("正在登录"));
    // Waits until the server holds the request open, so the back tap interrupts a request that is
    // still running.
    ASSERT_TRUE(waitUntil([&] { return server.openRequests() == 1; }, 5s));

    // A tap where the back button is reaches whatever lies on top there.
    auto* back = login->header()->findChild<QWidget*>(QStringLiteral("BackButton"));
    ASSERT_NE(back, nullptr);
    // Maps the back button's centre into navigation coordinates and hit-tests there, so the click
    // goes to whatever widget is topmost at that point, as a real tap would.
    const QPoint where = back->mapTo(navigation.get(), back->rect().center());
    QWidget* hit = navigation->childAt(where);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(navigation.get(), where));
    runUntilMainQueueIdle();

    EXPECT_EQ(navigationStack(navigation.get()), QStringList{"ViewController"});
    EXPECT_FALSE(hudTexts().contains("正在登录"));
    // Going back drops the service object, and the server then sees the connection close.
    EXPECT_EQ(login->loginService(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return server.openRequests() == 0; }, 5s));

    // The screen may go away; nothing of the request reaches it.
    login.reset();
    // 600 ms lets any late bytes arrive; no handler call, banner or session change may follow.
    testing_support::spinEventLoop(600ms);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(bannerTexts().isEmpty());
    EXPECT_FALSE(AppGlobalVar::sharedAppGlobalVar().isLogin());
}

} // namespace
