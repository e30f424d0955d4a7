#pragma once

#include <memory>

// Base of the delegate interfaces. Each delegate carries a lifetime token, so that the object it
// is registered with (which never owns it) can tell when it has gone away; see DelegatePointer.
class GuardedDelegate {
public:
    GuardedDelegate() = default;
    // A copy is a different delegate with a lifetime of its own.
    GuardedDelegate(const GuardedDelegate&) {}
    GuardedDelegate& operator=(const GuardedDelegate&) { return *this; }
    virtual ~GuardedDelegate() = default;

    std::weak_ptr<const int> lifetimeToken() const { return token_; }

private:
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};
