/*
 * Shares one mutex-guarded State between copies; every accessor locks it.
 */
#include "FakeCallCenter.h"

FakeCallCenter::FakeCallCenter()
    : state_(std::make_shared<State>())
{
}

QList<Call> FakeCallCenter::currentCalls() const
{
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

void FakeCallCenter::setCallEventHandler(Handler handler)
{
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
}

void FakeCallCenter::setCurrentCalls(QList<Call> calls)
{
    std::lock_guard lock(state_->mutex);
    state_->calls = std::move(calls);
}

bool FakeCallCenter::hasHandler() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<bool>(state_->handler);
}

void FakeCallCenter::report(const Call& call)
{
    Handler handler;
    {
        std::lock_guard lock(state_->mutex);
        // The handler is copied under the lock and called after release, so a handler that calls
        // back into this object does not deadlock on the non-recursive mutex.
        handler = state_->handler;
    }
    if (handler)
        handler(call);
}
