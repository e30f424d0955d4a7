#pragma once

#include "CallCenter.h"

// A machine that cannot make calls.
class NullCallCenter : public CallCenter {
public:
    QList<Call> currentCalls() const override { return {}; }
    void setCallEventHandler(Handler) override {}
};
