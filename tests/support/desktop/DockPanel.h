#pragma once

#include "XConnection.h"

#include <QString>

// A panel along the top or bottom edge of a private X server's screen, as a desktop's panel is to
// a window manager: a dock window that reserves its strip of the screen (_NET_WM_STRUT_PARTIAL),
// which the window manager then leaves out of the work area it publishes. It stays as long as the
// object.
class DockPanel {
public:
    enum class Edge { Top, Bottom };

    DockPanel(const QString& display, Edge edge, int height);
    DockPanel(const DockPanel&) = delete;
    DockPanel& operator=(const DockPanel&) = delete;

    bool isShown() const { return shown_; }

private:
    XConnection x_;
    bool shown_ = false;
};
