#include "SVANProtocolData.h"
#include "SVANUtil.h"
#include "TallyApp.h"
#include "TallyThrift.h"
#include "ThriftCodec.h"

#include <TestHelpers.h>
#include <UserDefaults.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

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

// Run by the tests below in a child process on an X server: prints the resolution reported, with
// a window shown on the screen named by VANTELOR_WINDOW_SCREEN when it is set.
TEST(DeviceFactsChild, PrintResolution)
{
    if (!qEnvironmentVariableIsSet("VANTELOR_PRINT_RESOLUTION"))
        GTEST_SKIP() << "only in the child process";
    QWindow window;
    if (const QString name = qEnvironmentVariable("VANTELOR_WINDOW_SCREEN"); !name.isEmpty()) {
        QScreen* screen = nullptr;
        for (QScreen* candidate : QGuiApplication::screens())
            if (candidate->name() == name)
                screen = candidate;
        ASSERT_NE(screen, nullptr) << "no screen " << name.toStdString();
        window.setScreen(screen);
        window.setGeometry(QRect(screen->geometry().center() - QPoint(50, 50), QSize(100, 100)));
        window.show();
        ASSERT_TRUE(testing_support::waitUntil([&] { return window.isExposed(); }));
        std::printf("window-screen=%s\n", qPrintable(window.screen()->name()));
    }
    std::printf("resolution=%s\n", qPrintable(SVANProtocolData::resolutionString()));
}

// Run by the test below in a child process on an X server: the log builder is made before any
// window shows, as at start-up; the entries it builds with the window on the screen named by
// VANTELOR_WINDOW_SCREEN, and then on VANTELOR_SECOND_SCREEN, carry those screens' sizes.
TEST(DeviceFactsChild, PrintEntryResolutions)
{
    if (!qEnvironmentVariableIsSet("VANTELOR_PRINT_ENTRY_RESOLUTIONS"))
        GTEST_SKIP() << "only in the child process";
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath("defaults.ini"));
    TallyApp app;
    app.setAppid(QStringLiteral("appkey"));
    TallyThrift::Environment environment;
    environment.defaults = &defaults;
    environment.app = &app;
    environment.identifier = [](const QString&) { return QStringLiteral("id"); };
    TallyThrift builder(environment);

    const auto screenNamed = [](const QString& name) -> QScreen* {
        for (QScreen* candidate : QGuiApplication::screens())
            if (candidate->name() == name)
                return candidate;
        return nullptr;
    };
    QWindow window;
    for (const char* variable : {"VANTELOR_WINDOW_SCREEN", "VANTELOR_SECOND_SCREEN"}) {
        QScreen* screen = screenNamed(qEnvironmentVariable(variable));
        ASSERT_NE(screen, nullptr) << "no screen " << qPrintable(qEnvironmentVariable(variable));
        window.setScreen(screen);
        window.setGeometry(QRect(screen->geometry().center() - QPoint(50, 50), QSize(100, 100)));
        window.show();
        ASSERT_TRUE(testing_support::waitUntil([&] { return window.isExposed() && window.screen() == screen; }));
        const SVTUALogEntry entry = ThriftCodec::decode<SVTUALogEntry>(builder.toData().value_or(QByteArray())).value_or(SVTUALogEntry{});
        std::printf("%s entry=%d x %d\n", qPrintable(screen->name()), int(entry.device_info.resolution.height),
                    int(entry.device_info.resolution.width));
    }
}

// What a child process on the X server reports, under the given scale and with a window on the
// given screen (none when empty).
QString reportedResolution(const QString& display, const char* scale, const QString& windowScreen = {})
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display);
    environment.insert("QT_SCALE_FACTOR", scale);
    environment.insert("VANTELOR_PRINT_RESOLUTION", "1");
    if (!windowScreen.isEmpty())
        environment.insert("VANTELOR_WINDOW_SCREEN", windowScreen);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DeviceFactsChild.PrintResolution")});
    if (!child.waitForFinished(30000))
        return QStringLiteral("(no answer)");
    return QString::fromUtf8(child.readAllStandardOutput());
}

TEST(DeviceFacts, ResolutionIsTheXScreensRealSizeUnderEveryScale)
{
    const QString display = qEnvironmentVariable("VANTELOR_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (scripts/test-services.sh)";
    // The test X server is 640 pixels wide and 1136 high.
    for (const char* scale : {"1", "1.25", "1.5", "1.75", "2", "3"}) {
        const QString output = reportedResolution(display, scale);
        EXPECT_TRUE(output.contains(QStringLiteral("resolution=1136 x 640\n"))) << "scale " << scale << ": " << output.toStdString();
    }
}

// An X server of its own whose one 1280x1136 screen RandR splits into two monitors, "left" and
// "right", side by side.
class SplitXServer {
public:
    ~SplitXServer()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(5000))
            server_.kill();
        server_.waitForFinished(5000);
    }

    // Empty when the server did not start.
    QString start()
    {
        // Kept from resetting when its last client leaves: a reset forgets the monitors.
        server_.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x1136x24", "-nolisten", "tcp", "-noreset"});
        if (!server_.waitForStarted(10000))
            return {};
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(10000))
            number += server_.readAllStandardOutput();
        display_ = number.contains('\n') ? QStringLiteral(":") + QString::fromLatin1(number.trimmed()) : QString();
        return display_;
    }

    // The left monitor takes the server's one output; the right one is a monitor of none. Monitors
    // set before are removed first (a name can be set only once).
    bool split(int leftWidth)
    {
        xrandr({"--delmonitor", "left"});
        xrandr({"--delmonitor", "right"});
        return xrandr({"--setmonitor", "left", monitorGeometry(QRect(0, 0, leftWidth, 1136)), "screen"})
            && xrandr({"--setmonitor", "right", monitorGeometry(QRect(leftWidth, 0, 1280 - leftWidth, 1136)), "none"});
    }

private:
    // "width/millimetres x height/millimetres + x + y", as xrandr takes it.
    static QString monitorGeometry(const QRect& pixels)
    {
        return QStringLiteral("%1/%2x%3/%4+%5+%6")
            .arg(pixels.width())
            .arg(pixels.width() / 4)
            .arg(pixels.height())
            .arg(pixels.height() / 4)
            .arg(pixels.x())
            .arg(pixels.y());
    }

    bool xrandr(const QStringList& arguments) const
    {
        QProcess tool;
        tool.start(QStringLiteral("xrandr"), QStringList{"-display", display_} + arguments);
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QProcess server_;
    QString display_;
};

TEST(DeviceFacts, ResolutionIsTheRealSizeOfTheWindowsMonitorWhenTheScreenIsSplit)
{
    SplitXServer server;
    const QString display = server.start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    // Two monitors of 640 pixels, then of 700 and 580: none of the widths survives a scale of 1.5
    // as a whole number of logical pixels.
    for (const int leftWidth : {640, 700}) {
        ASSERT_TRUE(server.split(leftWidth)) << "xrandr --setmonitor failed";
        const struct {
            QString screen;
            int width;
        } monitors[] = {{"left", leftWidth}, {"right", 1280 - leftWidth}};
        for (const char* scale : {"1", "1.5", "1.75", "3"}) {
            for (const auto& monitor : monitors) {
                const QString output = reportedResolution(display, scale, monitor.screen);
                const QString expected = QStringLiteral("window-screen=%1\nresolution=1136 x %2\n").arg(monitor.screen).arg(monitor.width);
                EXPECT_TRUE(output.contains(expected)) << "split at " << leftWidth << ", scale " << scale << ", window on "
                                                       << monitor.screen.toStdString() << ": " << output.toStdString();
            }
        }
    }
}

// Two monitors of 800 and 480 pixels: the log builder, made before the window shows, puts the size
// of the window's monitor into the entries, and follows the window to the other one.
TEST(DeviceFacts, EntriesCarryTheSizeOfTheWindowsMonitor)
{
    SplitXServer server;
    const QString display = server.start();
    ASSERT_FALSE(display.isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(server.split(800)) << "xrandr --setmonitor failed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display);
    environment.remove("QT_SCALE_FACTOR");
    environment.insert("VANTELOR_PRINT_ENTRY_RESOLUTIONS", "1");
    environment.insert("VANTELOR_WINDOW_SCREEN", "right");
    environment.insert("VANTELOR_SECOND_SCREEN", "left");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DeviceFactsChild.PrintEntryResolutions")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QStringLiteral("right entry=1136 x 480\nleft entry=1136 x 800\n"))) << output.toStdString();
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
