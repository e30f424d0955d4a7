/*
 * Runs queued functions in FIFO order on one worker thread, started in the constructor and woken
 * through a condition variable whenever work is added or the queue stops.
 */
#include "SerialQueue.h"

#include <future>

#include <pthread.h>

SerialQueue::SerialQueue(QString name)
    : name_(std::move(name))
    , thread_([this] { run(); })
{
    pthread_setname_np(thread_.native_handle(), name_.left(15).toUtf8().constData());
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // Destroyed from a work item on its own thread, join would wait for itself, so the thread is
    // detached instead.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::async(std::function<void()> fn)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(fn));
    }
    wake_.notify_one();
}

void SerialQueue::sync(const std::function<void()>& fn)
{
    // Waiting on the queue from its own thread would never return, so fn runs inline.
    if (isCurrent()) {
        fn();
        return;
    }
    std::promise<void> done;
    async([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const
{
    return thread_.get_id() == std::this_thread::get_id();
}

void SerialQueue::drain()
{
    sync([] {});
}

void SerialQueue::run()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
            // The deque is empty here only when stopping, so queued work always runs before the
            // thread exits.
            if (work_.empty())
                return;
            fn = std::move(work_.front());
            work_.pop_front();
        }
        fn();
    }
}
