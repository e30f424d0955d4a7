/*
 * Checks the account information screen for a signed-in player: that it shows the session's
 * nickname, number and personal page address, fetches the icon only when the session holds an
 * address for it, drops an oversized icon answer without a large rise in memory, opens the
 * personal page through its segue and signs out after a confirmation. SetUp signs in and fills the
 * session before any screen is pushed, because the screen reads those values when it loads. The
 * fake server serves the icons, and its request log shows what the screen asked for.
 */
#include "AccountScreenFixture.h"

#include "AccountScreens.h"
#include "HelpViewController.h"
#include "LoginViewController.h"
#include "StoryboardSegue.h"
#include "TestHelpers.h"
#include "UserInfoViewController.h"

#include <QBuffer>
#include <QImage>

#include <iostream>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

namespace {

class UserInfoScreen : public AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        AccountScreens::registerScenes();
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        signIn("10077");
        session.setAccount("a@b.c");
        session.setNickName("小明");
        session.setPersonalSpace(server.baseUrl() + "/space.php?bid=10077");
    }

    // A 40 by 40 PNG of one colour, so any pixel the screen shows tells which answer it used.
    static QByteArray png(const QColor& colour)
    {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(UserInfoScreen, ShowsTheSessionAndMakesNoRequestWithoutAnIconAddress)
{
    auto screen = pushed<UserInfoViewController>("UserInfoViewController");
    EXPECT_EQ(screen->nickNameLabel()->text(), "小明");
    EXPECT_EQ(screen->accountNumberLabel()->text(), "10077");
    EXPECT_EQ(screen->personalSpaceLabel()->text(), server.baseUrl() + "/space.php?bid=10077");
    // With no icon address no request object is made, and 100 ms later the server has still seen
    // no request at all.
    EXPECT_EQ(screen->iconRequest(), nullptr);
    testing_support::spinEventLoop(100ms);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UserInfoScreen, LoadsTheIconFromItsAddress)
{
    FakeResponse icon = FakeResponse::json(png(Qt::red));
    // The content type is set to image/png after building the answer, replacing the one that
    // answer carries.
    icon.contentType = "image/png";
    server.answer("GET /icons/7.png", icon);
    AppGlobalVar::sharedAppGlobalVar().setUserIconUrl(server.baseUrl() + "/icons/7.png");

    auto screen = pushed<UserInfoViewController>("UserInfoViewController");
    ASSERT_TRUE(waitUntil([&] { return screen->userIconImage()->image().toImage().pixelColor(20, 20) == QColor(Qt::red); }, 5s));
    EXPECT_EQ(server.requests().first().path, "/icons/7.png");
}

// An answer far longer than any icon is dropped as soon as it passes the bound, whether it
// declares its length or comes in chunks: memory barely moves and the screen keeps its picture.
TEST_F(UserInfoScreen, AHugeIconAnswerIsDroppedWithinItsBound)
{
    // The screen shown once before, so that what its first showing costs is not counted.
    FakeResponse small = FakeResponse::json(png(Qt::red));
    small.contentType = "image/png";
    server.answer("GET /icons/7.png", small);
    AppGlobalVar::sharedAppGlobalVar().setUserIconUrl(server.baseUrl() + "/icons/7.png");
    // This first push pays the screen's one-time costs; it is released only after its icon request
    // has finished.
    auto first = pushed<UserInfoViewController>("UserInfoViewController");
    ASSERT_TRUE(waitUntil([&] { return first->iconRequest() == nullptr; }));
    first.reset();
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
        server.clearRequests();
        // 500 << 20 bytes, that is 524288000, sent once with a declared length and once in chunks.
        server.answer("GET /icons/huge.png", FakeResponse::stream(qint64(500) << 20, chunked));
        AppGlobalVar::sharedAppGlobalVar().setUserIconUrl(server.baseUrl() + "/icons/huge.png");

        testing_support::MemoryGrowth memory;
        auto screen = pushed<UserInfoViewController>("UserInfoViewController");
        ASSERT_TRUE(waitUntil([&] {
            // peakGrowthKb is also called on every check while the answer is still arriving.
            memory.peakGrowthKb();
            return server.requestCount() == 1 && screen->iconRequest() == nullptr;
        }, 60s));
        const qint64 growthKb = memory.peakGrowthKb();
        std::cout << "500 MB icon answer" << (chunked ? " in chunks" : "") << ": peak memory growth " << growthKb
                  << " kB, " << server.requests().first().answerBytesSent << " bytes taken by the socket" << std::endl;
        // Memory may grow by less than 16 MiB, far below the 500 MiB answer.
        EXPECT_LT(growthKb, 16 * 1024);
        EXPECT_FALSE(screen->userIconImage()->image().isNull()) << "the placeholder stays";
        screen.reset();
    }
}

TEST_F(UserInfoScreen, ThePersonalPageOpensTheAddressShown)
{
    auto screen = pushed<UserInfoViewController>("UserInfoViewController");
    auto page = makeViewController<HelpViewController>();
    StoryboardSegue segue("PersonalSpaceSegueId", screen.get(), page);
    // The personal page receives the address the label shows and its fixed title.
    screen->prepareForSegue(segue, {});
    EXPECT_EQ(page->titleText(), "个人空间");
    EXPECT_EQ(page->url(), screen->personalSpaceLabel()->text());
}

TEST_F(UserInfoScreen, LogOutAsksThenSignsOutOntoTheLogInScreen)
{
    // Animations run at speed 0, so the pop to the log-in screen ends within the queue run below.
    ScopedAnimationSpeed instant(0.0);
    defaults->setObject("account", "a@b.c");
    auto screen = pushed<UserInfoViewController>("UserInfoViewController");
    screen->logoutAction();
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_EQ(topAlert()->title(), "登出帐号");
    ASSERT_TRUE(tapButton("确定"));
    runUntilMainQueueIdle();

    auto* login = dynamic_cast<LoginViewController*>(navigation->topViewController());
    ASSERT_NE(login, nullptr);
    // The log-in screen is marked as pushed from the screen before it, and the session is signed
    // out.
    EXPECT_TRUE(login->isPushFromPreviousController());
    EXPECT_FALSE(AppGlobalVar::sharedAppGlobalVar().isLogin());
}

} // namespace
