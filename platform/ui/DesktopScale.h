#pragma once

#include <QByteArray>
#include <QRect>

// How large the 320x568-point window is drawn on the desktop: Qt's scale factor, chosen before
// the application object exists.
//
// The window's size in pixels is the product of two factors: the desktop's own (Qt's device
// pixel ratio, 1.25 on a desktop set to 125 %) and ours. VANTELOR_SCALE sets ours; without it the
// window is as large as the screen it opens on (the primary one) leaves room for, and our factor
// is never larger than 1.5. The window never has fewer pixels than canvas points: Qt draws each
// child widget at its unscaled position below a product of 1, cut off by its scaled bounds, so a
// screen of less than 628 pixels' height gets the window 568 pixels tall, whatever the desktop's
// ratio. A scale given to Qt (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) is part of the desktop's
// ratio, as Xft.dpi is: the window is chosen to fit all the same.
class DesktopScale {
public:
    // Sets QT_SCALE_FACTOR as above (ours times the one the user set, if any). argc/argv are the
    // program's (a display or platform given on the command line is the one measured); they are
    // not changed.
    static void prepare(int argc = 0, char** argv = nullptr);

    // Our factor for a screen as Qt measures it (device-independent pixels at the desktop's
    // devicePixelRatio): the product is the largest, in steps of 0.01 and with our factor at most
    // kLargest, at which the canvas fits the screen in pixels: its available area less a title
    // bar above the window, and at least kBareScreenRoom pixels of its height left free where the
    // desktop reports no panel. The product is never below kSmallest.
    static double forScreen(const QRect& geometry, const QRect& availableGeometry, double devicePixelRatio = 1.0);

    // The factor a VANTELOR_SCALE of `requested` gets on a desktop of that ratio: raised so that
    // the product is at least kSmallest.
    static double forRequest(double requested, double devicePixelRatio = 1.0);

    // The factor as written into QT_SCALE_FACTOR: rounded up at kWrittenDigits significant
    // digits, so that Qt's product of it with the desktop's ratio is never below the one chosen
    // (at six digits rounded to the nearest, 1 / 1.2 gave a total of 0.9999996).
    static QByteArray environmentValue(double factor);

    static constexpr double kLargest = 1.5;
    static constexpr double kSmallest = 1.0;
    static constexpr int kWrittenDigits = 9;
    // Pixels.
    static constexpr int kTitleBarHeight = 40;
    static constexpr int kBareScreenRoom = 60;
    static constexpr int kFrameWidth = 8;
};
