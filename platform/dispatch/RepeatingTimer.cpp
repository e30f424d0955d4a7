#include "RepeatingTimer.h"

#include "MainQueue.h"

RepeatingTimer::RepeatingTimer(double intervalSeconds, std::function<void()> fn)
    : interval_(intervalSeconds)
    , fn_(std::move(fn))
{
}

RepeatingTimer::~RepeatingTimer() = default;

void RepeatingTimer::start()
{
    // A fresh context object per start, so ticks armed before a stop never fire.
    generation_ = std::make_unique<QObject>();
    arm();
}

void RepeatingTimer::stop()
{
    generation_.reset();
}

bool RepeatingTimer::isActive() const
{
    return generation_ != nullptr;
}

void RepeatingTimer::arm()
{
    QObject* context = generation_.get();
    mainQueue().after(interval_, context, [this, context] {
        if (generation_.get() != context)
            return;
        arm();
        fn_();
    });
}
