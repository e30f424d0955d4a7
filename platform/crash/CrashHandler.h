#pragma once

#include "CrashEvent.h"

#include <functional>

// The process's crash capture: fatal signals (SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS), caught
// on an alternate stack so that a stack overflow is caught too, and uncaught C++ exceptions
// (std::set_terminate). The call stack is taken on the crashing thread with backtrace(); the
// handler then runs on the main thread while the crashing thread waits (at once when the main
// thread itself crashed), and afterwards the process ends the ordinary way for that crash: the
// signal is raised again with its default action, or the previous terminate handler runs.
//
// A crash handler runs in a damaged process: the crash's facts are first written to the crash
// note (CrashNote) with async-signal-safe calls, a watchdog alarm ends the process should the
// handler hang, a second crash on the handling thread is not caught again, and crashes on other
// threads wait for the first one to be handled.
class CrashHandler {
public:
    using Handler = std::function<void(const CrashEvent&)>;

    // Once per process, on the main thread, while the application object exists (the main
    // thread's event loop receives crashes of other threads). Later calls do nothing.
    static void install(Handler handler);
    static bool isInstalled();
    // Puts back the default actions of the caught signals and of SIGPIPE, and the previous
    // terminate handler, so that the crash in progress ends the process. Async-signal-safe.
    static void uninstall();

    // The signals caught, in the order they are installed.
    static const std::vector<int>& caughtSignals();
    // How long a crashing thread waits for the main thread, and the watchdog.
    static constexpr int handOffTimeoutMs = 4000;
    static constexpr unsigned watchdogSeconds = 5;
};
