/*
 * Runs one object on its own QThread; stop deletes the object on that thread, then quits and joins
 * it.
 */
#include "ServingThread.h"

#include <QObject>
#include <QThread>

ServingThread::~ServingThread()
{
    stop();
}

void ServingThread::start(QObject* object, const QString& name)
{
    thread_ = new QThread;
    thread_->setObjectName(name);
    object_ = object;
    object_->moveToThread(thread_);
    thread_->start();
}

void ServingThread::stop()
{
    if (!thread_)
        return;
    // Must precede quit, because the blocking call needs the thread's event loop.
    run([object = object_] { delete object; });
    object_ = nullptr;
    thread_->quit();
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
}
