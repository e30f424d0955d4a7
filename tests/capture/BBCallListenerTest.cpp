/*
 * Tests BBCallListener and the call-state texts of ModemManagerCallCenter. The listener builds its
 * call centre through the factory it is given, only at the first didBecomeActive notification. It
 * posts each reported Call as callStateChangedNotification, and posts a call in progress again on
 * later activations. In SetUp the fixture subscribes its observer to that notification and copies
 * each posted Call into posted, so tests compare exactly what was published.
 */
#include "ApplicationLifecycle.h"
#include "BBCallListener.h"
#include "FakeCallCenter.h"
#include "ModemManagerCallCenter.h"
#include "NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

class BBCallListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NotificationCenter::defaultCenter().addObserver(&observer, BBCallListener::callStateChangedNotification,
                                                        [this](const Notification& n) {
                                                            posted << *static_cast<const Call*>(n.object);
                                                        });
    }

    void activate() { NotificationCenter::defaultCenter().postNotification(ApplicationLifecycle::didBecomeActive); }

    // The factory gives the listener a FakeCallCenter built from fake, while the test goes on
    // reporting calls and setting current calls through fake itself.
    FakeCallCenter fake;
    int centresMade = 0;
    QObject observer;
    QList<Call> posted;
};

TEST_F(BBCallListenerTest, CallCentreComesAtFirstActivationAndRepublishesEveryCall)
{
    BBCallListener listener([this] {
        ++centresMade;
        return std::make_unique<FakeCallCenter>(fake);
    });
    // Constructing the listener calls no factory; only activation does.
    EXPECT_EQ(centresMade, 0);
    activate();
    EXPECT_EQ(centresMade, 1);
    EXPECT_TRUE(posted.isEmpty()) << "no call in progress, nothing posted";
    EXPECT_FALSE(listener.currentCall().has_value());

    const Call incoming{"call-1", Call::stateIncoming};
    const Call connected{"call-1", Call::stateConnected};
    const Call disconnected{"call-1", Call::stateDisconnected};
    fake.report(incoming);
    fake.report(connected);
    EXPECT_EQ(posted, (QList<Call>{incoming, connected}));

    // A second activation makes no new centre but posts the one current call again, which gives
    // three posts in all.
    fake.setCurrentCalls({connected});
    activate();
    EXPECT_EQ(centresMade, 1);
    EXPECT_EQ(posted.size(), 3) << "a call in progress is republished once per activation";
    fake.report(disconnected);
    EXPECT_EQ(posted.last(), disconnected);
    // currentCall follows the latest reported state, here the disconnect.
    EXPECT_EQ(listener.currentCall(), disconnected);
}

TEST_F(BBCallListenerTest, AListenerThatIsGoneHearsNothing)
{
    {
        // Once the listener is destroyed, a call reported through fake posts nothing.
        BBCallListener listener([this] { return std::make_unique<FakeCallCenter>(fake); });
        activate();
    }
    fake.report(Call{"call-2", Call::stateDialing});
    EXPECT_TRUE(posted.isEmpty());
}

TEST(ModemManagerCallCenter, CallStatesMapToCallCentreTexts)
{
    const QList<QPair<int, QString>> table{{0, {}},
                                           {1, Call::stateDialing},
                                           {2, Call::stateDialing},
                                           {3, Call::stateIncoming},
                                           {4, Call::stateConnected},
                                           {5, Call::stateConnected},
                                           {6, Call::stateIncoming},
                                           {7, Call::stateDisconnected}};
    for (const auto& [state, text] : table)
        EXPECT_EQ(ModemManagerCallCenter::stateText(state), text) << state;
}

} // namespace
