#pragma once

#include <QObject>

// Reachability of the web-API host as the upload engine sees it: 0 until the first report, then
// 1 (not reachable), 2 (over the mobile network) or 4 (over Wi-Fi or a wired network). Reports
// arrive on the thread the monitor lives on (the main thread).
class NetworkStatusMonitor : public QObject {
    Q_OBJECT
public:
    enum Status : quint8 { Unknown = 0, NotReachable = 1, ReachableViaWWAN = 2, ReachableViaWiFi = 4 };

    using QObject::QObject;

    virtual quint8 status() const = 0;
    // Starts watching; the first report follows from the event loop.
    virtual void startMonitoring() = 0;

signals:
    void statusChanged(quint8 status);
};
