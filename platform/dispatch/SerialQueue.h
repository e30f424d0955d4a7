#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A named queue that runs its work one item at a time, in order, on a thread of its own.
// The destructor finishes the queued work and joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString name);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> fn);
    // Runs fn on the queue and waits for it; runs it at once when already on this queue.
    void sync(const std::function<void()>& fn);
    bool isCurrent() const;
    // Waits until everything queued so far has run.
    void drain();
    QString name() const { return name_; }

private:
    void run();

    QString name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};
