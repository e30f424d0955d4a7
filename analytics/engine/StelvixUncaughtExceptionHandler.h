#pragma once

#include <CrashEvent.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace stelvix {

// A crash as the component records it: a name, a reason and the crashing thread's call stack.
struct StelvixException {
    QString name;
    QString reason;
    QVariantMap userInfo;
    QStringList callStackSymbols;
    CrashEvent event;
};

// Handles one crash on the main thread: gives queued work a last turn, removes the handlers,
// lets the "TallyCrashCatch" observers record it and waits for the log cache to be written.
// The process then ends the ordinary way for that crash.
class StelvixUncaughtExceptionHandler {
public:
    static constexpr const char* signalExceptionName = "signalRaisedException";

    // The crash as an exception: a signal becomes "signalRaisedException" with the reason
    // "Application received signal <name>"; an uncaught exception keeps its type and message.
    static StelvixException exceptionFrom(const CrashEvent& event);
    // The exception's return addresses, symbolised, one text per frame.
    static QStringList backtrace(const StelvixException& exception);
    // Signal number → name of the signals a crash may come with.
    static QMap<int, QString> signalNames();
    // "Application received signal <name>": the reason of a crash by a signal.
    static QString signalReason(int signal);

    void validateAndSaveCriticalApplicationData(const StelvixException& exception);
    void handleException(const StelvixException& exception);
};

} // namespace stelvix
