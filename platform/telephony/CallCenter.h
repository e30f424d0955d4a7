#pragma once

#include "Call.h"

#include <QList>

#include <functional>
#include <memory>

// The telephone's calls: those in progress, and a handler told of every change of a call.
class CallCenter {
public:
    using Handler = std::function<void(const Call&)>;

    virtual ~CallCenter() = default;
    virtual QList<Call> currentCalls() const = 0;
    // The handler may be called on another thread than the one that set it.
    virtual void setCallEventHandler(Handler handler) = 0;

    // ModemManager's voice calls when its service runs on the system bus, else a call centre
    // without calls.
    static std::unique_ptr<CallCenter> createDefault();
    // Replaces what createDefault() makes (tests); an empty function restores it.
    static void setDefaultFactory(std::function<std::unique_ptr<CallCenter>()> factory);
};
