/*
 * Tests the sign-up screen against the fake web server. The fixture pushes a
 * RegisterViewController. Registering first sends a verifyEmail request and only then runs the
 * form checks and the signup request, so tests queue answers for both routes as needed. fill
 * bypasses the typing limits so that over-long values reach the checks. Cases cover the order of
 * form checks, the limits on typed text, replies and failures from the address check and from
 * sign-up, the busy indicator, and the one-second delay before popping after success.
 */
#include "AccountScreenFixture.h"

#include "AccountScreens.h"
#include "HelpViewController.h"
#include "RegisterViewController.h"
#include "StoryboardSegue.h"
#include "TextField.h"
#include "VerifyEmailService.h"

#include <QApplication>
#include <QSignalBlocker>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

namespace {

const QString kVerifyRoute = QStringLiteral("GET /api/mobile.php?action=verifyEmail");
const QString kSignupRoute = QStringLiteral("GET /api/mobile.php?action=signup");

class RegisterScreen : public AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        AccountScreens::registerScenes();
        screen = pushed<RegisterViewController>(QStringLiteral("RegisterViewController"));
    }

    // Puts text into the fields as a paste would, past the length limiter.
    void fill(const QString& email, const QString& password, const QString& nickName)
    {
        // Blocking each field's signals during setText keeps whatever reacts to them from cutting
        // the text.
        for (auto [field, text] : {std::pair{screen->emailTextField(), email}, std::pair{screen->passwdTextField(), password},
                                   std::pair{screen->nickNameTextField(), nickName}}) {
            const QSignalBlocker quiet(field);
            field->setText(text);
        }
    }

    bool waitForBanner(const QString& text)
    {
        return waitUntil([&] { return bannerTexts().contains(text); }, 5s);
    }

    std::shared_ptr<RegisterViewController> screen;
};

TEST_F(RegisterScreen, TheAddressIsCheckedFirstEvenWhenTheFormIsEmpty)
{
    server.answer(kVerifyRoute, FakeResponse::json(R"({"code":1})"));
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus(); // no field is being edited
    screen->registerButton()->click();
    // The address check answers code 1, and only after that is the empty email refused by the form
    // check.
    ASSERT_TRUE(waitForBanner("邮箱不能为空"));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().first().queryValue("action"), "verifyEmail");
    // The button stays disabled after the refusal, and no HUD was ever shown.
    EXPECT_FALSE(screen->registerButton()->isEnabled());
    EXPECT_TRUE(hudTexts().isEmpty());
}

TEST_F(RegisterScreen, FormChecksRunInOrder)
{
    struct Case {
        QString email, password, nickName, banner;
    };
    // Each case fails only the first check it reaches, so the order matters. Password length
    // counts UTF-16 units, so three emoji meet the six-unit minimum. The nickname limit is 8
    // characters: nine are refused and eight pass.
    const Case cases[] = {
        {"", "secret", "nick", "邮箱不能为空"},
        {"a@b.c", "", "nick", "密码不能为空"},
        {"a@b.c", "12345", "nick", "密码至少为6位"},
        {"a@b.c", "123456", "", "昵称不能为空"},
        {"a@b.c", "123456", "一二三四五六七八九", "昵称不能超过8个字"},
        {"a@b.c", "123456", "一二三四五六七八", ""},
        {"a@b.c", "😀😀😀", "nick", ""}, // six UTF-16 units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner.toStdString());
        fill(c.email, c.password, c.nickName);
        const int before = int(bannerTexts().size());
        // checkInputRuler returns true only when every check passes, and it shows at most one
        // banner.
        EXPECT_EQ(screen->checkInputRuler(), c.banner.isEmpty());
        // Only banners added by this call are compared.
        const QStringList shown = bannerTexts().mid(before);
        EXPECT_EQ(shown, c.banner.isEmpty() ? QStringList() : QStringList{c.banner});
    }
}

TEST_F(RegisterScreen, TypingIsCutToThePasswordAndNickNameLimits)
{
    // With signals on, the limiter cuts the nickname to 8 characters and the password to 32.
    screen->nickNameTextField()->setText("一二三四五六七八九");
    EXPECT_EQ(screen->nickNameTextField()->text(), "一二三四五六七八");
    screen->passwdTextField()->setText(QString(40, 'x'));
    EXPECT_EQ(screen->passwdTextField()->text(), QString(32, 'x'));
}

TEST_F(RegisterScreen, AddressCheckAnswersAndFailures)
{
    ServiceBase::setRequestTimeout(400ms);
    struct Case {
        const char* name;
        FakeResponse answer;
        QString banner;
    };
    // Code -2 means the address is taken, code 0 that it is malformed; the other tests use code 1
    // to let sign-up continue.
    const Case cases[] = {
        {"taken", FakeResponse::json(R"({"code":-2})"), "邮箱已经存在"},
        {"malformed", FakeResponse::json(R"({"code":0})"), "邮箱格式不正确"},
        {"dropped", FakeResponse::of(FakeResponse::Action::DropOnRequest), "邮箱校验失败"},
        {"time-out", FakeResponse::of(FakeResponse::Action::NeverAnswer), "请求超时"},
    };
    fill("a@b.c", "secret1", "nick");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearAnswers();
        server.answer(kVerifyRoute, c.answer);
        // Calls registerAction directly rather than the button, so a button disabled by the
        // previous case does not stop the attempt.
        screen->registerAction();
        EXPECT_TRUE(waitForBanner(c.banner));
    }
    // No case gets past the address check, so every recorded request is a verifyEmail one.
    for (const RecordedRequest& request : server.requests())
        EXPECT_EQ(request.queryValue("action"), "verifyEmail");
}

TEST_F(RegisterScreen, SignUpAnswers)
{
    struct Case {
        const char* name;
        FakeResponse answer;
        QString banner;
    };
    // Sign-up code 6002 means the address is taken; any other failure shows the generic failure
    // banner.
    const Case cases[] = {
        {"taken", FakeResponse::json(R"({"code":6002})"), "邮箱已经存在"},
        {"refused", FakeResponse::json(R"({"code":7})"), "注册请求失败"},
        {"dropped", FakeResponse::of(FakeResponse::Action::DropOnRequest), "注册请求失败"},
    };
    server.answer(kVerifyRoute, FakeResponse::json(R"({"code":1})"));
    fill("a@b.c", "secret1", "nick");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(kSignupRoute, c.answer);
        screen->registerAction();
        EXPECT_TRUE(waitForBanner(c.banner));
        EXPECT_FALSE(hudTexts().contains("正在注册"));
        // Failed sign-ups leave the session account empty.
        EXPECT_TRUE(AppGlobalVar::sharedAppGlobalVar().account().isEmpty());
    }
}

// The user types the last field and taps register: while the account is being created the
// indicator stays up and the button stays disabled, so the request cannot be sent twice.
TEST_F(RegisterScreen, TheSignUpIndicatorAndTheDisabledButtonLastUntilTheAnswer)
{
    server.answer(kVerifyRoute, FakeResponse::json(R"({"code":1})"));
    FakeResponse slow = FakeResponse::json(R"({"code":7})");
    // The 600 ms delay keeps the sign-up pending while the indicator and button are checked.
    slow.delayMs = 600;
    server.answer(kSignupRoute, slow);
    fill("a@b.c", "secret1", "nick");
    // Focus in the last field mirrors a user who has just typed there.
    screen->nickNameTextField()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return screen->nickNameTextField()->hasFocus(); }, 2s));

    screen->registerButton()->click();
    // Two requests: the address check, then the sign-up.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 2; }, 5s));
    runUntilMainQueueIdle();
    EXPECT_EQ(hudTexts(), QStringList{"正在注册"});
    EXPECT_FALSE(screen->registerButton()->isEnabled());
    // A click on the disabled button must not send a third request.
    screen->registerButton()->click();

    ASSERT_TRUE(waitForBanner("注册请求失败"));
    EXPECT_TRUE(hudTexts().isEmpty());
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(RegisterScreen, ASuccessKeepsTheAccountInTheSessionAndPopsOneSecondLater)
{
    ScopedManualScheduler clock;
    ScopedAnimationSpeed instant(0.0);
    server.answer(kVerifyRoute, FakeResponse::json(R"({"code":1})"));
    server.answer(kSignupRoute, FakeResponse::json(R"({"code":0,"email":"a@b.c"})"));
    QStringList stackWhenHandled;
    screen->setSuccessHandler([&] { stackWhenHandled = navigationStack(navigation.get()); });
    // Mixed-case address: the request carries it as typed, while the session keeps the address
    // from the server's answer.
    fill("A@b.c", "secret1", "小明");

    screen->registerAction();
    ASSERT_TRUE(waitUntil([&] { return hudTexts().contains("注册成功"); }, 5s));
    const RecordedRequest signup = server.requests().last();
    EXPECT_EQ(signup.member("login").toString(), "A@b.c");
    EXPECT_EQ(signup.member("nickname").toString(), "小明");
    EXPECT_EQ(AppGlobalVar::sharedAppGlobalVar().account(), "a@b.c");
    EXPECT_EQ(AppGlobalVar::sharedAppGlobalVar().password(), "secret1");
    // Sign-up keeps the account and password only in the session, not in user defaults.
    EXPECT_FALSE(defaults->objectForKey("account").isValid());

    // At 0.9 s the handler has not run; the pop and the handler come at the one-second mark.
    clock.advanceSeconds(0.9);
    EXPECT_TRUE(stackWhenHandled.isEmpty());
    clock.advanceSeconds(0.1);
    EXPECT_EQ(stackWhenHandled, QStringList{"ViewController"});
}

TEST_F(RegisterScreen, TheServiceAgreementPage)
{
    auto page = makeViewController<HelpViewController>();
    StoryboardSegue segue("ServiceAgreementSegueId", screen.get(), page);
    screen->prepareForSegue(segue, {});
    EXPECT_EQ(page->titleText(), "Tolvo服务协议");
    // The agreement page lives on the web API's base URL.
    EXPECT_EQ(page->url(), server.baseUrl() + "/about/srv.html");
}

} // namespace
