#include "DesktopClients.h"
#include "DockPanel.h"
#include "DesktopScale.h"
#include "MediaProbe.h"
#include "PrivateXServer.h"
#include "QtPrinters.h"
#include "StartupMessages.h"
#include "TestHelpers.h"
#include "WindowManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The application's window on X servers of common laptop and desktop sizes, set as users set
// them (scaled to 125 % or 150 %, with a panel): without a chosen scale it shows whole, with room
// for a title bar and a panel, as large as that room allows up to our factor 1.5, and never with
// fewer pixels than the canvas has points.

namespace {

using namespace desktop_testing;

// Starts the application with that environment (its display and home among it).
bool startApplication(QProcess& app, const QProcessEnvironment& environment,
                      QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
{
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(channels);
    app.start(QStringLiteral(VANTELOR_BINARY), {});
    return app.waitForStarted(10000);
}

// Starts the application on the display with a home of its own and the user's scale setting
// (variable), if any.
bool startApplication(QProcess& app, const QString& display, const QString& home, const char* variable, const char* value)
{
    QProcessEnvironment environment = applicationEnvironment(display, home);
    if (variable)
        environment.insert(QString::fromLatin1(variable), QString::fromLatin1(value));
    return startApplication(app, environment);
}

// The application's window on the display, once it is mapped; empty when none shows.
std::optional<QRect> waitForWindow(const QString& display)
{
    std::optional<QRect> window;
    testing_support::waitUntil([&] { return (window = windowGeometry(display, QStringLiteral("Vantelor"))).has_value(); },
                               std::chrono::seconds(30));
    return window;
}

struct ScreenCase {
    QSize screen;
    const char* variable; // a scale setting of the user, or nullptr
    const char* value;
    QSize window;         // expected, pixels; empty: whatever fits (checked by the rule)
    int dpi;              // Xft.dpi: 120 is a desktop set to 125 %, 144 to 150 %
    QRect workArea;       // what a panel leaves; empty: no panel reported
};

QString caseName(const ScreenCase& c)
{
    QString name = QStringLiteral("%1x%2").arg(c.screen.width()).arg(c.screen.height());
    if (c.dpi != 96)
        name += QStringLiteral("_%1dpi").arg(c.dpi);
    if (!c.workArea.isEmpty())
        name += QStringLiteral("_panel%1").arg(c.screen.height() - c.workArea.height());
    if (c.variable)
        name += QStringLiteral("_%1_%2").arg(QLatin1String(c.variable), QString::fromLatin1(c.value).replace(u'.', u'_'));
    return name;
}

void PrintTo(const ScreenCase& c, std::ostream* os)
{
    *os << caseName(c).toStdString();
}

class DesktopWindowTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(DesktopWindowTest, WindowFitsTheScreenItOpensOn)
{
    if (!hasTools({"Xvfb", "xdpyinfo", "xwininfo", "xrdb", "xprop"}))
        GTEST_SKIP() << "needs Xvfb, x11-utils and x11-xserver-utils (scripts/setup)";
    const ScreenCase& c = GetParam();
    PrivateXServer server(c.screen);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    if (c.dpi != 96) {
        ASSERT_TRUE(server.mergeResources("Xft.dpi: " + QByteArray::number(c.dpi) + "\n"));
    }
    if (!c.workArea.isEmpty()) {
        ASSERT_TRUE(server.setWorkArea(c.workArea));
    }

    QTemporaryDir home;
    QProcess app;
    ASSERT_TRUE(startApplication(app, server.display(), home.path(), c.variable, c.value));

    const std::optional<QRect> window = waitForWindow(server.display());
    EXPECT_TRUE(stopApplication(app)) << "the application did not stop on SIGTERM";
    ASSERT_TRUE(window.has_value()) << "no window shown";

    if (!c.window.isEmpty()) {
        EXPECT_EQ(window->size(), c.window);
        return;
    }
    // Whole in the area the panel leaves, with room for a title bar above it and at least 60
    // pixels of the screen's height left for a title bar and a panel.
    const QRect available = c.workArea.isEmpty() ? QRect(QPoint(0, 0), c.screen) : c.workArea;
    const int room = std::min(available.height() - DesktopScale::kTitleBarHeight, c.screen.height() - 60);
    EXPECT_TRUE(available.contains(*window)) << testing::PrintToString(*window) << " in " << testing::PrintToString(available);
    EXPECT_LE(window->height(), room);
    // At least a pixel per canvas point, where Qt draws every widget whole.
    EXPECT_GE(window->height(), 568);
    // No smaller than needed: as large as the room allows (in steps of 0.01), or our factor 1.5.
    const double pixelsPerPoint = double(window->height()) / 568;
    const double desktopRatio = c.dpi / 96.0;
    EXPECT_TRUE(pixelsPerPoint >= 1.49 * desktopRatio || window->height() >= room - 568 * 0.01 - 1) << window->height();
    EXPECT_LE(pixelsPerPoint, 1.51 * desktopRatio);
    EXPECT_NEAR(window->width(), 320 * pixelsPerPoint, 1.0);
}

ScreenCase plain(const QSize& screen, const QSize& window = {})
{
    return ScreenCase{screen, nullptr, nullptr, window, 96, {}};
}

ScreenCase chosen(const QSize& screen, const char* variable, const char* value, const QSize& window, int dpi = 96)
{
    return ScreenCase{screen, variable, value, window, dpi, {}};
}

ScreenCase scaled(const QSize& screen, int dpi, const QRect& workArea = {})
{
    return ScreenCase{screen, nullptr, nullptr, {}, dpi, workArea};
}

// Panels of common desktops: 28 pixels at the bottom, 48 at the top.
QRect bottomPanel(const QSize& screen) { return QRect(0, 0, screen.width(), screen.height() - 28); }
QRect topPanel(const QSize& screen) { return QRect(0, 48, screen.width(), screen.height() - 48); }

const QSize laptop(1366, 768);
const QSize smallLaptop(1280, 720);

INSTANTIATE_TEST_SUITE_P(
    CommonScreens, DesktopWindowTest,
    ::testing::Values(plain(QSize(1280, 720), QSize(371, 659)), plain(QSize(1366, 768), QSize(397, 704)),
                      plain(QSize(1920, 1080), QSize(480, 852)), plain(QSize(1600, 900)),
                      // Too small for the canvas with room for a title bar: never below scale 1.
                      plain(QSize(1024, 600), QSize(320, 568)), plain(QSize(800, 600), QSize(320, 568)),
                      chosen(QSize(800, 600), "VANTELOR_SCALE", "0.95", QSize(320, 568)),
                      chosen(QSize(1366, 768), "VANTELOR_SCALE", "2", QSize(640, 1136)),
                      // A scale given to Qt counts as the desktop's own: the window still fits.
                      chosen(QSize(1366, 768), "QT_SCALE_FACTOR", "1", QSize(397, 704)),
                      chosen(QSize(1280, 720), "QT_SCALE_FACTOR", "1.25", QSize(371, 659))),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return caseName(info.param).toStdString(); });

// Laptops set to 125 % and 150 %, with and without a panel: Qt draws the desktop's ratio of
// pixels per point, and our factor multiplies it.
INSTANTIATE_TEST_SUITE_P(
    ScaledDesktops, DesktopWindowTest,
    ::testing::Values(scaled(laptop, 120), scaled(laptop, 120, bottomPanel(laptop)), scaled(laptop, 144),
                      scaled(laptop, 144, topPanel(laptop)), scaled(smallLaptop, 120),
                      scaled(smallLaptop, 120, topPanel(smallLaptop)), scaled(smallLaptop, 144),
                      scaled(smallLaptop, 144, bottomPanel(smallLaptop)),
                      // A scale of the user's own counts with the desktop's: 0.9 of 1.25 is more
                      // than a pixel per point, 0.7 of it is raised to 0.8.
                      chosen(laptop, "VANTELOR_SCALE", "0.9", QSize(360, 639), 120),
                      chosen(laptop, "VANTELOR_SCALE", "0.7", QSize(320, 568), 120)),
    [](const ::testing::TestParamInfo<ScreenCase>& info) { return caseName(info.param).toStdString(); });

// Desktops as users run them: a window manager (openbox) that frames and places windows, a panel
// that reserves its strip of the screen, and the desktop, or Qt, set to a scale. The window's
// whole frame, title bar included, lies in the area the panel leaves, at the largest scale that
// fits; a window too large for it (a scale of the user's) still shows its title bar there.
struct ManagedCase {
    QSize screen;
    int dpi;            // Xft.dpi
    int panel;          // pixels; 0: none
    DockPanel::Edge edge;
    const char* variable; // a scale setting of the user, or nullptr
    const char* value;
    double desktopRatio;  // what the desktop's settings and Qt's give together
    bool fits = true;
};

QString caseName(const ManagedCase& c)
{
    QString name = QStringLiteral("%1x%2").arg(c.screen.width()).arg(c.screen.height());
    if (c.dpi != 96)
        name += QStringLiteral("_%1dpi").arg(c.dpi);
    if (c.panel > 0)
        name += QStringLiteral("_%1%2").arg(QLatin1String(c.edge == DockPanel::Edge::Top ? "top" : "bottom")).arg(c.panel);
    if (c.variable)
        name += QStringLiteral("_%1_%2").arg(QLatin1String(c.variable), QString::fromLatin1(c.value).replace(u'.', u'_'));
    return name;
}

void PrintTo(const ManagedCase& c, std::ostream* os)
{
    *os << caseName(c).toStdString();
}

// The frame of the application's window once the window manager is done with it (it holds still).
std::optional<QRect> settledFrame(const WindowManager& manager)
{
    std::optional<QRect> last;
    std::optional<QRect> frame;
    testing_support::waitUntil(
        [&] {
            last = std::exchange(frame, manager.frameOf(QStringLiteral("Vantelor")));
            testing_support::spinEventLoop(std::chrono::milliseconds(300));
            return frame && frame == last;
        },
        std::chrono::seconds(30));
    return frame;
}

class ManagedDesktopTest : public ::testing::TestWithParam<ManagedCase> {};

TEST_P(ManagedDesktopTest, TheWholeFrameLiesInTheAreaThePanelLeaves)
{
    if (!hasTools({"Xvfb", "xdpyinfo", "xwininfo", "xrdb", "xprop"}) || !WindowManager::isInstalled())
        GTEST_SKIP() << "needs Xvfb, x11-utils, x11-xserver-utils and openbox (scripts/setup)";
    const ManagedCase& c = GetParam();
    PrivateXServer server(c.screen);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    if (c.dpi != 96) {
        ASSERT_TRUE(server.mergeResources("Xft.dpi: " + QByteArray::number(c.dpi) + "\n"));
    }
    WindowManager manager(server.display());
    ASSERT_TRUE(manager.isRunning()) << "openbox did not start";
    QRect workArea(QPoint(0, 0), c.screen);
    std::optional<DockPanel> panel;
    if (c.panel > 0) {
        panel.emplace(server.display(), c.edge, c.panel);
        ASSERT_TRUE(panel->isShown());
        workArea.adjust(0, c.edge == DockPanel::Edge::Top ? c.panel : 0, 0, c.edge == DockPanel::Edge::Bottom ? -c.panel : 0);
    }
    ASSERT_TRUE(manager.waitForWorkArea(workArea, std::chrono::seconds(10)))
        << "work area " << testing::PrintToString(manager.workArea());

    QTemporaryDir home;
    QProcess app;
    ASSERT_TRUE(startApplication(app, server.display(), home.path(), c.variable, c.value));
    const std::optional<QRect> window = waitForWindow(server.display());
    const std::optional<QRect> frame = window ? settledFrame(manager) : std::nullopt;
    EXPECT_TRUE(stopApplication(app)) << "the application did not stop on SIGTERM";
    ASSERT_TRUE(window.has_value()) << "no window shown";
    ASSERT_TRUE(frame.has_value()) << "the window manager gave it no frame";

    const std::string where = testing::PrintToString(*frame) + " in " + testing::PrintToString(workArea);
    EXPECT_GE(frame->top(), workArea.top()) << "the title bar is out of the area: " << where;
    EXPECT_GE(frame->left(), workArea.left()) << where;
    EXPECT_GE(window->height(), 568) << "fewer pixels than points";
    if (!c.fits)
        return;
    EXPECT_TRUE(workArea.contains(*frame)) << where;
    // As large as the rule allows: the room for a title bar and a panel, or our factor 1.5.
    const int room = std::min(workArea.height() - DesktopScale::kTitleBarHeight, c.screen.height() - 60);
    const double pixelsPerPoint = double(window->height()) / 568;
    EXPECT_TRUE(pixelsPerPoint >= 1.49 * c.desktopRatio || window->height() >= room - 568 * 0.01 - 1) << window->height();
}

const QSize fullHd(1920, 1080);

INSTANTIATE_TEST_SUITE_P(
    PanelsAndScales, ManagedDesktopTest,
    ::testing::Values(
        ManagedCase{laptop, 120, 48, DockPanel::Edge::Top, nullptr, nullptr, 1.25},
        ManagedCase{fullHd, 144, 48, DockPanel::Edge::Top, nullptr, nullptr, 1.5},
        ManagedCase{laptop, 96, 48, DockPanel::Edge::Top, "QT_SCALE_FACTOR", "1.25", 1.25},
        ManagedCase{smallLaptop, 96, 28, DockPanel::Edge::Bottom, "QT_SCALE_FACTOR", "1.25", 1.25},
        ManagedCase{smallLaptop, 96, 0, DockPanel::Edge::Top, "QT_SCALE_FACTOR", "1.25", 1.25},
        ManagedCase{laptop, 96, 28, DockPanel::Edge::Bottom, "QT_SCREEN_SCALE_FACTORS", "1.5", 1.5},
        ManagedCase{laptop, 120, 48, DockPanel::Edge::Top, "QT_SCALE_FACTOR", "1.25", 1.5625},
        // Our factor 1.3 at 125 %: taller than the screen.
        ManagedCase{laptop, 120, 48, DockPanel::Edge::Top, "VANTELOR_SCALE", "1.3", 1.25, false}),
    [](const ::testing::TestParamInfo<ManagedCase>& info) { return caseName(info.param).toStdString(); });

// A launcher shows a busy cursor from a start until the started program reports, through
// startup-notification messages on the root window, that the start is complete. A private X
// server with a launcher listening on it.
class LaunchNotification : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasTools({"Xvfb", "xdpyinfo", "xwininfo"}))
            GTEST_SKIP() << "needs Xvfb and x11-utils (scripts/setup)";
        ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
        launcher = std::make_unique<StartupMessages>(server.display());
        ASSERT_TRUE(launcher->isListening());
    }

    PrivateXServer server{QSize(1366, 768)};
    std::unique_ptr<StartupMessages> launcher;
};

TEST_F(LaunchNotification, TheWindowCompletesTheLaunchersStartupNotification)
{
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment environment = applicationEnvironment(server.display(), home.path());
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-1234_TIME0"));
    ASSERT_TRUE(startApplication(app, environment));
    const bool shown = waitForWindow(server.display()).has_value();
    // The "remove" message goes out as the window maps.
    const bool completed = launcher->waitFor("remove: ID=launcher-1234_TIME0", std::chrono::seconds(10));
    EXPECT_TRUE(stopApplication(app));

    ASSERT_TRUE(shown) << "no window shown";
    EXPECT_TRUE(completed) << launcher->received().join(" | ").toStdString();
}

// A second start on the same home shows no window of its own: it brings the first one forward and
// leaves, and must complete its own launcher's notification itself.
TEST_F(LaunchNotification, ASecondStartCompletesItsOwnStartupNotification)
{
    QTemporaryDir home;
    QProcess first;
    ASSERT_TRUE(startApplication(first, applicationEnvironment(server.display(), home.path())));
    ASSERT_TRUE(waitForWindow(server.display()).has_value()) << "no window shown";

    QProcess second;
    QProcessEnvironment environment = applicationEnvironment(server.display(), home.path());
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launcher-5678_TIME42"));
    ASSERT_TRUE(startApplication(second, environment, QProcess::MergedChannels));
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray says = second.readAll();
    EXPECT_EQ(second.exitCode(), 0) << says.toStdString();
    EXPECT_TRUE(says.contains("brought its window forward")) << says.toStdString();
    EXPECT_TRUE(launcher->waitFor("remove: ID=launcher-5678_TIME42", std::chrono::seconds(10)))
        << launcher->received().join(" | ").toStdString();
    EXPECT_TRUE(stopApplication(first));
}

// The application recording on a private X server, at scale 1, in a home of its own that has
// been started in once (the first start lays the guide over the record screen).
class DesktopRecording {
public:
    DesktopRecording()
        : server_(QSize(1024, 768))
    {
        environment_ = applicationEnvironment(server_.display(), home_.path());
        environment_.insert(QStringLiteral("VANTELOR_SCALE"), QStringLiteral("1"));
    }

    static bool hasItsTools() { return hasTools({"Xvfb", "xdpyinfo", "xwininfo", "xdotool"}); }
    QString display() const { return server_.display(); }
    QDir home() const { return QDir(home_.path()); }
    QDir works() const { return QDir(home_.filePath(QStringLiteral("Documents/我的视频"))); }

    // Starts the application until its window shows; its output goes to the test's unless kept.
    bool start(QProcess& app, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        return startApplication(app, environment_, channels) && waitForWindow(display()).has_value();
    }

    bool startPastTheGuide()
    {
        QProcess first;
        return start(first) && stopApplication(first);
    }

    // The application's window (xdotool's id); empty when none shows.
    QString window() const
    {
        const std::optional<QString> found = runOn(
            display(), QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Vantelor$")});
        return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0) : QString();
    }

    // 开始录屏, then the prompt's 我知道了 (Enter), until the recording writes its pictures.
    bool startRecording(const QString& window) const
    {
        const QString raw = home().filePath(QStringLiteral("Documents/VideoTemp/video_0.mp4"));
        return testing_support::waitUntil(
            [&] {
                if (QFileInfo::exists(raw))
                    return true;
                clickRecordButton(window);
                testing_support::spinEventLoop(std::chrono::seconds(1));
                runOn(display(), QStringLiteral("xdotool"),
                      {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
                return testing_support::waitUntil([&] { return QFileInfo::exists(raw); }, std::chrono::seconds(3));
            },
            std::chrono::seconds(90));
    }

    void clickRecordButton(const QString& window) const
    {
        runOn(display(), QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("160"), QStringLiteral("427"),
               QStringLiteral("click"), QStringLiteral("1")});
    }

private:
    PrivateXServer server_;
    QTemporaryDir home_;
    QProcessEnvironment environment_;
};

// Some window managers and tools destroy a window outright instead of asking it to close.
TEST(DesktopLaunch, AWindowDestroyedByAnotherProgramSavesTheRecordingAndQuits)
{
    if (!DesktopRecording::hasItsTools())
        GTEST_SKIP() << "needs Xvfb, x11-utils and xdotool (scripts/setup)";
    DesktopRecording desktop;
    ASSERT_FALSE(desktop.display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(desktop.startPastTheGuide());
    QProcess app;
    ASSERT_TRUE(desktop.start(app));
    const QString window = desktop.window();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(desktop.startRecording(window)) << "the recording did not start";
    // Long enough to be kept (8 s).
    EXPECT_FALSE(testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(11)));

    ASSERT_TRUE(runOn(desktop.display(), QStringLiteral("xdotool"), {QStringLiteral("windowclose"), window}).has_value());
    const bool ended =
        testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    if (!ended)
        stopApplication(app);
    ASSERT_TRUE(ended) << "the application lives on without its window";
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);

    const QStringList saved = desktop.works().entryList({QStringLiteral("*.mp4")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1) << "no work saved";
    const std::optional<MediaInfo> info = MediaProbe::probe(desktop.works().filePath(saved.first()));
    ASSERT_TRUE(info.has_value());
    EXPECT_TRUE(info->hasVideo);
    EXPECT_GE(info->durationSeconds(), 8.0);
}

// How many VideoInfo rows of that name the store file holds; -1 when it cannot be read.
int storedRows(const QString& storeFile, const QString& videoName)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows-probe"));
        db.setDatabaseName(storeFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (db.open() && query.prepare(QStringLiteral("SELECT count(*) FROM VideoInfo WHERE videoName = ?"))) {
            query.addBindValue(videoName);
            if (query.exec() && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows-probe"));
    return count;
}

// Another program writes into the store while a recording ends; the user quits before it is done.
TEST(DesktopLaunch, ARecordingsRowAStoreRefusedBeforeAQuitIsWrittenAtTheNextStart)
{
    if (!DesktopRecording::hasItsTools())
        GTEST_SKIP() << "needs Xvfb, x11-utils and xdotool (scripts/setup)";
    DesktopRecording desktop;
    ASSERT_FALSE(desktop.display().isEmpty()) << "Xvfb did not start";
    ASSERT_TRUE(desktop.startPastTheGuide());
    const QString storeFile = desktop.home().filePath(QStringLiteral("Vantelor.sqlite"));
    QString saved;
    {
        QProcess app;
        ASSERT_TRUE(desktop.start(app, QProcess::MergedChannels));
        const QString window = desktop.window();
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(desktop.startRecording(window)) << "the recording did not start";
        testing_support::spinEventLoop(std::chrono::seconds(10)); // long enough to be kept (8 s)

        QProcess locker;
        locker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        locker.start(QStringLiteral(STORE_LOCKER), {QStringLiteral("--writing"), storeFile});
        ASSERT_TRUE(locker.waitForStarted(10000));
        ASSERT_TRUE(testing_support::waitUntil([&] { return locker.canReadLine() && locker.readLine() == "locked\n"; },
                                               std::chrono::seconds(20)));
        desktop.clickRecordButton(window);
        QByteArray says;
        const bool kept = testing_support::waitUntil(
            [&] {
                says += app.readAll();
                return says.contains("store: keeping");
            },
            std::chrono::seconds(60));
        EXPECT_TRUE(stopApplication(app));
        locker.closeWriteChannel();
        ASSERT_TRUE(locker.waitForFinished(10000));
        ASSERT_TRUE(kept) << "the row was not refused: " << says.toStdString();
        const QStringList works = desktop.works().entryList({QStringLiteral("*.mp4")}, QDir::Files);
        ASSERT_EQ(works.size(), 1) << "no work saved";
        saved = works.first();
        ASSERT_EQ(storedRows(storeFile, saved), 0);
    }

    QProcess again;
    ASSERT_TRUE(desktop.start(again));
    EXPECT_TRUE(testing_support::waitUntil([&] { return storedRows(storeFile, saved) == 1; }, std::chrono::seconds(30)))
        << "no row for " << saved.toStdString();
    EXPECT_TRUE(stopApplication(again));
    EXPECT_FALSE(desktop.home().exists(QStringLiteral("Documents/pending-rows")));
}

struct ScaleCase {
    QRect geometry;  // pixels
    QRect available; // pixels
    double pixelsPerPoint;
    double desktopRatio;
};

// A rectangle in the device-independent pixels Qt gives for a desktop of that ratio.
QRect inPoints(const QRect& pixels, double ratio)
{
    return QRect(qRound(pixels.x() / ratio), qRound(pixels.y() / ratio), qRound(pixels.width() / ratio),
                 qRound(pixels.height() / ratio));
}

// The rule itself, with the panels and docks an X server without a desktop cannot show.
TEST(DesktopScale, LargestScaleThatLeavesRoomForTitleBarAndPanel)
{
    const ScaleCase cases[] = {
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768), 1.24, 1.0},    // no panel reported: 60 pixels kept
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 740), 1.23, 1.0},    // a 28-pixel panel and the title bar
        {QRect(0, 0, 1366, 768), QRect(0, 48, 1366, 720), 1.19, 1.0},   // a 48-pixel top panel
        {QRect(0, 0, 1366, 768), QRect(100, 0, 1266, 768), 1.24, 1.0},  // a dock at the side
        {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720), 1.16, 1.0},
        {QRect(0, 0, 1600, 900), QRect(0, 0, 1600, 900), 1.47, 1.0},
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.5, 1.0},   // never larger than 1.5
        {QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1400), 1.5, 1.0},
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), 1.0, 1.0},      // never below 1
        {QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 576), 1.0, 1.0},
        {QRect(0, 0, 400, 1000), QRect(0, 0, 400, 1000), 1.22, 1.0},    // narrow: the width decides
        {QRect(0, 0, 320, 240), QRect(0, 0, 320, 240), 1.0, 1.0},
        {QRect(0, 0, 1366, 768), QRect(), 1.24, 1.0},                   // no available area reported
        // Desktops set to 125 %, 150 % and 200 %: the room is counted in pixels, and the pixels
        // per point are chosen whatever the desktop's ratio; our factor stays at most 1.5.
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768), 1.24, 1.25},
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 740), 1.23, 1.25},
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768), 1.24, 1.5},
        {QRect(0, 0, 1366, 768), QRect(0, 48, 1366, 720), 1.19, 1.5},
        {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720), 1.16, 1.25},
        {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 692), 1.14, 1.5},
        {QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1080), 1.79, 1.25},
        {QRect(0, 0, 3840, 2160), QRect(0, 0, 3840, 2160), 3.0, 2.0},
        {QRect(0, 0, 1024, 600), QRect(0, 0, 1024, 576), 1.0, 1.25}, // a pixel per point at least
        {QRect(0, 0, 800, 600), QRect(0, 0, 800, 600), 1.0, 1.5},
        {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768), 1.125, 0.75}, // a desktop below 100 %
    };
    for (const ScaleCase& c : cases) {
        const double factor = DesktopScale::forScreen(inPoints(c.geometry, c.desktopRatio),
                                                      inPoints(c.available, c.desktopRatio), c.desktopRatio);
        EXPECT_NEAR(factor * c.desktopRatio, c.pixelsPerPoint, 1e-9)
            << testing::PrintToString(c.available) << " at " << c.desktopRatio;
    }
}

// Qt multiplies the factor as written with the desktop's ratio: the product is never below the
// one chosen, a pixel per point above all, whatever the ratio (Xft.dpi from 96 to 288, with a
// panel and without).
TEST(DesktopScale, TheFactorAsWrittenForQtNeverFallsShortOfThePixelsPerPointChosen)
{
    const QRect screens[] = {QRect(0, 0, 1366, 768), QRect(0, 0, 1280, 720), QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 600)};
    int below = 0;
    QString example;
    for (int dpi = 96; dpi <= 288; ++dpi) {
        const double ratio = dpi / 96.0;
        for (const QRect& screen : screens) {
            for (const QRect& available : {screen, screen.adjusted(0, 48, 0, 0)}) {
                const double factor = DesktopScale::forScreen(inPoints(screen, ratio), inPoints(available, ratio), ratio);
                // In steps of 0.01, or our largest factor times the desktop's.
                const double chosen = std::min(std::round(factor * ratio * 100.0) / 100.0, DesktopScale::kLargest * ratio);
                const double written = DesktopScale::environmentValue(factor).toDouble();
                EXPECT_NEAR(written, factor, 1e-8);
                // Exactly at least a pixel per point; otherwise short by no more than the double
                // arithmetic's last digit.
                if (written * ratio < (chosen == 1.0 ? 1.0 : chosen - 1e-12)) {
                    ++below;
                    example = QStringLiteral("%1 at %2 dpi gives %3").arg(QString::fromLatin1(DesktopScale::environmentValue(factor))).arg(dpi).arg(written * ratio, 0, 'g', 17);
                }
            }
        }
    }
    EXPECT_EQ(below, 0) << example.toStdString();
    EXPECT_EQ(DesktopScale::environmentValue(0.952), "0.952");
    EXPECT_EQ(DesktopScale::environmentValue(1.5), "1.5");
}

TEST(DesktopScale, AChosenScaleGivesAtLeastAPixelPerPoint)
{
    EXPECT_DOUBLE_EQ(DesktopScale::forRequest(0.9, 1.25), 0.9);
    EXPECT_DOUBLE_EQ(DesktopScale::forRequest(0.7, 1.25), 0.8);
    EXPECT_DOUBLE_EQ(DesktopScale::forRequest(0.5, 2.0), 0.5);
    EXPECT_DOUBLE_EQ(DesktopScale::forRequest(0.95, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(DesktopScale::forRequest(2.0, 1.0), 2.0);
}

} // namespace
