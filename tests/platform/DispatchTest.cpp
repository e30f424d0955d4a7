/*
 * Exercises the dispatch layer. A SerialQueue runs queued closures one at a time on one worker
 * thread, and mainQueue() moves work onto the main thread but drops it once its context object
 * dies. Delayed work and RepeatingTimer follow whichever Scheduler is current: a ManualScheduler
 * whose clock the test moves, or the real Qt event loop.
 */
#include "MainQueue.h"
#include "ManualScheduler.h"
#include "RepeatingTimer.h"
#include "SerialQueue.h"
#include "TestHelpers.h"

#include <QThread>

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(SerialQueue, RunsWorkInOrderOnOneThread)
{
    SerialQueue queue("video_queue");
    std::vector<int> order;
    std::atomic<bool> sameThread{true};
    std::thread::id first;
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            if (i == 0)
                first = std::this_thread::get_id();
            else if (std::this_thread::get_id() != first)
                sameThread = false;
            order.push_back(i);
        });
    }
    // order and first are plain variables read after drain(), so drain() is relied on to return
    // only after all 100 closures have run.
    queue.drain();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(sameThread);
    bool nested = false;
    // A sync call from the queue's own thread must run inline rather than wait on itself, and
    // isCurrent() is true inside it.
    queue.sync([&] { queue.sync([&] { nested = queue.isCurrent(); }); });
    EXPECT_TRUE(nested);
}

TEST(MainQueue, WorkFromAWorkerRunsOnTheMainThreadAndDeadContextsDropIt)
{
    SerialQueue worker("worker");
    std::atomic<bool> onMain{false};
    worker.async([&] { mainQueue().async([&] { onMain = mainQueue().isCurrent(); }); });
    EXPECT_TRUE(testing_support::waitUntil([&] { return onMain.load(); }));

    bool ran = false;
    auto* context = new QObject;
    mainQueue().async(context, [&] { ran = true; });
    // Deleting the context before the event loop runs must discard the queued closure, which would
    // otherwise write to ran.
    delete context;
    testing_support::spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran);
}

TEST(ManualScheduler, AfterRunsOnlyWhenTheClockReachesIt)
{
    ManualScheduler scheduler;
    // The manual scheduler routes mainQueue().after and RepeatingTimer through its clock. It is
    // reset to nullptr at the end so later tests use the real loop.
    Scheduler::setCurrent(&scheduler);
    std::vector<QString> log;
    QObject context;
    mainQueue().after(2.0, &context, [&] { log.push_back("b"); });
    mainQueue().after(0.25, &context, [&] {
        log.push_back("a");
        mainQueue().after(0.25, &context, [&] { log.push_back("a2"); });
    });
    {
        QObject gone;
        mainQueue().after(1.0, &gone, [&] { log.push_back("never"); });
    }
    // 249 ms is one short of the 0.25 s delay, so nothing fires yet; the next millisecond fires
    // "a".
    scheduler.advance(std::chrono::milliseconds(249));
    EXPECT_TRUE(log.empty());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(log, (std::vector<QString>{"a"}));
    // In this single advance, "a2" (due at 0.5 s, scheduled from inside "a") fires before "b" at
    // 2.0 s. "never" at 1.0 s is dropped because its context died.
    scheduler.advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(log, (std::vector<QString>{"a", "a2", "b"}));

    int ticks = 0;
    RepeatingTimer timer(0.05, [&] { ++ticks; });
    timer.start();
    scheduler.advance(std::chrono::milliseconds(500));
    // A 0.05 s period over 500 ms gives 500 / 50 = 10 ticks, and after stop() no more arrive.
    EXPECT_EQ(ticks, 10);
    timer.stop();
    scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(ticks, 10);
    Scheduler::setCurrent(nullptr);
}

TEST(QtScheduler, AfterFiresOnTheRealEventLoop)
{
    bool fired = false;
    QObject context;
    mainQueue().after(0.02, &context, [&] { fired = true; });
    EXPECT_TRUE(testing_support::waitUntil([&] { return fired; }, std::chrono::seconds(2)));
}

} // namespace
