#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Runs work on the main thread after a delay. The application uses QtScheduler; tests install a
// ManualScheduler and advance its clock instead of sleeping.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs fn on the main thread once delay has passed, unless context is destroyed first.
    // May be called from any thread.
    virtual void schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn) = 0;

    // The scheduler every delayed call of the application goes through.
    static Scheduler& current();
    // Replaces it (nullptr restores the real one). The caller keeps ownership.
    static void setCurrent(Scheduler* scheduler);
};
