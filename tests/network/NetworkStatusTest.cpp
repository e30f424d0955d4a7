#include "DefaultRouteStatus.h"
#include "SystemNetworkStatus.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

const QByteArray routeHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A /proc and /sys of our own: a route table and the interfaces' sysfs entries.
class FakeKernel {
public:
    explicit FakeKernel(const QString& name)
        : root_(testing_support::freshFolder(name))
    {
        QDir(root_).mkpath("proc/net");
        QDir(root_).mkpath("sys/class/net");
    }

    void routes(const QByteArray& ipv4, const QByteArray& ipv6 = {})
    {
        write("proc/net/route", routeHeader + ipv4);
        write("proc/net/ipv6_route", ipv6);
    }
    void interface(const QString& name, const QStringList& entries = {}, const QByteArray& uevent = {},
                   const QByteArray& type = "1")
    {
        const QString device = "sys/class/net/" + name;
        QDir(root_).mkpath(device);
        for (const QString& entry : entries)
            QDir(root_).mkpath(device + "/" + entry);
        write(device + "/uevent", uevent);
        write(device + "/type", type + "\n");
    }
    QString root() const { return root_; }

private:
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(QDir(root_).filePath(path));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }

    QString root_;
};

QByteArray defaultRoute(const QByteArray& interface, int metric = 0, const QByteArray& flags = "0003")
{
    return interface + "\t00000000\t010200C0\t" + flags + "\t0\t0\t" + QByteArray::number(metric) + "\t00000000\t0\t0\t0\n";
}

QByteArray localRoute(const QByteArray& interface)
{
    return interface + "\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
}

TEST(DefaultRouteStatusTest, StatusFollowsTheDefaultRoutesInterface)
{
    const struct {
        const char* name;
        QByteArray ipv4;
        QByteArray ipv6;
        quint8 status;
    } cases[] = {
        {"noRoutes", "", "", 1},
        {"onlyLocalRoute", localRoute("eth0"), "", 1},
        {"routeDown", defaultRoute("eth0", 0, "0002"), "", 1},
        {"wired", localRoute("eth0") + defaultRoute("eth0"), "", 4},
        {"wireless", defaultRoute("wlan0"), "", 4},
        {"phy80211", defaultRoute("wlp2s0"), "", 4},
        {"wwanByDeviceType", defaultRoute("cdc0"), "", 2},
        {"pointToPoint", defaultRoute("modem0"), "", 2},
        {"wwanByName", defaultRoute("wwan0"), "", 2},
        {"lowestMetricWins", defaultRoute("wwan0", 600) + defaultRoute("wlan0", 100), "", 4},
        {"ipv6Only", "",
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fe800000000000000000000000000001 "
         "00000400 00000001 00000000 00000003 wwan0\n",
         2},
        {"ipv6LoopbackIgnored", "",
         "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
         "ffffffff 00000001 00000000 00200200 lo\n",
         1},
    };
    for (const auto& c : cases) {
        FakeKernel kernel(QStringLiteral("kernel-%1").arg(c.name));
        kernel.interface("eth0");
        kernel.interface("wlan0", {"wireless"});
        kernel.interface("wlp2s0", {"phy80211"});
        kernel.interface("cdc0", {}, "DEVTYPE=wwan\nINTERFACE=cdc0\n");
        kernel.interface("modem0", {}, {}, "512");
        kernel.interface("wwan0");
        kernel.routes(c.ipv4, c.ipv6);
        EXPECT_EQ(DefaultRouteStatus::read(kernel.root()), c.status) << c.name;
    }
}

TEST(SystemNetworkStatusTest, ReportsTheFirstStatusThenChangesOnly)
{
    FakeKernel kernel("kernel-monitor");
    kernel.interface("eth0");
    kernel.interface("wwan0");
    kernel.routes(defaultRoute("eth0"));
    SystemNetworkStatus monitor(nullptr, kernel.root());
    QList<int> reports;
    QObject::connect(&monitor, &NetworkStatusMonitor::statusChanged, [&](quint8 s) { reports.append(s); });
    EXPECT_EQ(monitor.status(), 0);
    monitor.startMonitoring();
    EXPECT_FALSE(monitor.usesNetworkManager());
    ASSERT_TRUE(testing_support::waitUntil([&] { return !reports.isEmpty(); }));
    EXPECT_EQ(reports, QList<int>{4});

    kernel.routes(defaultRoute("wwan0"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return reports.size() == 2; }, std::chrono::seconds(5)));
    EXPECT_EQ(reports, (QList<int>{4, 2}));
    EXPECT_EQ(monitor.status(), 2);

    testing_support::spinEventLoop(std::chrono::milliseconds(SystemNetworkStatus::pollIntervalMs + 300));
    EXPECT_EQ(reports.size(), 2) << "an unchanged status is not reported again";
}

} // namespace
