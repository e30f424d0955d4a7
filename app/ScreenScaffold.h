#pragma once

#include <QString>

#include <functional>

class ImageView;
class QWidget;
class ViewController;

// The frame most screens share on the 320x568 canvas: a full-screen background, their own header
// under the status bar and the content view below it.
class ScreenScaffold {
public:
    // The full-screen "viewBackground.png", behind everything else.
    static ImageView* background(QWidget* screen);
    // The screen's own 320x44 header at y 20, built by GlobalFunction::serHeader.
    static QWidget* header(ViewController* screen, const QString& title, std::function<void()> back);
    // The 320x504 view below the header, adapted to the system's status bar.
    static QWidget* content(ViewController* screen);
};
