#include "Animation.h"

#include "TestHelpers.h"

#include <QApplication>
#include <QMutex>
#include <QWidget>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QMutex g_lock;
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg) {
        QMutexLocker lock(&g_lock);
        g_warnings << message;
    }
}

// Animations that Qt draws frame by frame (the application's own setting, not the tests'
// manual clock), whose views may go away half-way: a row removed, a notice dropped.
TEST(AnimationDrawn, AViewDestroyedHalfWayLeavesNoWarningAndTheRestRunsToItsEnd)
{
    ASSERT_TRUE(Animation::drawsFrames());
    ASSERT_GT(Animation::speedFactor(), 0.0);
    QWidget host;
    host.resize(320, 568);
    auto* staying = new QWidget(&host);
    auto* leaving = new QWidget(&host);
    staying->setGeometry(0, 0, 10, 10);
    leaving->setGeometry(0, 20, 10, 10);
    host.show();

    const QtMessageHandler previous = qInstallMessageHandler(collect);
    bool finished = false;
    Animation::animate(0.2, {Animation::frame(staying, QRect(100, 0, 10, 10)), Animation::frame(leaving, QRect(100, 20, 10, 10))},
                       [&] { finished = true; }, &host);
    testing_support::spinEventLoop(60ms);
    delete leaving;
    const bool ended = testing_support::waitUntil([&] { return finished; }, 5s);
    testing_support::spinEventLoop(50ms);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(ended);
    EXPECT_EQ(staying->geometry(), QRect(100, 0, 10, 10));
    QMutexLocker lock(&g_lock);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join('\n').toStdString();
}

} // namespace
