#pragma once

#include <QRect>

// How large the 320x568-point window is drawn on the desktop: Qt's scale factor, chosen before
// the application object exists.
//
// VANTELOR_SCALE sets it; without it the window is as large as the screen it opens on (the
// primary one) leaves room for, and never larger than 1.5. Neither is ever below 1: Qt draws each
// child widget at its unscaled position below a factor of 1, cut off by its scaled bounds, so a
// screen of less than 628 pixels' height gets the window at 1, as tall as the 568-pixel canvas.
// QT_SCALE_FACTOR, when set, is left to Qt and wins over both.
class DesktopScale {
public:
    // Sets QT_SCALE_FACTOR as above. argc/argv are the program's (a display or platform given
    // on the command line is the one measured); they are not changed.
    static void prepare(int argc = 0, char** argv = nullptr);

    // The largest scale, in steps of 0.01 and at most kLargest, at which the canvas fits the
    // screen: its available area less a title bar above the window, and at least
    // kBareScreenRoom pixels of its height left free where the desktop reports no panel.
    static double forScreen(const QRect& geometry, const QRect& availableGeometry);

    static constexpr double kLargest = 1.5;
    static constexpr double kSmallest = 1.0;
    static constexpr int kTitleBarHeight = 40;
    static constexpr int kBareScreenRoom = 60;
    static constexpr int kFrameWidth = 8;
};
