/*
 * Collects every message above debug and info level into one list guarded by a mutex, because Qt
 * may call the handler from any thread; construction clears the list and installs the handler, and
 * destruction puts back the handler it replaced.
 */
#include "LoggedWarnings.h"

#include <QtGlobal>

#include <mutex>

namespace testing_support {

namespace {

std::mutex linesMutex;
QStringList loggedLines;
QtMessageHandler previousHandler = nullptr;

void keep(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard lock(linesMutex);
    loggedLines << message;
}

} // namespace

LoggedWarnings::LoggedWarnings()
{
    {
        std::lock_guard lock(linesMutex);
        loggedLines.clear();
    }
    previousHandler = qInstallMessageHandler(&keep);
}

LoggedWarnings::~LoggedWarnings()
{
    qInstallMessageHandler(previousHandler);
}

QStringList LoggedWarnings::lines() const
{
    std::lock_guard lock(linesMutex);
    return loggedLines;
}

} // namespace testing_support
