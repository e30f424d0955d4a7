#pragma once

#include "Scheduler.h"

#include <QPointer>

#include <mutex>
#include <vector>

// A scheduler whose clock moves only when a test advances it. Work runs on the thread that
// calls advance(), in order of due time (then of scheduling).
class ManualScheduler : public Scheduler {
public:
    void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) override;

    // Moves the clock forward and runs everything that falls due, including work scheduled
    // by the work itself within the same span.
    void advance(std::chrono::milliseconds span);
    std::chrono::milliseconds now() const;
    std::size_t pendingCount() const;

private:
    struct Entry {
        std::chrono::milliseconds due;
        quint64 sequence;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };

    mutable std::mutex mutex_;
    std::chrono::milliseconds now_{0};
    quint64 sequence_ = 0;
    std::vector<Entry> entries_;
};
