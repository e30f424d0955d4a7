/*
 * Tests NotificationCenter delivery by name and optional sender, and how it handles observers that
 * are destroyed or removed during a post. It also checks that ApplicationLifecycle posts its state
 * changes on defaultCenter in the expected order.
 */
#include "ApplicationLifecycle.h"
#include "NotificationCenter.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

namespace {

TEST(NotificationCenter, DeliversByNameAndSenderAndForgetsDestroyedObservers)
{
    NotificationCenter center;
    QStringList seen;
    int sender = 0;
    auto* observer = new QObject;
    center.addObserver(observer, "Complete Upload Video", [&](const Notification& n) {
        seen << n.name + ":" + n.userInfo.value("k").toString();
    });
    // Passing &sender limits this block to posts from that sender, so the post with nullptr below
    // skips it and the post with &sender reaches it.
    center.addObserver(observer, "Video Info edited", [&](const Notification&) { seen << "from sender"; }, &sender);

    center.postNotification("Complete Upload Video", nullptr, {{"k", "v"}});
    center.postNotification("Video Info edited", nullptr);
    center.postNotification("Video Info edited", &sender);
    EXPECT_EQ(seen, (QStringList{"Complete Upload Video:v", "from sender"}));

    // Deleting the observer must drop all of its blocks, so the next post adds nothing.
    delete observer;
    center.postNotification("Complete Upload Video");
    EXPECT_EQ(seen.size(), 2);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingNotified)
{
    NotificationCenter center;
    QObject a, b;
    int calls = 0;
    center.addObserver(&a, "n", [&](const Notification&) {
        ++calls;
        // Removing b while a is being notified must keep b's block out of the same post, so calls
        // stays 1.
        center.removeObserver(&b);
    });
    center.addObserver(&b, "n", [&](const Notification&) { ++calls; });
    center.postNotification("n");
    EXPECT_EQ(calls, 1);
}

TEST(ApplicationLifecycle, LaunchActivatesAndQuitResignsBeforeTerminating)
{
    QStringList seen;
    QObject observer;
    for (const QString& name : {ApplicationLifecycle::didBecomeActive, ApplicationLifecycle::willResignActive,
                                ApplicationLifecycle::didEnterBackground, ApplicationLifecycle::willEnterForeground,
                                ApplicationLifecycle::willTerminate}) {
        NotificationCenter::defaultCenter().addObserver(&observer, name, [&](const Notification& n) {
            // mid(13).chopped(12) cuts 13 leading and 12 trailing characters from each name,
            // leaving the middle part compared below, such as DidBecomeActive.
            seen << n.name.mid(13).chopped(12);
        });
    }
    ApplicationLifecycle& lifecycle = ApplicationLifecycle::install();
    // install() is expected to reach Active by itself through the event loop, posting
    // DidBecomeActive on the way.
    EXPECT_TRUE(testing_support::waitUntil([&] { return lifecycle.state() == ApplicationLifecycle::State::Active; }));
    lifecycle.moveTo(ApplicationLifecycle::State::Background);
    lifecycle.moveTo(ApplicationLifecycle::State::Active);
    lifecycle.terminate();
    // Active to Background passes through WillResignActive; coming back passes WillEnterForeground
    // then DidBecomeActive. terminate() from Active resigns before WillTerminate.
    EXPECT_EQ(seen, (QStringList{"DidBecomeActive", "WillResignActive", "DidEnterBackground", "WillEnterForeground",
                                 "DidBecomeActive", "WillResignActive", "WillTerminate"}));
}

} // namespace
