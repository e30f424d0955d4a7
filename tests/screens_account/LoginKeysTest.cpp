/*
 * Drives the log-in screen from the keyboard. The fixture pushes a LoginViewController over a root
 * screen, marks it as pushed from a previous screen and activates the window so key presses reach
 * the focused field. One test shows that Return is refused while the password is empty and sends
 * exactly one request once both fields hold text. The other shows that Escape and Alt+Left both
 * pop back to the root without contacting the server.
 */
#include "AccountScreenFixture.h"

#include "AccountScreens.h"
#include "Button.h"
#include "LoginViewController.h"
#include "TextField.h"

#include <QApplication>
#include <QTest>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

// The log-in screen from the keyboard: Enter in a field logs in, Esc and Alt+Left go back.

namespace {

class LoginKeysTest : public AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        AccountScreens::registerScenes();
        login = pushed<LoginViewController>(QStringLiteral("LoginViewController"));
        login->setIsPushFromPreviousController(true);
        // The window must be active for the simulated key presses to reach the focused field.
        activate(window.get());
    }

    void typeInto(TextField* field, const QString& text)
    {
        field->setFocus();
        QTest::keyClicks(field, text);
    }

    std::shared_ptr<LoginViewController> login;
};

TEST_F(LoginKeysTest, EnterInTheFieldsLogsIn)
{
    typeInto(login->accountTextField(), "a@b.c");
    pressKey(window.get(), Qt::Key_Return); // no password yet: refused
    EXPECT_TRUE(bannerTexts().contains("密码不能为空"));
    // A refused attempt leaves the log-in button disabled.
    EXPECT_FALSE(login->loginButton()->isEnabled());
    EXPECT_EQ(server.requestCount(), 0);

    typeInto(login->passwdTextField(), "secret1");
    pressKey(window.get(), Qt::Key_Return);
    // The wait is long because the request goes through the real network stack to the fake server.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }, 20s));
    EXPECT_EQ(server.requests().last().member("login").toString(), "a@b.c");
}

TEST_F(LoginKeysTest, EscAndAltLeftGoBack)
{
    pressKey(window.get(), Qt::Key_Escape);
    EXPECT_EQ(navigationStack(navigation.get()), QStringList{"ViewController"});

    // Escape already popped the screen, so it is pushed again without animation before Alt+Left is
    // tried.
    navigation->pushViewController(login, false);
    runUntilMainQueueIdle();
    typeInto(login->accountTextField(), "a@b");
    pressKey(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(navigationStack(navigation.get()), QStringList{"ViewController"});
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
