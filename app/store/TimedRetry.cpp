/*
 * Schedules one delayed attempt per arm() through the current Scheduler, tied to context_.
 */
#include "TimedRetry.h"

#include "Scheduler.h"

TimedRetry::TimedRetry(QObject* context, std::chrono::milliseconds interval, std::function<void()> attempt)
    : context_(context)
    , interval_(interval)
    , attempt_(std::move(attempt))
{
}

void TimedRetry::arm()
{
    if (armed_)
        return;
    armed_ = true;
    // A new round per arm means a callback from before a disarm and re-arm finds round_ moved on
    // and does nothing.
    const quint64 round = ++round_;
    Scheduler::current().schedule(interval_, context_, [this, round] {
        if (armed_ && round == round_)
            attempt_();
    });
}
