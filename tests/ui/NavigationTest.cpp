/*
 * Checks NavigationController pushes, pops and presentations inside a MainWindow. Logged
 * controllers append their lifecycle callbacks and destruction to the shared g_events list. Each
 * test clears the list and compares it with the expected order. Transitions run under a
 * ScopedManualScheduler, so advancing 300 ms completes an animated one. Further tests cover
 * ownership through shared_ptr, overlay stacking, the status-bar clock over a modal, and loading
 * of a child screen shown by its container.
 */
#include "MainWindow.h"
#include "NavigationController.h"
#include "StatusBar.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// Shared by all tests; NavigationFixture clears it on construction so no earlier events leak in.
QStringList g_events;

class Logged : public ViewController {
    Q_OBJECT
public:
    explicit Logged(QString name) : name_(std::move(name)) {}
    // Logging destruction shows when the last shared_ptr to a screen is released.
    ~Logged() override { g_events << name_ + ".destroyed"; }

protected:
    void viewDidLoad() override { g_events << name_ + ".load"; }
    void viewWillAppear(bool) override { g_events << name_ + ".willAppear"; }
    void viewDidAppear(bool) override { g_events << name_ + ".didAppear"; }
    void viewWillDisappear(bool) override { g_events << name_ + ".willDisappear"; }
    void viewDidDisappear(bool) override { g_events << name_ + ".didDisappear"; }

private:
    QString name_;
};

// A separate class, so class-name lookups and navigationStack can tell it from Logged.
class Other : public Logged {
    Q_OBJECT
public:
    using Logged::Logged;
};

struct NavigationFixture : ::testing::Test {
    ScopedManualScheduler clock;
    MainWindow window;
    std::shared_ptr<NavigationController> navigation;

    NavigationFixture()
    {
        g_events.clear();
        // The root is wrapped and shown here, so its load and appear events are logged before each
        // test body starts.
        navigation = makeViewController<NavigationController>(makeViewController<Logged>(QStringLiteral("root")));
        window.setRootViewController(navigation);
        window.show();
    }
};

TEST_F(NavigationFixture, RootLoadsAndAppearsWithTheWindow)
{
    EXPECT_EQ(g_events, (QStringList{"root.load", "root.willAppear", "root.didAppear"}));
    EXPECT_EQ(navigationStack(navigation.get()), QStringList{"Logged"});
}

TEST_F(NavigationFixture, AnimatedPushAndPopCallAppearanceInOrder)
{
    g_events.clear();
    auto next = makeViewController<Other>(QStringLiteral("next"));
    navigation->pushViewController(next, true);
    // Before any time passes, the new screen has loaded and both will-callbacks fired; the
    // did-callbacks wait for the animation.
    EXPECT_EQ(g_events, (QStringList{"next.load", "next.willAppear", "root.willDisappear"}));
    // The pushed screen starts one navigation width to the right.
    EXPECT_EQ(next->x(), navigation->width()) << "starts off screen";
    clock.advance(300ms);
    // mid(3) skips the three events already checked.
    EXPECT_EQ(g_events.mid(3), (QStringList{"root.didDisappear", "next.didAppear"}));
    EXPECT_EQ(next->geometry(), next->parentWidget()->rect());
    EXPECT_EQ(navigation->topViewController(), next.get());

    g_events.clear();
    auto popped = navigation->popViewControllerAnimated(true);
    EXPECT_EQ(popped, next);
    clock.advance(300ms);
    // On pop, root's willAppear comes before next's willDisappear, and root's didAppear comes
    // last.
    EXPECT_EQ(g_events, (QStringList{"root.willAppear", "next.willDisappear", "next.didDisappear", "root.didAppear"}));
    // Detached from the widget tree, yet alive because next and popped still hold it.
    EXPECT_EQ(next->parentWidget(), nullptr);
}

TEST_F(NavigationFixture, PoppedScreensLiveOnlyWhileSomeoneKeepsThem)
{
    auto kept = makeViewController<Other>(QStringLiteral("kept"));
    navigation->pushViewController(kept, false);
    // "loose" is held only by the stack.
    navigation->pushViewController(makeViewController<Logged>(QStringLiteral("loose")), false);
    EXPECT_EQ(navigationStack(navigation.get()), (QStringList{"Logged", "Other", "Logged"}));
    EXPECT_EQ(navigation->firstViewControllerOfClass<Other>(), kept.get());
    // Lookup by class name gives the bottom-most match, the root, though the top is also Logged.
    EXPECT_EQ(navigation->firstViewControllerOfClass(QStringLiteral("Logged")), navigation->rootViewController());

    g_events.clear();
    navigation->popToRootViewControllerAnimated(false);
    // Popping to root drops the stack's references: loose has no other owner and is destroyed,
    // while kept survives in the test's pointer.
    EXPECT_TRUE(g_events.contains("loose.destroyed"));
    EXPECT_FALSE(g_events.contains("kept.destroyed"));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    navigation->pushViewController(kept, false); // a kept screen can be pushed again
    EXPECT_EQ(navigation->topViewController(), kept.get());
    EXPECT_EQ(kept->navigationController(), navigation.get());
}

TEST_F(NavigationFixture, OverlaysStayAboveLaterPushes)
{
    auto* guide = new QWidget;
    navigation->addOverlay(guide);
    navigation->pushViewController(makeViewController<Other>(QStringLiteral("next")), false);
    const QList<QObject*> children = navigation->children();
    // Later in the children list is painted later, so the overlay added first stays above the
    // screen container pushed after it.
    EXPECT_GT(children.indexOf(guide), children.indexOf(navigation->topViewController()->parentWidget()));
}

TEST_F(NavigationFixture, PresentedScreenCoversTheWindowAndDismissRunsCompletion)
{
    auto inner = makeViewController<Other>(QStringLiteral("login"));
    auto modal = makeViewController<NavigationController>(inner);
    modal->setNavigationBarHidden(true);
    bool presented = false;
    g_events.clear();
    // The completion runs only when the 300 ms presentation finishes.
    navigation->topViewController()->presentViewController(modal, true, [&] { presented = true; });
    EXPECT_FALSE(presented);
    clock.advance(300ms);
    EXPECT_TRUE(presented);
    // Parented to the window itself, not the navigation controller, and filling it.
    EXPECT_EQ(modal->parentWidget(), &window);
    EXPECT_EQ(modal->geometry(), window.rect());
    EXPECT_EQ(navigation->topViewController()->presentedViewController(), modal.get());
    // Presenting loads the modal's inner screen, while root disappears beneath it.
    EXPECT_EQ(g_events, (QStringList{"login.load", "login.willAppear", "root.willDisappear", "login.didAppear",
                                     "root.didDisappear"}));

    bool dismissed = false;
    g_events.clear();
    inner->dismissViewControllerAnimated(true, [&] { dismissed = true; }); // from inside the presented stack
    clock.advance(300ms);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(modal->parentWidget(), nullptr);
    EXPECT_EQ(navigation->topViewController()->presentedViewController(), nullptr);
    EXPECT_TRUE(g_events.contains("root.willAppear"));
    EXPECT_TRUE(g_events.contains("login.didDisappear"));
}

// The clock of the status bar shows over a full-window screen (a modal log-in, the picture picker).
TEST_F(NavigationFixture, TheStatusBarClockShowsOverAPresentedScreen)
{
    auto modal = makeViewController<NavigationController>(makeViewController<Other>(QStringLiteral("login")));
    modal->setNavigationBarHidden(true);
    modal->setAutoFillBackground(true);
    QPalette palette = modal->palette();
    palette.setColor(QPalette::Window, Qt::black);
    modal->setPalette(palette);
    StatusBar::setStyle(StatusBar::Style::LightContent);
    navigation->topViewController()->presentViewController(modal, false);
    // advance(0ms) runs work already due without moving time.
    clock.advance(0ms);
    const QImage shot = window.grab(QRect(0, 0, 320, StatusBar::kHeight)).toImage();
    int light = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            light += qGray(shot.pixel(x, y)) > 160;
    EXPECT_GT(light, 10) << "the clock's white digits";
}

// A screen with subviews of its own, one of them hidden until needed, inside a container that
// shows it as a child before the window is shown: the child's view loads as it is shown.
class WithSubviews : public ViewController {
    Q_OBJECT
public:
    QWidget* shown = nullptr;
    QWidget* hiddenOnPurpose = nullptr;

protected:
    void viewDidLoad() override
    {
        shown = new QWidget(this);
        hiddenOnPurpose = new QWidget(this);
        hiddenOnPurpose->hide();
    }
};

class Container : public ViewController {
    Q_OBJECT
public:
    // Created with the container; its view loads only later.
    std::shared_ptr<WithSubviews> child = makeViewController<WithSubviews>();

protected:
    void viewDidLoad() override
    {
        // Parented, registered and shown inside the container's own viewDidLoad, before the window
        // is visible.
        child->setParent(this);
        addChildViewController(child);
        child->show();
    }
};

TEST(ScreenLoadedAsItShows, ShowsItsSubviewsAsAScreenLoadedBeforehand)
{
    MainWindow window;
    auto container = makeViewController<Container>();
    window.setRootViewController(makeViewController<NavigationController>(container));
    window.show();
    // The child's viewDidLoad must have run, creating both subviews, and the explicit hide() must
    // survive the show.
    ASSERT_TRUE(container->child->isViewLoaded());
    EXPECT_TRUE(container->child->shown->isVisible());
    EXPECT_FALSE(container->child->hiddenOnPurpose->isVisible());
}

} // namespace

#include "NavigationTest.moc"
