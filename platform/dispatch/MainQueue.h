#pragma once

#include <QObject>

#include <functional>

// The main thread's event loop as a queue.
class MainQueue {
public:
    // Runs fn on the main thread later, in posting order. Safe from any thread.
    void async(std::function<void()> fn);
    // The same, dropped when context is destroyed before it runs.
    void async(QObject* context, std::function<void()> fn);
    // Runs fn on the main thread once the delay (seconds) has passed, through the current Scheduler.
    void after(double seconds, QObject* context, std::function<void()> fn);
    // Runs fn at once when called on the main thread, else posts it.
    void asyncIfNeeded(std::function<void()> fn);

    bool isCurrent() const;
};

MainQueue& mainQueue();
