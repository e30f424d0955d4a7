#pragma once

#include <QSize>

// The screen the application's window is on, as the hardware sees it. Screens belong to the main
// thread: a call from another thread asks the main thread and waits for it (briefly; the last
// known value answers when the main thread is busy). Without a screen the size is empty.
class ScreenMetrics {
public:
    // Size in device pixels: on X11 the server's own figure (the RandR monitor Qt shows as the
    // screen, whatever the number of screens), else the logical size times the pixel ratio.
    static QSize pixelSize();
    // Taller than wide.
    static bool isPortrait();
};
