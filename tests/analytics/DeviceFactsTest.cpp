#include "SVANProtocolData.h"
#include "SVANUtil.h"

#include <TestHelpers.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <net/if_arp.h>

using namespace stelvix;
using Interface = SVANProtocolData::NetworkInterface;

TEST(DeviceFacts, AccessTypeFromInterfaces)
{
    const Interface wifi{"wlan0", ARPHRD_ETHER, "wlan"};
    const Interface wired{"enp3s0", ARPHRD_ETHER, ""};
    const Interface modem{"wwan0", ARPHRD_ETHER, "wwan"};
    const Interface rawModem{"wwp0s20u4", 0xFFFE, "wwan"};
    const Interface dialUp{"ppp0", ARPHRD_PPP, ""};
    const struct {
        QList<Interface> interfaces;
        const char* access;
    } cases[] = {
        {{wifi, modem}, "WiFi"},
        {{modem, wired}, "WiFi"},
        {{wired}, "WiFi"},
        {{modem}, "CellNetwork"},
        {{rawModem}, "CellNetwork"},
        {{dialUp}, "CellNetwork"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SVANProtocolData::accessFromInterfaces(c.interfaces), QString::fromLatin1(c.access));
    EXPECT_TRUE(QStringList({"WiFi", "CellNetwork", ""}).contains(SVANProtocolData::accessString()));
}

TEST(DeviceFacts, ResolutionIsHeightFirstInPixels)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize pixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    EXPECT_EQ(SVANProtocolData::resolutionString(), QStringLiteral("%1 x %2").arg(pixels.height()).arg(pixels.width()));
    EXPECT_EQ(SVANUtil::resolutionHeight(), pixels.height());
    EXPECT_EQ(SVANUtil::resolutionWidth(), pixels.width());
    EXPECT_EQ(SVANProtocolData::orientationString(), pixels.height() > pixels.width() ? QStringLiteral("0") : QStringLiteral("1"));
}

// Run by the test below in a child process on the X server: prints the resolution reported.
TEST(DeviceFactsChild, PrintResolution)
{
    if (!qEnvironmentVariableIsSet("VANTELOR_PRINT_RESOLUTION"))
        GTEST_SKIP() << "only in the child process";
    std::printf("resolution=%s\n", qPrintable(SVANProtocolData::resolutionString()));
}

TEST(DeviceFacts, ResolutionIsTheXScreensRealSizeUnderEveryScale)
{
    const QString display = qEnvironmentVariable("VANTELOR_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (scripts/test-services.sh)";
    // The test X server is 640 pixels wide and 1136 high.
    for (const char* scale : {"1", "1.25", "1.5", "1.75", "2", "3"}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display);
        environment.insert("QT_SCALE_FACTOR", scale);
        environment.insert("VANTELOR_PRINT_RESOLUTION", "1");
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DeviceFactsChild.PrintResolution")});
        ASSERT_TRUE(child.waitForFinished(30000)) << scale;
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_TRUE(output.contains(QStringLiteral("resolution=1136 x 640\n"))) << "scale " << scale << ": " << output.toStdString();
    }
}

TEST(DeviceFacts, ResolutionFromAnotherThreadAsksTheMainThread)
{
    std::atomic<bool> done = false;
    QString fromWorker;
    std::thread worker([&] {
        fromWorker = SVANProtocolData::resolutionString();
        done = true;
    });
    EXPECT_TRUE(testing_support::waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(fromWorker, SVANProtocolData::resolutionString());
}

TEST(DeviceFacts, FixedFormats)
{
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d{2}-\\d{2}$").match(SVANProtocolData::dateString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{2}:\\d{2}:\\d{2}$").match(SVANProtocolData::timeString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d{2}:\\d{2}:\\d{2}\\.\\d{3}$").match(SVANProtocolData::timeMSString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^-?\\d+$").match(SVANProtocolData::timezoneString()).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(SVANProtocolData::UUIDMD5String()).hasMatch());
    EXPECT_NE(SVANProtocolData::UUIDString(), SVANProtocolData::UUIDString());
    EXPECT_EQ(SVANProtocolData::osString(), QStringLiteral("Linux"));
    EXPECT_FALSE(SVANProtocolData::osVersionString().isEmpty());
    EXPECT_FALSE(SVANProtocolData::deviceModelString().isEmpty());
    EXPECT_EQ(SVANProtocolData::latString(), QStringLiteral(""));
    EXPECT_EQ(SVANProtocolData::cpuString(), QStringLiteral(""));
    EXPECT_EQ(SVANProtocolData::carrierString(), QStringLiteral(""));
    EXPECT_FALSE(SVANProtocolData::isPad());
    EXPECT_FALSE(SVANProtocolData::appPackageNameString().isEmpty());
    EXPECT_EQ(SVANProtocolData::md5Value(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}

TEST(DeviceFacts, IdentifiersAreRandomButStable)
{
    const QString vendor = SVANProtocolData::deviceIDVendorString();
    const QString open = SVANProtocolData::openUDIDString();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(vendor).hasMatch());
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{40}$").match(open).hasMatch());
    EXPECT_EQ(SVANProtocolData::deviceIDVendorString(), vendor);
    EXPECT_EQ(SVANProtocolData::openUDIDString(), open);
    EXPECT_EQ(SVANUtil::idfv(), vendor);
}
