#include "QuitOnSignals.h"

#include <TestHelpers.h>

#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace std::chrono_literals;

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

// A session manager or an impatient user may send many stop signals while the main thread is
// held up; the handler must never wait for the main thread to read them.
TEST(QuitOnSignals, ABurstOfSignalsWhileTheMainThreadIsBusyStillQuits)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(SIGNAL_BURST_CHILD), {QStringLiteral("4000")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForReadyRead(10000));
    ASSERT_EQ(child.readLine().trimmed(), "busy");
    const auto pid = static_cast<pid_t>(child.processId());
    const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int i = 0; i < 3000; ++i) {
        ::kill(pid, stopSignals[i % 3]);
        // Spaced so that each one is taken on its own rather than merged with a pending one.
        std::this_thread::sleep_for(200us);
    }
    const bool finished = child.waitForFinished(20000);
    if (!finished) {
        child.kill();
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(finished) << "the process hung in its signal handler";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
}
