/*
 * Keeps one process-wide user-agent string behind a mutex; it reads as empty until it is set.
 */
#include "HttpDefaults.h"

#include <QMutex>

namespace {
QMutex mutex;
QString userAgent;
} // namespace

void HttpDefaults::setDefaultUserAgentString(const QString& value)
{
    QMutexLocker lock(&mutex);
    userAgent = value;
}

QString HttpDefaults::defaultUserAgentString()
{
    QMutexLocker lock(&mutex);
    return userAgent;
}
