#include "DesktopScale.h"
#include "MediaProbe.h"
#include "QtPrinters.h"
#include "TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// The application's window on X servers of common laptop and desktop sizes: without a chosen
// scale it shows whole, with room for a title bar and a panel, as large as that room allows up
// to scale 1.5.

namespace {

// A private X server of the given size on a free display.
class PrivateXServer {
public:
    explicit PrivateXServer(const QSize& size)
    {
        for (int attempt = 0; attempt < 5 && display_.isEmpty(); ++attempt)
            tryStart(size, 2000 + QRandomGenerator::global()->bounded(3000));
    }
    ~PrivateXServer() { stop(); }
    QString display() const { return display_; }

private:
    void tryStart(const QSize& size, int number)
    {
        const QString display = QStringLiteral(":%1").arg(number);
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
            QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            return;
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.start(QStringLiteral("Xvfb"), {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted(10000))
            return;
        // Ready once a client gets in (-noreset: its leaving does not restart the server); a
        // server that lost its display to another one ends.
        const bool ready = testing_support::waitUntil(
            [&] { return server_.state() != QProcess::Running || answers(display); }, std::chrono::seconds(20));
        if (ready && server_.state() == QProcess::Running)
            display_ = display;
        else
            stop();
    }

    static bool answers(const QString& display)
    {
        QProcess probe;
        probe.start(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), display});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    void stop()
    {
        if (server_.state() == QProcess::NotRunning)
            return;
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

    QProcess server_;
    QString display_;
};

// The application's environment on the display, with a home of its own and the maker's services
// out of reach.
QProcessEnvironment applicationEnvironment(const QString& display, const QString& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("VANTELOR_HOME"), home);
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.remove(QStringLiteral("VANTELOR_SCALE"));
    environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
    for (const char* service : {"VANTELOR_WEB_API_URL", "VANTELOR_PHOTO_URL", "VANTELOR_GAME_SITE_URL", "VANTELOR_BETA_UPDATE_URL"})
        environment.insert(QString::fromLatin1(service), QStringLiteral("http://127.0.0.1:9"));
    return environment;
}

// Runs an X client on the display to its end; its output.
std::optional<QString> runOn(const QString& display, const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool stopApplication(QProcess& app)
{
    app.terminate();
    if (app.waitForFinished(20000))
        return true;
    app.kill();
    app.waitForFinished(5000);
    return false;
}

bool hasTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    return true;
}

// The mapped top-level window of the title on the display, in pixels.
std::optional<QRect> windowGeometry(const QString& display, const QString& title)
{
    QProcess info;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    info.setProcessEnvironment(environment);
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    if (!info.waitForFinished(10000) || info.exitCode() != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    if (!text.contains(QStringLiteral("IsViewable")))
        return std::nullopt;
    auto value = [&text](const char* name) {
        const QRegularExpression line(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        return line.match(text).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

struct ScreenCase {
    QSize screen;
    const char* variable; // a scale setting of the user, or nullptr
    const char* value;
    QSize window;         // expected, pixels; empty: whatever fits (checked by the rule)
};

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << c.screen.width() << "x" << c.screen.height() << (c.variable ? std::string(" ") + c.variable + "=" + c.value : "");
}

class DesktopWindowTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DesktopWindowTest, WindowFitsTheScreenItOpensOn)
{
    for (const char* tool : {"Xvfb", "xdpyinfo", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool << " (scripts/setup)";
    const ScreenCase& c = GetParam();
    PrivateXServer server(c.screen);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";

    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment environment = applicationEnvironment(server.display(), home.path());
    if (c.variable)
        environment.insert(QString::fromLatin1(c.variable), QString::fromLatin1(c.value));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VANTELOR_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    std::optional<QRect> window;
    testing_support::waitUntil([&] { return (window = windowGeometry(server.display(), QStringLiteral("Vantelor"))).has_value(); },
                               std::chrono::seconds(30));
    EXPECT_TRUE(stopApplication(app)) << "the application did not stop on SIGTERM";
    ASSERT_TRUE(window.has_value()) << "no window shown";

    if (!c.window.isEmpty()) {
        EXPECT_EQ(window->size(), c.window);
        return;
    }
    // Whole on the screen, with at least 60 pixels of its height left for a title bar and a panel.
    EXPECT_TRUE(QRect(QPoint(0, 0), c.screen).contains(*window)) << window->x() << "," << window->y();
    EXPECT_LE(window->height(), c.screen.height() - 60);
    // No smaller than needed: as large as the room allows (in steps of 0.01), or scale 1.5.
    const double scale = double(window->height()) / 568;
    EXPECT_TRUE(scale >= 1.49 || window->height() >= c.screen.height() - 60 - 568 * 0.01 - 1) << window->height();
    EXPECT_LE(scale, 1.51);
    EXPECT_NEAR(window->width(), 320 * scale, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    CommonScreens, DesktopWindowTest,
    ::testing::Values(ScreenCase{QSize(1280, 720), nullptr, nullptr, QSize(371, 659)},
                      ScreenCase{QSize(1366, 768), nullptr, nullptr, QSize(397, 704)},
                      ScreenCase{QSize(1920, 1080), nullptr, nullptr, QSize(480, 852)},
                      ScreenCase{QSize(1600, 900), nullptr, nullptr, {}},
                      // Too small for the canvas with room for a title bar: never below scale 1.
                      ScreenCase{QSize(1024, 600), nullptr, nullptr, QSize(320, 568)},
                      ScreenCase{QSize(800, 600), nullptr, nullptr, QSize(320, 568)},
                      ScreenCase{QSize(800, 600), "VANTELOR_SCALE", "0.95", QSize(320, 568)},
                      ScreenCase{QSize(1366, 768), "VANTELOR_SCALE", "2", QSize(640, 1136)},
                      ScreenCase{QSize(1366, 768), "QT_SCALE_FACTOR", "1", QSize(320, 568)}),
    [](const ::testing::TestParamInfo<ScreenCase>& info) {
        std::string name = std::to_string(info.param.screen.width()) + "x" + std::to_string(info.param.screen.height());
        if (info.param.variable)
            name += std::string("_") + info.param.variable;
        return name;
    });

// A launcher shows a busy cursor from a start until the started window reports, through
// startup-notification messages on the root window, that the start is complete.
TEST(DesktopLaunch, TheWindowCompletesTheLaunchersStartupNotification)
{
    if (!hasTools({"Xvfb", "xdpyinfo", "xwininfo", "xev", "xprop", "stdbuf"}))
        GTEST_SKIP() << "needs Xvfb, x11-utils and coreutils (scripts/setup)";
    PrivateXServer server(QSize(1366, 768));
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";

    QProcess listener;
    listener.setProcessEnvironment(applicationEnvironment(server.display(), QString()));
    listener.start(QStringLiteral("stdbuf"), {QStringLiteral("-oL"), QStringLiteral("xev"), QStringLiteral("-root"),
                                              QStringLiteral("-event"), QStringLiteral("property")});
    ASSERT_TRUE(listener.waitForStarted(10000));
    QString events;
    // Listening once a change of a root property of its own shows.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] {
            runOn(server.display(), QStringLiteral("xprop"),
                  {QStringLiteral("-root"), QStringLiteral("-f"), QStringLiteral("LISTENER_PROBE"), QStringLiteral("8s"),
                   QStringLiteral("-set"), QStringLiteral("LISTENER_PROBE"), QStringLiteral("1")});
            listener.waitForReadyRead(200);
            events += QString::fromUtf8(listener.readAllStandardOutput());
            return !events.isEmpty();
        },
        std::chrono::seconds(20)))
        << "xev did not start listening";

    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment environment = applicationEnvironment(server.display(), home.path());
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1234_TIME0"));
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(QStringLiteral(VANTELOR_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    const bool shown = testing_support::waitUntil(
        [&] { return windowGeometry(server.display(), QStringLiteral("Vantelor")).has_value(); }, std::chrono::seconds(30));
    // The "remove" message goes out as the window maps; it comes in two parts.
    testing_support::waitUntil(
        [&] {
            listener.waitForReadyRead(100);
            events += QString::fromUtf8(listener.readAllStandardOutput());
            return events.contains(QStringLiteral("(_NET_STARTUP_INFO)"));
        },
        std::chrono::seconds(10));
    EXPECT_TRUE(stopApplication(app));
    listener.kill();
    listener.waitForFinished(5000);

    ASSERT_TRUE(shown) << "no window shown";
    EXPECT_TRUE(events.contains(QStringLiteral("(_NET_STARTUP_INFO_BEGIN)"))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("(_NET_STARTUP_INFO)"))) << events.toStdString();
}

// Some window managers and tools destroy a window outright instead of asking it to close.
TEST(DesktopLaunch, AWindowDestroyedByAnotherProgramSavesTheRecordingAndQuits)
{
    if (!hasTools({"Xvfb", "xdpyinfo", "xwininfo", "xdotool"}))
        GTEST_SKIP() << "needs Xvfb, x11-utils and xdotool (scripts/setup)";
    PrivateXServer server(QSize(1024, 768));
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    const QString display = server.display();
    QTemporaryDir home;
    QProcessEnvironment environment = applicationEnvironment(display, home.path());
    environment.insert(QStringLiteral("VANTELOR_SCALE"), QStringLiteral("1"));
    const auto start = [&](QProcess& app) {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(VANTELOR_BINARY), {});
        return app.waitForStarted(10000) &&
               testing_support::waitUntil([&] { return windowGeometry(display, QStringLiteral("Vantelor")).has_value(); },
                                          std::chrono::seconds(30));
    };
    {
        // The first start lays the guide over the record screen; later ones go straight to it.
        QProcess first;
        ASSERT_TRUE(start(first));
        ASSERT_TRUE(stopApplication(first));
    }
    QProcess app;
    ASSERT_TRUE(start(app));
    const std::optional<QString> found = runOn(
        display, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Vantelor$")});
    ASSERT_TRUE(found.has_value());
    const QString window = found->split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);

    // 开始录屏, then the prompt's 我知道了 (Enter), until the recording writes its pictures.
    const QString raw = QDir(home.path()).filePath(QStringLiteral("Documents/VideoTemp/video_0.mp4"));
    const bool recording = testing_support::waitUntil(
        [&] {
            if (QFileInfo::exists(raw))
                return true;
            runOn(display, QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("160"),
                   QStringLiteral("427"), QStringLiteral("click"), QStringLiteral("1")});
            testing_support::spinEventLoop(std::chrono::seconds(1));
            runOn(display, QStringLiteral("xdotool"),
                  {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
            return testing_support::waitUntil([&] { return QFileInfo::exists(raw); }, std::chrono::seconds(3));
        },
        std::chrono::seconds(90));
    ASSERT_TRUE(recording) << "the recording did not start";
    // Long enough to be kept (8 s).
    EXPECT_FALSE(testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(11)));

    ASSERT_TRUE(runOn(display, QStringLiteral("xdotool"), {QStringLiteral("windowclose"), window}).has_value());
    const bool ended =
        testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    if (!ended)
        stopApplication(app);
    ASSERT_TRUE(ended) << "the application lives on without its window";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);

    const QDir works(QDir(home.path()).filePath(QStringLiteral("Documents/我的视频")));
    const QStringList saved = works.entryList({QStringLiteral("*.mp4")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << "no work saved";
    const std::optional<MediaInfo> info = MediaProbe::probe(works.filePath(saved.first()));
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->hasVideo);
    EXPECT_GE(info->durationSeconds(), 8.0);
}

struct ScaleCase {
    QRect geometry;
    QRect available;
    double scale;
};

// The rule itself, with the panels and docks an X server without a desktop cannot show.
TEST(DesktopScale, LargestScaleThatLeavesRoomForTitleBarAndPanel)
{
    const ScaleCase cases[] = {
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768), 1.24},    // no panel reported: 60 pixels kept
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 740), 1.23},    // a 28-pixel panel and the title bar
        {QRect(0, 0, 1366, 768), QRect(0, 48, 1366, 720), 1.19},   // a 48-pixel top panel
        {QRect(0, 0, 1366, 768), QRect(100, 0, 1266, 768), 1.24},  // a dock at the side
        {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720), 1.16},
        {QRect(0, 0, 1600, 900), QRect(0, 0, 1600, 900), 1.47},
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.5},   // never larger than 1.5
        {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), 1.5},
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), 1.0},      // never below 1
        {QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 576), 1.0},
        {QRect(0, 0, 400, 1000), QRect(0, 0, 400, 1000), 1.22},    // narrow: the width decides
        {QRect(0, 0, 320, 240), QRect(0, 0, 320, 240), 1.0},
        {QRect(0, 0, 1366, 768), QRect(), 1.24},                   // no available area reported
    };
    for (const ScaleCase& c : cases)
        EXPECT_DOUBLE_EQ(DesktopScale::forScreen(c.geometry, c.available), c.scale)
            << c.available.width() << "x" << c.available.height() << "+" << c.available.x() << "+" << c.available.y();
}

} // namespace
