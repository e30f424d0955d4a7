/*
 * Checks that a service's common error notice lands in the banner of the screen it is given. A
 * time-out and a lost connection each get their own text, while an unreachable host falls back to
 * the caller's text.
 */
#include "MainWindow.h"
#include "NavigationController.h"
#include "ServiceTestSupport.h"
#include "UiTestSupport.h"
#include "VerifyEmailService.h"

namespace {

class Screen : public ViewController {
    Q_OBJECT
};

TEST(CommonErrorNoticeTest, ShowsTheNoticeInTheScreensBanner)
{
    ui_testing::ScopedManualScheduler clock;
    MainWindow window;
    auto screen = makeViewController<Screen>();
    window.setRootViewController(makeViewController<NavigationController>(screen));
    window.show();

    VerifyEmailService service("a@b.c");
    service.CommonErrorNotice(ServiceError(ServiceError::timedOut, {}), screen.get(), "验证失败");
    service.CommonErrorNotice(ServiceError(ServiceError::notConnectedToInternet, {}), screen.get(), "验证失败");
    service.CommonErrorNotice(ServiceError(ServiceError::cannotConnectToHost, {}), screen.get(), "验证失败");
    // The banner texts come back in the order the three notices were shown.
    EXPECT_EQ(ui_testing::bannerTexts(screen.get()), (QStringList{"请求超时", "网络连接异常", "验证失败"}));
}

} // namespace

#include "CommonErrorNoticeTest.moc"
