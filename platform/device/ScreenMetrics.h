#pragma once

#include <QSize>

// The primary screen as the hardware sees it. Screens belong to the main thread: a call from
// another thread asks the main thread and waits for it (briefly; the last known value answers
// when the main thread is busy). Without a screen the size is empty.
class ScreenMetrics {
public:
    // Size in device pixels: on X11 with one screen the X screen's own, else the logical size
    // times the pixel ratio.
    static QSize pixelSize();
    // Taller than wide.
    static bool isPortrait();
};
