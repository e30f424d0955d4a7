/*
 * Tests IdleTimer against a FakeScreenSaver on a private session bus. Each test gets its own bus,
 * and the test is skipped when no dbus-daemon can run. The saver registers on one connection and
 * the timer talks from a second one. Tests toggle setIdleTimerDisabled and then poll with
 * waitUntil, because inhibit and uninhibit calls reach the saver asynchronously and isInhibiting
 * only turns true once the saver's reply is back. Cases cover a repeated disable, enabling before
 * the reply, destroying a timer that holds an inhibition, and a bus with no screen-saver service.
 */
#include "FakeScreenSaver.h"
#include "IdleTimer.h"
#include "PrivateSessionBus.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::spinEventLoop;
using testing_support::waitUntil;

namespace {

class IdleTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus_ = std::make_unique<PrivateSessionBus>();
        // Skipping rather than failing lets the tests pass on machines without a dbus-daemon;
        // every test after this point relies on bus_ running.
        if (!bus_->isRunning())
            GTEST_SKIP() << "dbus-daemon is not available";
    }

    std::unique_ptr<FakeScreenSaver> startScreenSaver()
    {
        // The saver gets its own named connection so it and the timer are separate bus clients; it
        // must be registered before the timer asks, or the inhibit call would find no service.
        auto saver = std::make_unique<FakeScreenSaver>(bus_->connect(QStringLiteral("saver")));
        EXPECT_TRUE(saver->isRegistered());
        return saver;
    }

    std::unique_ptr<PrivateSessionBus> bus_;
};

TEST_F(IdleTimerTest, DisablingHoldsTheScreenSaverOffUntilEnabledAgain)
{
    auto saver = startScreenSaver();
    IdleTimer timer(bus_->connect(QStringLiteral("client")));

    timer.setIdleTimerDisabled(true);
    ASSERT_TRUE(waitUntil([&] { return saver->activeInhibitions() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return timer.isInhibiting(); }));
    // The first recorded application is the name the timer sent with its inhibit call.
    EXPECT_EQ(saver->applications().value(0), QStringLiteral("vantelor-tests"));

    timer.setIdleTimerDisabled(true); // no second inhibition
    timer.setIdleTimerDisabled(false);
    EXPECT_TRUE(waitUntil([&] { return saver->activeInhibitions() == 0; }));
    // One inhibit call in total: the second disable request was absorbed while the timer already
    // held the inhibition.
    EXPECT_EQ(saver->inhibitCalls(), 1);
    EXPECT_FALSE(timer.isInhibiting());
}

TEST_F(IdleTimerTest, EnablingBeforeTheAnswerHandsTheCookieBack)
{
    auto saver = startScreenSaver();
    IdleTimer timer(bus_->connect(QStringLiteral("client")));

    timer.setIdleTimerDisabled(true);
    // Enabling right after disabling, before the saver has answered: the inhibit still goes out,
    // so the timer has to hand the cookie back once the reply arrives.
    timer.setIdleTimerDisabled(false);
    ASSERT_TRUE(waitUntil([&] { return saver->inhibitCalls() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return saver->activeInhibitions() == 0; }));
    // Another 100 ms of event loop checks that the count does not climb back after it first
    // reached zero.
    spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(saver->activeInhibitions(), 0);
    EXPECT_FALSE(timer.isInhibiting());
}

TEST_F(IdleTimerTest, DestroyingTheTimerReleasesItsInhibition)
{
    auto saver = startScreenSaver();
    {
        IdleTimer timer(bus_->connect(QStringLiteral("client")));
        timer.setIdleTimerDisabled(true);
        ASSERT_TRUE(waitUntil([&] { return timer.isInhibiting(); }));
    }
    // Leaving the block destroyed the timer while it held a cookie; the saver must see that
    // inhibition released.
    EXPECT_TRUE(waitUntil([&] { return saver->activeInhibitions() == 0; }));
}

TEST_F(IdleTimerTest, WithoutAScreenSaverServiceNothingIsHeldAndNothingFails)
{
    IdleTimer timer(bus_->connect(QStringLiteral("client")));
    bool answered = false;
    // Records whether inhibitionChanged ever fired; with no service there is no reply that could
    // trigger it.
    QObject::connect(&timer, &IdleTimer::inhibitionChanged, [&](bool) { answered = true; });

    timer.setIdleTimerDisabled(true);
    spinEventLoop(std::chrono::milliseconds(300));
    // The requested state is kept even though nothing is held, so isIdleTimerDisabled and
    // isInhibiting can differ.
    EXPECT_TRUE(timer.isIdleTimerDisabled());
    EXPECT_FALSE(timer.isInhibiting());
    EXPECT_FALSE(answered);
    timer.setIdleTimerDisabled(false);
    EXPECT_FALSE(timer.isIdleTimerDisabled());
}

} // namespace
