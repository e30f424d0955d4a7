#pragma once

#include "ViewController.h"

#include <QWidget>

#include <memory>

class NativeWindowLoss;
class StatusBar;

// The application's window: a fixed canvas of 320x568 points on which every screen is laid out,
// scaled for the desktop by Qt's scale factor (see prepareDesktopScale()). It shows the root
// screen (normally Storyboard::instantiateInitialViewController()) under the status bar; dialogs,
// action sheets and presented screens go over it. Closing it quits the application the way a
// stop signal does (QuitAfterWork): a running recording is stopped and saved first, with its
// saving indicator on screen, and the window goes with the quit. Its X window destroyed by another
// client counts as a close.
// Its desktop keys are DesktopKeys'.
//
//     MainWindow::prepareDesktopScale(argc, argv); // before the QApplication exists
//     QApplication app(argc, argv);
//     MainWindow window;
//     window.setRootViewController(Storyboard::named("MainStoryboard").instantiateInitialViewController());
//     window.show();
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static MainWindow* current();

    void setRootViewController(const ViewControllerPtr& root);
    ViewController* rootViewController() const { return root_.get(); }
    StatusBar* statusBar() const { return statusBar_; }

    // Chooses Qt's scale factor for the screen the window opens on (DesktopScale::prepare()).
    static void prepareDesktopScale(int argc = 0, char** argv = nullptr);

    static constexpr int kCanvasWidth = 320;
    static constexpr int kCanvasHeight = 568;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void quitAfterWork();
    void keepInAvailableArea();

    ViewControllerPtr root_;
    std::unique_ptr<NativeWindowLoss> loss_;
    StatusBar* statusBar_ = nullptr;
};
