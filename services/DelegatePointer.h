#pragma once

#include <memory>

// A weak reference to a delegate derived from GuardedDelegate: get() answers null once the
// delegate has been destroyed. Used on the main thread only.
template <typename Delegate>
class DelegatePointer {
public:
    void reset(Delegate* delegate)
    {
        delegate_ = delegate;
        token_ = delegate ? delegate->lifetimeToken() : std::weak_ptr<const int>();
    }

    Delegate* get() const { return token_.expired() ? nullptr : delegate_; }

private:
    Delegate* delegate_ = nullptr;
    std::weak_ptr<const int> token_;
};
