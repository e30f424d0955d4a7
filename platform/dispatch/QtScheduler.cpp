/*
 * Arms a single-shot QTimer on the main thread, directly or by posting the arming step there; the
 * context is checked before arming and then serves as the timer's context. Without an application
 * the call is dropped.
 */
#include "QtScheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

void QtScheduler::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    auto start = [delay, guard, hasContext, fn = std::move(fn)]() mutable {
        if (hasContext && !guard)
            return;
        // Qt skips fn when the context dies before the timeout; without a context the application
        // object is used.
        QTimer::singleShot(delay, hasContext ? guard.data() : QCoreApplication::instance(), std::move(fn));
    };
    if (QThread::currentThread() == app->thread())
        start();
    else
        QMetaObject::invokeMethod(app, std::move(start), Qt::QueuedConnection);
}
