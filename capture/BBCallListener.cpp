/*
 * Keeps the latest telephone call and republishes it as a notification. The call centre is made
 * lazily by callCenter(). Its event handler reaches the listener only through a weak pointer to
 * self_. setCurrentCall() stores the call under a mutex and then posts it.
 * applicationDidBecomeActive() creates the centre if needed and republishes the first call in
 * progress, if any.
 */
#include "BBCallListener.h"

#include "ApplicationLifecycle.h"
#include "NotificationCenter.h"

// A null factory falls back to CallCenter::createDefault(). The observer lambda captures this, so
// the destructor has to remove it.
BBCallListener::BBCallListener(std::function<std::unique_ptr<CallCenter>()> factory)
    : factory_(factory ? std::move(factory) : [] { return CallCenter::createDefault(); })
    , self_(std::make_shared<BBCallListener*>(this))
{
    NotificationCenter::defaultCenter().addObserver(&observer_, ApplicationLifecycle::didBecomeActive,
                                                    [this](const Notification&) { applicationDidBecomeActive(); });
}

BBCallListener::~BBCallListener()
{
    // Unregisters first, so no activation arrives during destruction. Clearing the handler
    // detaches the call centre from this listener.
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    if (callCenter_)
        callCenter_->setCallEventHandler(nullptr);
}

BBCallListener& BBCallListener::sharedListener()
{
    // Built on first use, and the construction is thread-safe as a function-local static.
    static BBCallListener listener;
    return listener;
}

void BBCallListener::applicationDidBecomeActive()
{
    const QList<Call> calls = callCenter()->currentCalls();
    // With no current calls, nothing is posted and the stored call stays as it was.
    if (!calls.isEmpty())
        setCurrentCall(calls.constFirst());
}

CallCenter* BBCallListener::callCenter()
{
    if (!callCenter_) {
        callCenter_ = factory_();
        // The handler holds only a weak pointer, so it stops reaching this listener once self_ has
        // been destroyed.
        std::weak_ptr<BBCallListener*> weak = self_;
        callCenter_->setCallEventHandler([weak](const Call& call) {
            if (auto listener = weak.lock())
                (*listener)->setCurrentCall(call);
        });
    }
    return callCenter_.get();
}

void BBCallListener::setCurrentCall(const Call& call)
{
    auto stored = std::make_shared<const Call>(call);
    {
        std::lock_guard lock(mutex_);
        currentCall_ = stored;
    }
    // Posted after the lock is released, so an observer can call currentCall() without deadlocking
    // on the non-recursive mutex. stored keeps the Call alive until the post returns, even if
    // another setCurrentCall() replaces currentCall_ in the meantime.
    NotificationCenter::defaultCenter().postNotification(callStateChangedNotification, stored.get());
}

std::optional<Call> BBCallListener::currentCall() const
{
    std::lock_guard lock(mutex_);
    if (!currentCall_)
        return std::nullopt;
    // Copies the Call while holding the lock.
    return *currentCall_;
}
