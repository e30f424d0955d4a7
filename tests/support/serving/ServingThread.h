#pragma once

#include <QMetaObject>
#include <QString>

#include <utility>

class QObject;
class QThread;

// A thread of its own for a test peer's server object: the object is moved onto it, called there,
// and deleted there before the thread ends.
class ServingThread {
public:
    ServingThread() = default;
    ~ServingThread();

    ServingThread(const ServingThread&) = delete;
    ServingThread& operator=(const ServingThread&) = delete;

    // Takes the object, moves it onto a new thread of that name and starts the thread.
    void start(QObject* object, const QString& name);
    // Runs fn on the thread and waits for it to return.
    template <typename Function>
    void run(Function fn) const
    {
        QMetaObject::invokeMethod(object_, std::move(fn), Qt::BlockingQueuedConnection);
    }
    // Deletes the object on its thread and ends the thread; nothing where none was started.
    void stop();

private:
    QThread* thread_ = nullptr;
    QObject* object_ = nullptr;
};
