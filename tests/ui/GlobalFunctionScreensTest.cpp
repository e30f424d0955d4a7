/*
 * Tests GlobalFunction helpers on a screen held by a NavigationController in a MainWindow. Covered
 * are top banners and notices, timed text HUDs, header and navigation-bar setup, and finding
 * screens by class name. ScopedManualScheduler moves time only on advance(), so each test steps to
 * exact millisecond edges. A banner takes 250 ms to slide in and 250 ms to slide out.
 */
#include "ErrorBanner.h"
#include "MainWindow.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "ProgressHUD.h"
#include "GlobalFunction.h"
#include "UiTestSupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// Q_OBJECT gives the class the meta-object name "Screen" that getViewController matches; being
// declared in a .cpp, it needs the .moc include at the end of the file.
class Screen : public ViewController {
    Q_OBJECT
};

// The clock is declared first, so the window and controllers are created under the manual
// scheduler.
struct ScreenFixture : ::testing::Test {
    ScopedManualScheduler clock;
    MainWindow window;
    std::shared_ptr<Screen> screen = makeViewController<Screen>();
    std::shared_ptr<NavigationController> navigation = makeViewController<NavigationController>(screen);

    ScreenFixture()
    {
        window.setRootViewController(navigation);
        window.show();
    }
};

using BannerTest = ScreenFixture;

// Timeline: the 320×45 banner waits above the top at y -45, sits at y 20 from 250 ms, holds until
// 2250 ms and is removed at 2500 ms after sliding out.
TEST_F(BannerTest, SlidesInHoldsTwoSecondsAndSlidesOut)
{
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("邮箱不能为空"), screen.get());
    ASSERT_EQ(banners(screen.get()).size(), 1);
    ErrorBanner* banner = banners(screen.get()).front();
    EXPECT_EQ(banner->message(), QStringLiteral("邮箱不能为空"));
    EXPECT_EQ(banner->size(), QSize(320, 45));
    EXPECT_EQ(banner->y(), -45);

    clock.advance(249ms);
    EXPECT_EQ(banner->y(), -45);
    clock.advance(1ms);
    EXPECT_EQ(banner->geometry(), QRect(0, 20, 320, 45));

    clock.advance(1999ms);
    EXPECT_EQ(banner->y(), 20);
    clock.advance(1ms + 249ms);
    ASSERT_EQ(banners(screen.get()).size(), 1) << "still sliding out";
    clock.advance(1ms);
    EXPECT_TRUE(banners(screen.get()).isEmpty());
}

// Each banner keeps its own timeline: the first, shown at 0, is gone at 2500 ms; the second, shown
// at 1000 ms, still holds then and is gone by 3500 ms.
TEST_F(BannerTest, TwoBannersRunTheirOwnCourse)
{
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("first"), screen.get());
    clock.advance(1000ms);
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("second"), screen.get());
    EXPECT_EQ(bannerTexts(screen.get()), (QStringList{"first", "second"}));

    clock.advance(1500ms); // t = 2500: the first has gone, the second holds
    EXPECT_EQ(bannerTexts(screen.get()), QStringList{"second"});
    EXPECT_EQ(banners(screen.get()).front()->y(), 20);
    clock.advance(1000ms); // t = 3500
    EXPECT_TRUE(bannerTexts(screen.get()).isEmpty());
}

// The owning screen is destroyed while its banner holds; the tasks already scheduled stay pending,
// then run out without effect, leaving no banner anywhere and an empty queue. A null owner shows
// nothing.
TEST_F(BannerTest, OwnerGoneMidwayCancelsTheRest)
{
    auto other = makeViewController<Screen>();
    navigation->pushViewController(other, false);
    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("gone"), other.get());
    clock.advance(1000ms);
    navigation->popViewControllerAnimated(false);
    other.reset(); // the last holder: the screen and its banner are destroyed
    EXPECT_GT(clock.scheduler().pendingCount(), 0u);
    clock.advance(5000ms);
    EXPECT_TRUE(banners().isEmpty());
    EXPECT_EQ(clock.scheduler().pendingCount(), 0u);

    GlobalFunction::sharedGlobalFunction().showErrorAlertFromTop(QStringLiteral("nobody"), nullptr); // nothing shown
    EXPECT_TRUE(banners().isEmpty());
}

// A notice goes over everything in the window and stays long enough to read, or until tapped.
TEST_F(BannerTest, ANoticeHoldsSixSecondsOverTheWholeWindowOrGoesOnATap)
{
    // Notices are parented to the window, so childAt at the banner's centre finds it above the
    // overlay added later. The second stacks at y 65, just below the first (20 + 45). The first is
    // still in place at 6000 ms and gone 251 ms later, while the second, shown at 250 ms, remains
    // until tapped.
    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    global.showNoticeFromTop(QStringLiteral("数据文件已损坏，已备份并重新建立"), &window);
    // Something laid over the screens afterwards (a guide) stays below it.
    auto* cover = new QWidget;
    navigation->addOverlay(cover);
    cover->setGeometry(navigation->rect());
    ASSERT_EQ(banners(&window).size(), 1);
    ErrorBanner* first = banners(&window).front();
    EXPECT_EQ(first->parentWidget(), &window);
    clock.advance(250ms);
    EXPECT_EQ(first->geometry(), QRect(0, 20, 320, 45));
    EXPECT_EQ(window.childAt(first->geometry().center()), first);

    global.showNoticeFromTop(QStringLiteral("已恢复上次未保存的录像"), &window);
    clock.advance(250ms);
    ErrorBanner* second = banners(&window).back();
    EXPECT_EQ(second->geometry(), QRect(0, 65, 320, 45)) << "below the first, not over it";

    clock.advance(std::chrono::milliseconds(5750)); // 6 s after the first came in
    EXPECT_EQ(first->y(), 20);
    clock.advance(1ms + 250ms);
    EXPECT_EQ(bannerTexts(&window), QStringList{"已恢复上次未保存的录像"});

    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(160, 20));
    clock.advance(250ms);
    EXPECT_TRUE(banners(&window).isEmpty()) << "a tap sends it away before its time";
}

// Every text the banners carry keeps clear of the warning sign and inside the strip.
TEST(ErrorBannerText, StaysClearOfTheWarningSign)
{
    // For each message the text's bounding rectangle is computed with the label's own font,
    // contents rectangle, alignment and wrapping, then moved by the label's position into banner
    // coordinates. It must start right of the icon frame and fit inside the banner, and the font
    // must be at least 12 px.
    const QStringList messages{
        QStringLiteral("数据文件正被其他程序占用，稍后重试"), QStringLiteral("数据文件夹不可写，数据暂时无法保存"),
        QStringLiteral("数据文件已损坏，已备份并重新建立"), QStringLiteral("数据文件来自更新的版本，请升级应用"),
        QStringLiteral("磁盘空间不足，数据暂时无法保存"), QStringLiteral("已恢复上次未保存的录像"),
        QStringLiteral("邮箱不能为空"), QStringLiteral("上传失败：服务器暂时无法连接，请检查网络后重新上传该视频")};
    for (const QString& message : messages) {
        // Tags any failure with the message it came from.
        SCOPED_TRACE(message.toStdString());
        ErrorBanner banner(message);
        QLabel* label = banner.messageLabel();
        const QRect drawn = QFontMetrics(label->font())
                                .boundingRect(label->contentsRect(), int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), message)
                                .translated(label->pos());
        EXPECT_GT(drawn.left(), ErrorBanner::kIconFrame.right()) << "text from x " << drawn.left();
        EXPECT_TRUE(banner.rect().contains(drawn)) << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
        EXPECT_GE(label->font().pixelSize(), 12);
    }
}

using HudTextTest = ScreenFixture;

// The HUD is attached to the screen's navigation controller in text mode with margin 10, and
// yOffset 150 puts its box 150 px below the controller's centre. It lasts the given 1.0 s, hides
// over 300 ms and is then removed from its view.
TEST_F(HudTextTest, ShowsOnTheNavigationControllerAndGoesAwayAfterItsTime)
{
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("登录成功"), 1.0, screen.get());
    ASSERT_EQ(huds(navigation.get()).size(), 1);
    ProgressHUD* hud = huds(navigation.get()).front();
    EXPECT_EQ(hud->parentWidget(), navigation.get());
    EXPECT_EQ(hud->mode(), ProgressHUD::Mode::Text);
    EXPECT_EQ(hud->margin(), 10);
    EXPECT_EQ(hud->yOffset(), 150);
    EXPECT_EQ(hud->boxRect().center().y(), navigation->rect().center().y() + 150);

    clock.advance(999ms);
    EXPECT_EQ(hudTexts(navigation.get()), QStringList{QStringLiteral("登录成功")});
    clock.advance(1ms); // hiding starts (animated)
    clock.advance(300ms);
    EXPECT_TRUE(hudTexts(navigation.get()).isEmpty());
    EXPECT_TRUE(navigation->findChildren<ProgressHUD*>().isEmpty()) << "removed from its view when hidden";
}

// Without a duration the HUD lasts 1500 ms plus the 300 ms hide. A screen outside any navigation
// controller gets no HUD.
TEST_F(HudTextTest, DefaultIsOneAndAHalfSecondsAndNeedsANavigationController)
{
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("导入成功"), screen.get());
    clock.advance(1499ms);
    EXPECT_EQ(hudTexts().size(), 1);
    clock.advance(1ms + 300ms);
    EXPECT_TRUE(hudTexts().isEmpty());

    auto loose = makeViewController<Screen>();
    GlobalFunction::sharedGlobalFunction().showHUDSingleText(QStringLiteral("x"), loose.get());
    EXPECT_TRUE(huds(loose.get()).isEmpty());
}

using HeaderTest = ScreenFixture;

// serHeader returns the title label at (60, 0, 200, 44). It puts a background named
// "HeaderBackground" first among the header's children, lowest in stacking order. It adds a
// BackButton at (1, 0, 55, 44) that calls the handler once per click, and it leaves the header at
// (0, 20).
TEST_F(HeaderTest, BuildsBackgroundTitleAndBackButton)
{
    auto* header = new QWidget(screen.get());
    header->setGeometry(0, 20, 320, 44);
    int backs = 0;
    QLabel* title = GlobalFunction::sharedGlobalFunction().serHeader(screen.get(), header, QStringLiteral("登录"), [&] { ++backs; });
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->geometry(), QRect(60, 0, 200, 44));
    EXPECT_EQ(title->text(), QStringLiteral("登录"));
    EXPECT_EQ(header->findChildren<QLabel*>().last(), title) << "the title is the header's last label";
    ASSERT_TRUE(header->children().size() >= 3);
    EXPECT_EQ(header->children().first()->objectName(), QStringLiteral("HeaderBackground")) << "sent to the back";
    auto* back = header->findChild<QWidget*>(QStringLiteral("BackButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->geometry(), QRect(1, 0, 55, 44));
    EXPECT_EQ(header->pos(), QPoint(0, 20)) << "no adaptation on this system";
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

// The bar gets a background image, a 100×44 title label inside it and a 57×44 left button that
// runs the handler. getViewController returns the first controller in the stack whose class name
// matches, so the original screen wins over the one pushed after it. Unknown names and a null
// controller give null.
TEST_F(HeaderTest, NavigationBarLookAndFindingScreensByClass)
{
    navigation->setNavigationBarHidden(false);
    GlobalFunction::sharedGlobalFunction().setNavigationBarBackgroundOnController(screen.get(), QStringLiteral("编辑"));
    int backs = 0;
    GlobalFunction::sharedGlobalFunction().setBackButtonOnController(screen.get(), [&] { ++backs; });
    EXPECT_FALSE(navigation->navigationBar()->backgroundImage().isNull());
    auto* title = qobject_cast<QLabel*>(screen->navigationItem().titleView.data());
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->size(), QSize(100, 44));
    EXPECT_EQ(title->parentWidget(), static_cast<QWidget*>(navigation->navigationBar()));
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem->size(), QSize(57, 44));
    QTest::mouseClick(screen->navigationItem().leftBarButtonItem, Qt::LeftButton);
    EXPECT_EQ(backs, 1);

    navigation->pushViewController(makeViewController<Screen>(), false);
    EXPECT_EQ(GlobalFunction::sharedGlobalFunction().getViewController(navigation.get(), QStringLiteral("Screen")), screen.get());
    EXPECT_EQ(navigation->firstViewControllerOfClass<Screen>(), screen.get());
    EXPECT_EQ(GlobalFunction::sharedGlobalFunction().getViewController(navigation.get(), QStringLiteral("Other")), nullptr);
    EXPECT_EQ(GlobalFunction::sharedGlobalFunction().getViewController(nullptr, QStringLiteral("Screen")), nullptr);
}

} // namespace

#include "GlobalFunctionScreensTest.moc"
