#pragma once

class QWidget;

// Where window-wide overlays (dialogs, action sheets) go: the application's main canvas when
// one is set (MainWindow sets itself), else the active window, else the first visible top-level
// widget.
class OverlayHost {
public:
    static QWidget* window();
    static void setWindow(QWidget* window);
};
