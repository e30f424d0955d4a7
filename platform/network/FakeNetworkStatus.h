#pragma once

#include "NetworkStatusMonitor.h"

// A network status that tests set by hand. Every report() is delivered, changed or not.
class FakeNetworkStatus : public NetworkStatusMonitor {
    Q_OBJECT
public:
    using NetworkStatusMonitor::NetworkStatusMonitor;

    quint8 status() const override { return status_; }
    void startMonitoring() override { started_ = true; }
    bool started() const { return started_; }

    void report(quint8 status)
    {
        status_ = status;
        emit statusChanged(status);
    }

private:
    quint8 status_ = Unknown;
    bool started_ = false;
};
