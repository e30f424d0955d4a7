#pragma once

#include <functional>

// What screens that send the user to the log-in screen tell it: whether it was pushed onto their
// stack (true) or presented in a navigation controller of its own (false), and what to do after
// a successful log-in. The log-in screen implements it.
class LoginHandoff {
public:
    virtual ~LoginHandoff() = default;
    virtual void setIsPushFromPreviousController(bool pushed) = 0;
    virtual void setSuccessHandler(std::function<void()> handler) = 0;
};
