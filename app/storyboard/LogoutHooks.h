#pragma once

#include <functional>

// What signing out asks of the upload engine, filled in by the engine at start-up (tests put a
// fake here). An empty hook is skipped.
struct LogoutHooks {
    // The upload engine's cancelAllUploadTask.
    std::function<void()> cancelAllUploadTasks;

    static LogoutHooks& shared();
};
