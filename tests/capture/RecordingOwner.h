/*
 * Keeps every RecordProcess call a recorder makes, with its code, parameter, sender and whether it
 * ran on the application's main thread, and replies with what the replaceable answer function
 * gives for that code. All access to the list goes through one mutex, so recorder threads can
 * report while a test reads copies through events(), codes() or count().
 */
#pragma once

#include "RecordProcessDelegate.h"

#include <QList>
#include <QString>
#include <QThread>

#include <functional>
#include <mutex>

// An owner that writes down every event (code, parameter, whether it came on the main thread)
// and answers from a rule.
class RecordingOwner : public RecordProcessDelegate {
public:
    struct Event {
        int code;
        QString parameter;
        bool onMainThread;
        RecordBase* sender;
    };

    // Runs with mutex_ held, so it must not call events(), codes() or count() on this owner, which
    // would lock the same non-recursive std::mutex again.
    std::function<bool(int code)> answer = [](int) { return false; };

    bool RecordProcess(RecordBase* sender, int code, const QString& parameter) override
    {
        std::lock_guard lock(mutex_);
        events_.append({code, parameter, QThread::currentThread() == qApp_thread(), sender});
        return answer(code);
    }

    QList<Event> events() const
    {
        std::lock_guard lock(mutex_);
        // A copy, so callers iterate without holding the lock.
        return events_;
    }

    QList<int> codes() const
    {
        QList<int> result;
        for (const Event& e : events())
            result << e.code;
        return result;
    }

    int count(int code) const { return static_cast<int>(codes().count(code)); }

private:
    static QThread* qApp_thread();
    mutable std::mutex mutex_;
    QList<Event> events_;
};
