/*
 * Finds which network interface carries the default route by reading the kernel's routing tables
 * under a root directory, then judges its kind from sysfs. read() calls defaultInterface(), which
 * tries the IPv4 table and turns to the IPv6 table only when IPv4 gives nothing.
 * statusOfInterface() then looks in the interface's sysfs directory. A file that cannot be opened
 * reads as empty, so a missing table means no default route and NotReachable. The root parameter
 * lets tests point at a prepared directory tree.
 */
#include "DefaultRouteStatus.h"

#include "NetworkStatusMonitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

constexpr unsigned routeUp = 0x1; // RTF_UP

// A file that cannot be opened gives an empty list, so callers see no routes rather than an error.
QList<QByteArray> lines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

// simplified() turns runs of tabs and spaces into single spaces and trims the ends, so each column
// keeps the same index on every line.
QList<QByteArray> fields(const QByteArray& line)
{
    return line.simplified().split(' ');
}

QString ipv4DefaultInterface(const QString& root)
{
    QString best;
    qulonglong bestMetric = std::numeric_limits<qulonglong>::max();
    const QList<QByteArray> table = lines(root + QStringLiteral("/proc/net/route"));
    // Starts at 1 to skip the table's header row.
    for (qsizetype i = 1; i < table.size(); ++i) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        const QList<QByteArray> f = fields(table[i]);
        // Only default routes pass: destination and mask both all zeros; short or blank lines are
        // skipped.
        if (f.size() < 8 || f[1] != "00000000" || f[7] != "00000000")
            continue;
        // The flags are hex; a route that is not up is ignored.
        if (!(f[3].toUInt(nullptr, 16) & routeUp))
            continue;
        // Lowest metric wins, and ties keep the first route listed because the test is strict;
        // with eth0 at 100 and wlan0 at 600, eth0 is chosen.
        const qulonglong metric = f[6].toULongLong();
        if (metric < bestMetric) {
            bestMetric = metric;
            best = QString::fromLatin1(f[0]);
        }
    }
    return best;
}

QString ipv6DefaultInterface(const QString& root)
{
    QString best;
    qulonglong bestMetric = std::numeric_limits<qulonglong>::max();
    // This table has no header row, so every line is read.
    for (const QByteArray& line : lines(root + QStringLiteral("/proc/net/ipv6_route"))) {
        // dest dest_prefix src src_prefix next_hop metric refcnt use flags iface
        const QList<QByteArray> f = fields(line);
        // Default routes only: a destination of 32 zero digits with prefix length 00; routes on lo
        // are skipped.
        if (f.size() < 10 || f[0] != QByteArray(32, '0') || f[1] != "00" || f[9] == "lo")
            continue;
        if (!(f[8].toUInt(nullptr, 16) & routeUp))
            continue;
        // Unlike the IPv4 table, the metric here is hex.
        const qulonglong metric = f[5].toULongLong(nullptr, 16);
        if (metric < bestMetric) {
            bestMetric = metric;
            best = QString::fromLatin1(f[9]);
        }
    }
    return best;
}

} // namespace

QString DefaultRouteStatus::defaultInterface(const QString& root)
{
    const QString ipv4 = ipv4DefaultInterface(root);
    return ipv4.isEmpty() ? ipv6DefaultInterface(root) : ipv4;
}

quint8 DefaultRouteStatus::statusOfInterface(const QString& interface, const QString& root)
{
    const QDir device(root + QStringLiteral("/sys/class/net/") + interface);
    // Wireless markers are checked first, so a Wi-Fi device is never reported as WWAN.
    if (QFileInfo::exists(device.filePath(QStringLiteral("wireless")))
        || QFileInfo::exists(device.filePath(QStringLiteral("phy80211"))))
        return NetworkStatusMonitor::ReachableViaWiFi;
    QFile uevent(device.filePath(QStringLiteral("uevent")));
    // A uevent or type file that cannot be opened counts as not matching.
    const bool wwanDevice = uevent.open(QIODevice::ReadOnly) && uevent.readAll().contains("DEVTYPE=wwan");
    QFile type(device.filePath(QStringLiteral("type")));
    const bool pointToPoint = type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "512"; // ARPHRD_PPP
    // Name prefixes still classify the interface when sysfs says nothing.
    if (wwanDevice || pointToPoint || interface.startsWith(QLatin1String("wwan")) || interface.startsWith(QLatin1String("ppp")))
        return NetworkStatusMonitor::ReachableViaWWAN;
    // Every other kind, wired included, is reported as ReachableViaWiFi.
    return NetworkStatusMonitor::ReachableViaWiFi;
}

quint8 DefaultRouteStatus::read(const QString& root)
{
    const QString interface = defaultInterface(root);
    return interface.isEmpty() ? quint8(NetworkStatusMonitor::NotReachable) : statusOfInterface(interface, root);
}
