#pragma once

#include <functional>

// The shared pool of worker threads (QThreadPool's global instance).
class GlobalQueue {
public:
    void async(std::function<void()> fn);
    // Waits until the pool is idle; for tests and shutdown.
    void waitForDone();
};

GlobalQueue& globalQueue();
