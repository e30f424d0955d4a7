#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Calls a function on the main thread every interval (seconds) through the current Scheduler,
// until stopped or destroyed.
class RepeatingTimer {
public:
    RepeatingTimer(double intervalSeconds, std::function<void()> fn);
    ~RepeatingTimer();

    void start();
    void stop();
    bool isActive() const;

private:
    void arm();

    double interval_;
    std::function<void()> fn_;
    std::unique_ptr<QObject> generation_;
};
