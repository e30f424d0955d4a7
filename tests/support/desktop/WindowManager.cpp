/*
 * Starts a window manager process on one X display with a private configuration directory, waits
 * until it really manages windows, and stops it on destruction. The constructor sets running_ only
 * after waitUntilManaging sees a probe window receive WM_STATE. The queries run X command-line
 * tools on the same display and parse the printed CARDINAL lists with cardinals. frameOf grows a
 * window's geometry by its _NET_FRAME_EXTENTS.
 */
#include "WindowManager.h"

#include "DesktopClients.h"
#include "TestHelpers.h"
#include "XConnection.h"

#include <QElapsedTimer>

#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// The numbers of a CARDINAL property as xprop prints it ("NAME(CARDINAL) = 0, 48, 1366, 720").
QList<int> cardinals(const QString& printed)
{
    // All or nothing: a missing '=' or any item that is not an integer gives an empty list, so
    // callers only check the size. Example: "X(CARDINAL) = 0, 48, 1366, 720" gives {0, 48, 1366,
    // 720}.
    QList<int> numbers;
    const qsizetype equals = printed.indexOf(QLatin1Char('='));
    if (equals < 0)
        return numbers;
    for (const QString& item : printed.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        if (!ok)
            return {};
        numbers.append(value);
    }
    return numbers;
}

} // namespace

WindowManager::WindowManager(const QString& display)
    : display_(display)
{
    // Any failed precondition returns with running_ false and no process started, so the
    // destructor sees NotRunning and does nothing.
    if (display.isEmpty() || !isInstalled() || !config_.isValid())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Its packaged settings, not those of whoever runs the tests.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config_.path());
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Standard output is discarded, while error output reaches the test's own stderr.
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!process_.waitForStarted(10000))
        return;
    // The state check catches a process that quit during the wait, since the wait also ends when
    // that happens.
    running_ = waitUntilManaging() && process_.state() == QProcess::Running;
}

WindowManager::~WindowManager()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // The process is asked to terminate first and is killed only if it has not exited within ten
    // seconds.
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// Once it has taken over the display it still sets itself up for a moment, and ignores a window
// mapped meanwhile: it is ready once it manages a window of ours (it gives it WM_STATE), mapped
// again until it does.
bool WindowManager::waitUntilManaging()
{
    // This is a separate connection of its own, closed on return together with the probe window.
    XConnection x(display_);
    if (!x.isOpen())
        return false;
    const xcb_screen_t* screen = x.screen();
    const xcb_window_t probe = xcb_generate_id(x.get());
    // A 1x1 input-output window on the root, created unmapped; mapping it is what asks the window
    // manager to manage it.
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t state = x.atom("WM_STATE");
    QElapsedTimer sinceMapped;
    const bool managing = testing_support::waitUntil(
        [&] {
            // A process that has exited also ends the wait; the constructor then sees it is not
            // running.
            if (process_.state() != QProcess::Running)
                return true;
            if (x.hasProperty(probe, state))
                return true;
            // The probe is unmapped and mapped again at most every 500 ms, so a map request
            // ignored during setup is repeated. The first pass maps it at once because the timer
            // is not yet valid.
            if (!sinceMapped.isValid() || sinceMapped.hasExpired(500)) {
                xcb_unmap_window(x.get(), probe);
                xcb_map_window(x.get(), probe);
                xcb_flush(x.get());
                sinceMapped.start();
            }
            return false;
        },
        std::chrono::seconds(20));
    xcb_destroy_window(x.get(), probe);
    xcb_flush(x.get());
    return managing;
}

bool WindowManager::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

std::optional<QRect> WindowManager::workArea() const
{
    const std::optional<QString> printed =
        desktop_testing::runOn(display_, QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    // _NET_WORKAREA lists x, y, width and height for each desktop; only the first four numbers,
    // those of the first desktop, are used.
    const QList<int> numbers = printed ? cardinals(*printed) : QList<int>();
    if (numbers.size() < 4)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

bool WindowManager::waitForWorkArea(const QRect& area, std::chrono::milliseconds timeout) const
{
    return testing_support::waitUntil([&] { return workArea() == area; }, timeout);
}

std::optional<QRect> WindowManager::frameOf(const QString& title) const
{
    const std::optional<QString> info = desktop_testing::runOn(display_, QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
    const std::optional<QRect> window = desktop_testing::windowGeometry(display_, title);
    if (!info || !window)
        return std::nullopt;
    // The window id printed in hex is passed on by id; no match gives an empty id string.
    const QString id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-fA-F]+)")).match(*info).captured(1);
    const std::optional<QString> printed = desktop_testing::runOn(
        display_, QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QList<int> extents = printed ? cardinals(*printed) : QList<int>(); // left, right, top, bottom
    if (extents.size() != 4)
        return std::nullopt;
    // Extents come as left, right, top, bottom. Example: window (100,100 200x150) with extents 1,
    // 1, 20, 1 gives the frame (99,80 202x171).
    return window->adjusted(-extents[0], -extents[2], extents[1], extents[3]);
}
