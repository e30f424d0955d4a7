#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// One crash as the process's crash handler saw it: a fatal signal or an uncaught C++ exception,
// with the return addresses of the crashing thread at that moment.
struct CrashEvent {
    int signal = 0;          // the signal received; 0 for an uncaught exception
    QString exceptionType;   // the uncaught exception's type (demangled); empty for a signal
    QString exceptionReason; // its what(); empty for a signal
    std::vector<quintptr> returnAddresses;
    bool onMainThread = false; // the crash happened on the main thread

    bool isSignal() const { return signal != 0; }
    // The addresses symbolised by backtrace_symbols(), one text per frame, in order.
    QStringList callStackSymbols() const;
};
