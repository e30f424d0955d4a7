#include "QuitOnSignals.h"

#include <TestHelpers.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

TEST(QuitOnSignals, StopSignalsReachTheMainThreadOncePerSignal)
{
    int quits = 0;
    QuitOnSignals::install([&] { ++quits; });
    std::raise(SIGTERM);
    EXPECT_TRUE(testing_support::waitUntil([&] { return quits == 1; }));
    std::raise(SIGINT);
    EXPECT_TRUE(testing_support::waitUntil([&] { return quits == 2; }));
    testing_support::spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(quits, 2);
}
