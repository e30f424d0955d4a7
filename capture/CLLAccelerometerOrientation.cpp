/*
 * Reads the device orientation from accelerometer samples. Once start() is called, each sample
 * comes through accelerometerUpdateCallback(). That callback classes the sample by its nearest
 * reference gravity vector and posts didChangeNotification only when the class differs from the
 * last one. stop() halts the source, and the destructor calls it.
 */
#include "CLLAccelerometerOrientation.h"

#include "NotificationCenter.h"

#include <cmath>

namespace {

struct Reference {
    std::int64_t code;
    double x, y, z;
};

// In this order: ties go to the earlier row.
constexpr Reference references[] = {
    {CLLAccelerometerOrientation::PortraitUpright, 0, -1, 0},
    {CLLAccelerometerOrientation::PortraitUpsideDown, 0, 1, 0},
    {CLLAccelerometerOrientation::LandscapeMinusX, -1, 0, 0},
    {CLLAccelerometerOrientation::LandscapePlusX, 1, 0, 0},
    {CLLAccelerometerOrientation::FaceUp, 0, 0, -1},
    {CLLAccelerometerOrientation::FaceDown, 0, 0, 1},
};

} // namespace

CLLAccelerometerOrientation::CLLAccelerometerOrientation(std::unique_ptr<AccelerometerSource> source)
    : manager_(source ? std::move(source) : AccelerometerSource::createDefault())
{
}

CLLAccelerometerOrientation::~CLLAccelerometerOrientation()
{
    stop();
}

void CLLAccelerometerOrientation::start()
{
    // Reset so that the first sample after start() always posts.
    past_orientation_ = None;
    if (!manager_->isAvailable())
        return;
    // Asks for a sample every 1.0 second.
    manager_->start(1.0, [this](double x, double y, double z) { accelerometerUpdateCallback(x, y, z); });
}

void CLLAccelerometerOrientation::stop()
{
    // Checks manager_ in case createDefault() returned null.
    if (manager_ && manager_->isActive())
        manager_->stop();
}

void CLLAccelerometerOrientation::accelerometerUpdateCallback(double x, double y, double z)
{
    const std::int64_t code = convertAccelerationToOrientation(x, y, z);
    if (code == past_orientation_)
        return;
    past_orientation_ = code;
    NotificationCenter::defaultCenter().postNotification(didChangeNotification, this);
}

std::int64_t CLLAccelerometerOrientation::convertAccelerationToOrientation(double x, double y, double z)
{
    // Any finite sample lies nearer than 100 to some reference, so the first row always replaces
    // None. A NaN distance never compares less, so such a sample stays None. For example, (0.1,
    // -0.9, 0.2) is 0.245 from PortraitUpright and about 1.43 from LandscapeMinusX, so it is
    // classed as PortraitUpright.
    double best = 100.0;
    std::int64_t result = None;
    for (const Reference& r : references) {
        const double distance = std::sqrt((x - r.x) * (x - r.x) + (y - r.y) * (y - r.y) + (z - r.z) * (z - r.z));
        if (distance < best) {
            best = distance;
            result = r.code;
        }
    }
    return result;
}
