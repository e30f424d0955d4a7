#pragma once

#include "AccelerometerSource.h"

#include <memory>

// An accelerometer driven by hand: report() delivers a sample at once while started.
// Copies share one state, so a test can keep a handle to the one it gave away.
class FakeAccelerometer : public AccelerometerSource {
public:
    FakeAccelerometer();

    bool isAvailable() const override;
    void start(double intervalSeconds, Handler handler) override;
    void stop() override;
    bool isActive() const override;

    void setAvailable(bool available);
    void report(double x, double y, double z);
    double interval() const;
    int startCount() const;

private:
    struct State {
        bool available = true;
        bool active = false;
        double interval = 0;
        int starts = 0;
        Handler handler;
    };
    std::shared_ptr<State> state_;
};
