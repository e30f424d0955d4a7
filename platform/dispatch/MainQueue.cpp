/*
 * Posts work onto the Qt application's main thread through its event loop, optionally guarded by a
 * QObject that must still exist when the work runs, and hands delayed work to the current
 * Scheduler. All of it needs a QCoreApplication: without one, posted work is dropped and
 * isCurrent() reports false.
 */
#include "MainQueue.h"

#include "Scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <cmath>

MainQueue& mainQueue()
{
    static MainQueue queue;
    return queue;
}

void MainQueue::async(std::function<void()> fn)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void MainQueue::async(QObject* context, std::function<void()> fn)
{
    QPointer<QObject> guard(context);
    async([guard, fn = std::move(fn)] {
        if (guard)
            fn();
    });
}

void MainQueue::after(double seconds, QObject* context, std::function<void()> fn)
{
    // Negative delays become zero and seconds round to whole milliseconds: 0.0015 s gives 1.5,
    // rounded to 2 ms.
    const auto delay = std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000.0));
    Scheduler::current().schedule(delay, context, std::move(fn));
}

void MainQueue::asyncIfNeeded(std::function<void()> fn)
{
    if (isCurrent())
        fn();
    else
        async(std::move(fn));
}

bool MainQueue::isCurrent() const
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
