/*
 * Works out the machine's reachability in one of two ways. With the real root and the
 * NetworkManager backend, it takes QNetworkInformation and reacts to its change signals; otherwise
 * it polls DefaultRouteStatus under root_ on a timer. startMonitoring picks the source once and
 * queues a first refresh. Each refresh compares a fresh reading with status_ and emits
 * statusChanged only on a real change, never for Unknown.
 */
#include "SystemNetworkStatus.h"

#include "DefaultRouteStatus.h"

#include <QNetworkInformation>

namespace {

// The web-API host is reachable only over a connection that leads beyond the local network.
quint8 statusFrom(const QNetworkInformation& information)
{
    switch (information.reachability()) {
    case QNetworkInformation::Reachability::Unknown:
        return NetworkStatusMonitor::Unknown;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return NetworkStatusMonitor::NotReachable;
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        break;
    }
    // Site and Online both fall through to here; any medium other than Cellular, an unknown one
    // included, counts as Wi-Fi.
    return information.transportMedium() == QNetworkInformation::TransportMedium::Cellular
               ? quint8(NetworkStatusMonitor::ReachableViaWWAN)
               : quint8(NetworkStatusMonitor::ReachableViaWiFi);
}

} // namespace

SystemNetworkStatus::SystemNetworkStatus(QObject* parent, QString root)
    : NetworkStatusMonitor(parent)
    , root_(std::move(root))
{
    poll_.setInterval(pollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, &SystemNetworkStatus::refresh);
}

void SystemNetworkStatus::startMonitoring()
{
    // NetworkManager is tried only for the real root, so a test root always polls its own copy of
    // /proc and /sys; an already loaded backend is reused rather than loading another.
    usesNetworkManager_ = root_ == QLatin1String("/")
                          && (QNetworkInformation::instance()
                              || QNetworkInformation::loadBackendByName(QStringLiteral("networkmanager")));
    if (usesNetworkManager_) {
        QNetworkInformation* information = QNetworkInformation::instance();
        connect(information, &QNetworkInformation::reachabilityChanged, this, &SystemNetworkStatus::refresh);
        connect(information, &QNetworkInformation::transportMediumChanged, this, &SystemNetworkStatus::refresh);
    } else {
        poll_.start();
    }
    // Queued, so the first report comes from the event loop and the caller can connect to
    // statusChanged first.
    QMetaObject::invokeMethod(this, &SystemNetworkStatus::refresh, Qt::QueuedConnection);
}

quint8 SystemNetworkStatus::currentStatus() const
{
    if (usesNetworkManager_)
        return statusFrom(*QNetworkInformation::instance());
    return DefaultRouteStatus::read(root_);
}

void SystemNetworkStatus::refresh()
{
    const quint8 status = currentStatus();
    // An Unknown reading keeps the last known status instead of reporting a fall back to 0.
    if (status == Unknown || status == status_)
        return;
    status_ = status;
    emit statusChanged(status);
}
