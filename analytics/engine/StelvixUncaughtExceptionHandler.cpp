#include "StelvixUncaughtExceptionHandler.h"

#include <CrashHandler.h>
#include <NotificationCenter.h>

#include <csignal>

namespace stelvix {

StelvixException StelvixUncaughtExceptionHandler::exceptionFrom(const CrashEvent& event)
{
    StelvixException exception;
    exception.event = event;
    exception.callStackSymbols = event.callStackSymbols();
    if (event.isSignal()) {
        exception.name = QLatin1String(signalExceptionName);
        exception.reason = signalReason(event.signal);
    } else {
        exception.name = event.exceptionType;
        exception.reason = event.exceptionReason;
    }
    return exception;
}

QStringList StelvixUncaughtExceptionHandler::backtrace(const StelvixException& exception)
{
    return exception.event.callStackSymbols();
}

QMap<int, QString> StelvixUncaughtExceptionHandler::signalNames()
{
    return {
        {SIGABRT, QStringLiteral("SIGABRT")}, {SIGBUS, QStringLiteral("SIGBUS")},   {SIGFPE, QStringLiteral("SIGFPE")},
        {SIGILL, QStringLiteral("SIGILL")},   {SIGSEGV, QStringLiteral("SIGSEGV")}, {SIGTRAP, QStringLiteral("SIGTRAP")},
    };
}

QString StelvixUncaughtExceptionHandler::signalReason(int signal)
{
    return QStringLiteral("Application received signal %1").arg(signalNames().value(signal));
}

void StelvixUncaughtExceptionHandler::validateAndSaveCriticalApplicationData(const StelvixException& exception)
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("TallyCrashCatch"), &exception);
}

void StelvixUncaughtExceptionHandler::handleException(const StelvixException& exception)
{
    // Work queued on the main thread had its turn: a crash of another thread reaches this thread
    // through its event loop. A crash of the main thread itself cannot run the loop again.
    CrashHandler::uninstall();
    validateAndSaveCriticalApplicationData(exception);
    // The observers wait (bounded) until the log cache has been written; then the crash goes on.
}

} // namespace stelvix
