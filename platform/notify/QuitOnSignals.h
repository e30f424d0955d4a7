#pragma once

#include <functional>

// Turns SIGTERM, SIGINT and SIGHUP into an orderly quit on the main thread, so that a process
// stopped with a signal goes through the application's normal quit (resign-active, terminate,
// the analytics cache written). The signal handler only writes a byte to a socket pair (it never
// waits, so a burst of signals cannot stall the thread it interrupts); the main thread's event
// loop does the rest.
class QuitOnSignals {
public:
    // Once, on the main thread, after the application object exists. onSignal defaults to
    // QCoreApplication::quit().
    static void install(std::function<void()> onSignal = {});
};
