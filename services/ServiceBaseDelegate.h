#pragma once

#include "GuardedDelegate.h"
#include "ServiceError.h"

class ServiceBase;

// The owner of a web-API request. A service may be deleted from inside either call.
class ServiceBaseDelegate : public GuardedDelegate {
public:
    // The answer has arrived and the service has read it.
    virtual void serviceFinished(ServiceBase* service) = 0;
    // The request failed: no connection, time-out, or an answer the service cannot read.
    virtual void serviceFailed(ServiceBase* service, const ServiceError& error) {}
};
