#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

// A real window manager (openbox with its packaged settings) on a private X server, for one
// test: it frames, places and raises windows and publishes the work area the panels leave.
class WindowManager {
public:
    explicit WindowManager(const QString& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    static bool isInstalled();
    // Once it manages the display.
    bool isRunning() const { return running_; }

    // The work area it publishes (_NET_WORKAREA), in pixels; empty when none.
    std::optional<QRect> workArea() const;
    // Waits until it publishes that work area (a panel was taken into account).
    bool waitForWorkArea(const QRect& area, std::chrono::milliseconds timeout) const;

    // The frame of the mapped top-level window of that title, title bar and borders included
    // (_NET_FRAME_EXTENTS around the window), in pixels; empty when none is shown.
    std::optional<QRect> frameOf(const QString& title) const;

private:
    bool waitUntilManaging();

    QString display_;
    QTemporaryDir config_;
    QProcess process_;
    bool running_ = false;
};
