#pragma once

#include "Scheduler.h"

// Delayed calls on the main thread's event loop through single-shot QTimers.
class QtScheduler : public Scheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;
};
