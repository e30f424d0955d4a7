#pragma once

#include "AccelerometerSource.h"

// A machine without an accelerometer (desktops): never available, never reports.
class NullAccelerometer : public AccelerometerSource {
public:
    bool isAvailable() const override { return false; }
    void start(double, Handler) override {}
    void stop() override {}
    bool isActive() const override { return false; }
};
