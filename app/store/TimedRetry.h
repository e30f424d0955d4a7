#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// One timed attempt at a time: arm() schedules the attempt an interval later unless one is already
// due. An attempt made early disarms it and so stands for the one that was due. Main thread.
class TimedRetry {
public:
    // context: the owner; the scheduled call dies with it.
    TimedRetry(QObject* context, std::chrono::milliseconds interval, std::function<void()> attempt);

    void arm();
    void disarm() { armed_ = false; }
    bool isArmed() const { return armed_; }

private:
    QObject* context_;
    const std::chrono::milliseconds interval_;
    const std::function<void()> attempt_;
    bool armed_ = false;
    // Counts the attempts scheduled, so that only the latest one runs.
    quint64 round_ = 0;
};
