#pragma once

#include "AccelerometerSource.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// Tells how the device is held from the accelerometer alone: each sample is classed as the
// nearest of six gravity directions, and "AccelerometerOrientationDidChangeNotification" is
// posted (object: this sensor) when the class changes.
class CLLAccelerometerOrientation {
public:
    static inline const QString didChangeNotification = QStringLiteral("AccelerometerOrientationDidChangeNotification");

    enum Orientation : std::int64_t {
        None = 0,
        PortraitUpright = 1,
        PortraitUpsideDown = 2,
        LandscapeMinusX = 3,
        LandscapePlusX = 4,
        FaceUp = 5,
        FaceDown = 6,
    };

    // source: the accelerometer (default: AccelerometerSource::createDefault()).
    explicit CLLAccelerometerOrientation(std::unique_ptr<AccelerometerSource> source = nullptr);
    ~CLLAccelerometerOrientation();

    // Forgets the last orientation and asks for a sample every second, delivered on the calling
    // thread's event loop. Nothing happens without an accelerometer.
    void start();
    void stop();
    std::int64_t orientation() const { return past_orientation_; }

    void accelerometerUpdateCallback(double x, double y, double z);
    static std::int64_t convertAccelerationToOrientation(double x, double y, double z);

private:
    std::unique_ptr<AccelerometerSource> manager_;
    std::atomic<std::int64_t> past_orientation_{0};
};
