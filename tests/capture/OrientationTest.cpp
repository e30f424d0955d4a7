/*
 * Tests how accelerometer readings become orientation classes and when CLLAccelerometerOrientation
 * posts its change notification, driving it through a FakeAccelerometer. The sensor must ignore
 * samples before start(), post only when the class changes, forget its class on a restart, and
 * never start an accelerometer that is not available.
 */
#include "CLLAccelerometerOrientation.h"
#include "FakeAccelerometer.h"
#include "NotificationCenter.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

// One reading per axis, in g, with the class the classifier must return for it.
struct Sample {
    double x, y, z;
    std::int64_t expected;
};

class ClassifierTest : public ::testing::TestWithParam<Sample> {};

TEST_P(ClassifierTest, NearestGravityDirection)
{
    const Sample s = GetParam();
    EXPECT_EQ(CLLAccelerometerOrientation::convertAccelerationToOrientation(s.x, s.y, s.z), s.expected);
}

// The cases expect -y to give 1, +y 2, -x 3, +x 4, -z 5 and +z 6. A tie goes to the earlier class,
// and a reading far from all of them gives 0.
INSTANTIATE_TEST_SUITE_P(Samples, ClassifierTest,
                         ::testing::Values(Sample{0.1, -0.9, 0.2, 1}, Sample{0, 1, 0, 2}, Sample{-0.8, 0.1, 0.1, 3},
                                           Sample{0.9, -0.2, 0, 4}, Sample{0, 0, -1, 5}, Sample{0.1, 0, 0.95, 6},
                                           Sample{0.7, 0.7, 0, 2},   // equally near 2 and 4: the earlier row
                                           Sample{0, 0, 0, 1},       // equally near all: the first row
                                           Sample{200, 0, 0, 0}),    // 100 g away from every row
                         [](const auto& info) { return "Sample" + std::to_string(info.index); });

TEST(CLLAccelerometerOrientation, PostsOnlyWhenTheClassChangesAndForgetsOnStart)
{
    FakeAccelerometer fake;
    // The sensor gets a copy of `fake` while the test keeps reporting through the original, so the
    // test relies on copies sharing their reports and their interval.
    CLLAccelerometerOrientation sensor(std::make_unique<FakeAccelerometer>(fake));
    QObject observer;
    int posts = 0;
    // The observer listens only to notifications sent by this sensor.
    NotificationCenter::defaultCenter().addObserver(
        &observer, CLLAccelerometerOrientation::didChangeNotification, [&](const Notification&) { ++posts; }, &sensor);

    fake.report(0, -1, 0);
    EXPECT_EQ(posts, 0) << "nothing before start";
    sensor.start();
    EXPECT_DOUBLE_EQ(fake.interval(), 1.0);
    fake.report(0, -1, 0);
    fake.report(0.1, -0.9, 0);
    // Two samples of the same class give one post: the second does not change the class.
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(sensor.orientation(), 1);
    fake.report(1, 0, 0);
    EXPECT_EQ(posts, 2);
    EXPECT_EQ(sensor.orientation(), 4);

    sensor.stop();
    sensor.start();
    // A restart resets the class to 0, so the next sample counts as a change even if it repeats
    // class 4.
    EXPECT_EQ(sensor.orientation(), 0);
    fake.report(1, 0, 0);
    EXPECT_EQ(posts, 3) << "the first sample after a start always posts";
}

TEST(CLLAccelerometerOrientation, WithoutAnAccelerometerNothingHappens)
{
    FakeAccelerometer fake;
    fake.setAvailable(false);
    CLLAccelerometerOrientation sensor(std::make_unique<FakeAccelerometer>(fake));
    sensor.start();
    // An unavailable accelerometer is never started, and the class stays 0.
    EXPECT_EQ(fake.startCount(), 0);
    EXPECT_EQ(sensor.orientation(), 0);
}

} // namespace
