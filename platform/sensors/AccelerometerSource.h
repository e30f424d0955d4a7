#pragma once

#include <functional>
#include <memory>

// Acceleration samples in g along the device's axes (x to the right, y up the screen, z out of
// it; gravity on an upright device reads about (0, -1, 0)).
class AccelerometerSource {
public:
    using Handler = std::function<void(double x, double y, double z)>;

    virtual ~AccelerometerSource() = default;

    virtual bool isAvailable() const = 0;
    // Delivers a sample about every interval on the thread that calls start (through its event loop).
    virtual void start(double intervalSeconds, Handler handler) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // The machine's accelerometer through IIO when it has one, else a source that never reports.
    static std::unique_ptr<AccelerometerSource> createDefault();
    // Replaces what createDefault() makes (tests); an empty function restores it.
    static void setDefaultFactory(std::function<std::unique_ptr<AccelerometerSource>()> factory);
};
