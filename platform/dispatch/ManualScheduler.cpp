/*
 * Keeps pending calls under a mutex with a fake clock: schedule() stamps each with a due time and
 * a sequence number, and advance() repeatedly takes the earliest entry and runs it with the lock
 * released.
 */
#include "ManualScheduler.h"

#include <algorithm>

void ManualScheduler::schedule(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    std::lock_guard lock(mutex_);
    // hasContext is kept apart because a null QPointer cannot tell "no context given" from
    // "context destroyed".
    entries_.push_back({now_ + std::max(delay, std::chrono::milliseconds(0)), sequence_++, context,
                        context != nullptr, std::move(fn)});
}

void ManualScheduler::advance(std::chrono::milliseconds span)
{
    std::unique_lock lock(mutex_);
    const auto end = now_ + span;
    for (;;) {
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == entries_.end() || next->due > end)
            break;
        Entry entry = std::move(*next);
        entries_.erase(next);
        now_ = std::max(now_, entry.due);
        // Unlocked so fn may call schedule(): from 0, advance(100ms) runs an entry due at 50 that
        // schedules 30 ms more, then the new one at 80.
        lock.unlock();
        if (!entry.hasContext || entry.context)
            entry.fn();
        lock.lock();
    }
    now_ = end;
}

std::chrono::milliseconds ManualScheduler::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

std::size_t ManualScheduler::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}
