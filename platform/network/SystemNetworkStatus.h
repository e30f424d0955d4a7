#pragma once

#include "NetworkStatusMonitor.h"

#include <QString>
#include <QTimer>

// The machine's network status: from NetworkManager through QNetworkInformation when it runs,
// otherwise from the default route in /proc and /sys, read every two seconds. Only changes are
// reported.
class SystemNetworkStatus : public NetworkStatusMonitor {
    Q_OBJECT
public:
    // root: where /proc and /sys are found (tests give a folder of their own).
    explicit SystemNetworkStatus(QObject* parent = nullptr, QString root = QStringLiteral("/"));

    quint8 status() const override { return status_; }
    void startMonitoring() override;
    bool usesNetworkManager() const { return usesNetworkManager_; }

    static constexpr int pollIntervalMs = 2000;

private:
    quint8 currentStatus() const;
    void refresh();

    QString root_;
    QTimer poll_;
    bool usesNetworkManager_ = false;
    quint8 status_ = Unknown;
};
