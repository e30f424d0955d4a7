/*
 * Drives the help web page screen on a real web engine, offscreen, against a fake HTTP server. It
 * checks four things: the back and forward buttons, a first load that fails and is then reloaded,
 * the user agent written to defaults, and the progress bar's fades. The suite sets the engine's
 * environment once. Each test's SetUp registers two linked pages, and open() pushes a configured
 * page onto the navigation stack after showing the root. The engine loads asynchronously, so most
 * checks poll with waitUntil, and pageText waits on the engine's text callback; the bar test
 * instead uses a manual clock and feeds progress values by hand.
 */
#include "AccountScreenFixture.h"

#include "AccountScreens.h"
#include "Animation.h"
#include "GlobalFunction.h"
#include "HelpViewController.h"

#include <QWebEngineHistory>
#include <QWebEngineProfile>

using namespace std::chrono_literals;
using namespace ui_testing;
using testing_support::waitUntil;

namespace {

// The in-app web page on a real web engine, offscreen, against pages of the fake server.
class WebPageScreen : public AccountScreenTest {
protected:
    // Runs once before any test of the suite, so these variables are already set when the first
    // page starts the engine.
    static void SetUpTestSuite()
    {
        // The engine's sandbox cannot run as root in a container; the tests do not need it.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // Each test process keeps the engine's profile (cache, cookies) in a home of its own.
        const QByteArray home = qgetenv("VANTELOR_HOME");
        // Each directory is derived from the process home; a home of "/tmp/t1" gives
        // "/tmp/t1/xdg-data" and "/tmp/t1/xdg-cache".
        qputenv("XDG_DATA_HOME", home + "/xdg-data");
        qputenv("XDG_CACHE_HOME", home + "/xdg-cache");
    }

    void SetUp() override
    {
        AccountScreenTest::SetUp();
        // Registering the scenes after the base SetUp makes "HelpViewController" available to the
        // storyboard before open() instantiates it.
        AccountScreens::registerScenes();
        // Two pages give the history test two distinct paths; each request to them also counts
        // toward waitForLoad's request threshold.
        server.answer("GET /one.html", FakeResponse::html("<html><body><a href='/two.html'>two</a></body></html>"));
        server.answer("GET /two.html", FakeResponse::html("<html><body>two</body></html>"));
    }

    std::shared_ptr<HelpViewController> open(const QString& path)
    {
        // The title and URL are set before the push, so the view already has them when it loads
        // and appears; the push is not animated, so there is no transition to wait for.
        auto page = MainStoryboard::storyboard().instantiate<HelpViewController>("HelpViewController");
        page->setTitleText("帮助教程");
        page->setUrl(server.baseUrl() + path);
        showRoot();
        navigation->pushViewController(page, false);
        return page;
    }

    // The text of the page now (empty when the engine does not answer in time).
    static QString pageText(HelpViewController& page)
    {
        // The result lives in a shared_ptr captured by value, so a callback that arrives after the
        // 5 s wait has returned still writes to live memory rather than a dead stack frame.
        auto text = std::make_shared<std::optional<QString>>();
        page.webView()->page()->toPlainText([text](const QString& t) { *text = t; });
        // On timeout the optional stays empty, and value_or turns that into an empty string
        // instead of a failure.
        waitUntil([&] { return text->has_value(); }, 5s);
        return text->value_or(QString());
    }

    bool waitForLoad(HelpViewController& page, int requests)
    {
        // Both conditions must hold: the server has seen at least `requests` requests in total,
        // across all pages, and the bar has reached 1.0. For example, opening one.html and calling
        // waitForLoad(page, 1) passes once one.html is served and fully loaded.
        return waitUntil([&] { return server.requestCount() >= requests && page.progressView()->progress() >= 1.0f; }, 15s);
    }
};

TEST_F(WebPageScreen, BackAndForwardFollowTheHistory)
{
    auto page = open("/one.html");
    EXPECT_EQ(page->title(), "帮助教程");
    // After the first page there is no history, so both buttons start disabled.
    ASSERT_TRUE(waitForLoad(*page, 1));
    EXPECT_FALSE(page->previousPaceButton()->isEnabled());
    EXPECT_FALSE(page->nextPageButton()->isEnabled());

    // Each step: the page has loaded the address and the buttons follow.
    auto step = [&](const char* path, bool back, bool forward) {
        // The URL, the finished progress and both button states are polled together, because the
        // buttons update only after the load completes; a single check straight after an action
        // would race it.
        return waitUntil(
            [&] {
                return page->webView()->url().path() == path && page->progressView()->progress() >= 1.0f &&
                       page->previousPaceButton()->isEnabled() == back && page->nextPageButton()->isEnabled() == forward;
            },
            15s);
    };
    // Loading two.html directly (not by clicking the link) makes the history one, two with two
    // current: back is on, forward is off.
    page->webView()->load(QUrl(server.baseUrl() + "/two.html"));
    EXPECT_TRUE(step("/two.html", true, false));
    // Going back to one.html leaves a page ahead, so the expected states flip: back off, forward
    // on.
    page->previousPageAction();
    EXPECT_TRUE(step("/one.html", false, true));
    page->nextPageAction();
    EXPECT_TRUE(step("/two.html", true, false));
}

TEST_F(WebPageScreen, AFirstAddressThatFailsLeavesBothButtonsOffAndReloadTriesAgain)
{
    // A port where nothing listens yet: the first load is refused.
    quint16 port = 0;
    {
        FakeWebServer gone;
        ASSERT_TRUE(gone.start());
        port = gone.port();
    }
    auto page = MainStoryboard::storyboard().instantiate<HelpViewController>("HelpViewController");
    page->setUrl(QStringLiteral("http://127.0.0.1:%1/one.html").arg(port));
    // The view is loaded without being pushed; that alone starts the load of the URL.
    page->loadViewIfNeeded();
    // The bar reaches 1.0 even when the load fails, which is what lets this wait finish.
    ASSERT_TRUE(waitUntil([&] { return page->progressView()->progress() >= 1.0f; }, 15s));
    EXPECT_FALSE(page->previousPaceButton()->isEnabled());
    EXPECT_FALSE(page->nextPageButton()->isEnabled());
    EXPECT_TRUE(pageText(*page).trimmed().isEmpty());

    FakeWebServer later;
    // A new server on the same port now answers, so the reload reaches the same address.
    ASSERT_TRUE(later.start(port));
    later.answer("GET /one.html", FakeResponse::html("<html><body>one</body></html>"));
    page->refreshPageAction();
    ASSERT_TRUE(waitUntil([&] { return pageText(*page).contains("one"); }, 15s));
    // Exactly one request proves the reload made a single new attempt.
    EXPECT_EQ(later.requestsTo("/one.html").size(), 1);
}

TEST_F(WebPageScreen, TheUserAgentIsRegisteredForLaterRequestsAfterTheFirstPage)
{
    const QString application = GlobalFunction::sharedGlobalFunction().protocalUserAgent();
    // An empty agent makes the profile fall back to the engine's default, as in a fresh process,
    // so the screen has to build its agent from scratch.
    QWebEngineProfile::defaultProfile()->setHttpUserAgent(QString()); // as in a new process
    auto page = open("/one.html");
    ASSERT_TRUE(waitForLoad(*page, 1));
    ASSERT_TRUE(waitUntil([&] { return defaults->stringForKey("UserAgent").endsWith(application); }, 10s));
    const QString agent = defaults->stringForKey("UserAgent");
    EXPECT_TRUE(agent.startsWith("Mozilla/5.0"));
    // The application part must appear only once, not be appended again on top of itself.
    EXPECT_FALSE(agent.contains(application + " " + application));
    // The first page is requested before the combined agent is registered, so that request still
    // carries the engine's plain agent.
    EXPECT_FALSE(QString::fromUtf8(server.requests().first().headers.value("user-agent")).contains("tolvo/"));

    page->webView()->load(QUrl(server.baseUrl() + "/two.html"));
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo("/two.html").size() == 1; }, 15s));
    // Later requests carry exactly the agent stored in defaults.
    EXPECT_EQ(QString::fromUtf8(server.requestsTo("/two.html").first().headers.value("user-agent")), agent);
    // Combining an agent that already ends with the application part returns it unchanged, which
    // is what keeps the suffix from doubling.
    EXPECT_EQ(HelpViewController::combinedUserAgent(agent), agent);
}

TEST_F(WebPageScreen, TheBarFadesInAtTheStartAndOutAfterTheRestOfItsWay)
{
    // With a manual scheduler, animation time moves only when advanceSeconds is called.
    ScopedManualScheduler clock;
    auto page = makeViewController<HelpViewController>();
    page->setUrl("about:blank");
    page->loadViewIfNeeded();
    ProgressView* bar = page->progressView();
    testing_support::spinEventLoop(200ms); // let the engine's own blank load pass
    // Two seconds on the clock finish any fade started by that blank load before the checks begin.
    clock.advanceSeconds(2.0);

    // Progress 0 starts the fade-in; after one fade period the bar is fully opaque.
    page->webViewProgress(0.0);
    clock.advanceSeconds(HelpViewController::kFadeSeconds);
    EXPECT_DOUBLE_EQ(Animation::alphaOf(bar), 1.0);
    page->webViewProgress(0.4);
    // From 0.4 to 1.0 is 0.6 of the bar's way, 0.6 s at the pace this test assumes. The bar waits
    // out that travel before fading, so it is still opaque at 0.5 s and fully gone at 0.6 s plus
    // one fade period.
    page->webViewProgress(1.0); // 0.6 s left of the bar's way
    // progress() already reports the target value at once; only the fade waits for the travel.
    EXPECT_FLOAT_EQ(bar->progress(), 1.0f);
    clock.advanceSeconds(0.5);
    EXPECT_DOUBLE_EQ(Animation::alphaOf(bar), 1.0);
    clock.advanceSeconds(0.1 + HelpViewController::kFadeSeconds);
    EXPECT_DOUBLE_EQ(Animation::alphaOf(bar), 0.0);

    // Loaded in one step with the bar already full: no wait.
    page->webViewProgress(0.0);
    clock.advanceSeconds(HelpViewController::kFadeSeconds);
    // With the bar already full there is no travel left, so the fade-out starts at once and ends
    // after one fade period.
    bar->setProgress(1.0f);
    page->webViewProgress(1.0);
    clock.advanceSeconds(HelpViewController::kFadeSeconds);
    EXPECT_DOUBLE_EQ(Animation::alphaOf(bar), 0.0);
}

} // namespace
