#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QWidget>

#include <functional>

// Tells when a top-level widget's X window is destroyed by another client (a window manager or
// a tool such as `xdotool windowclose`) while the widget still counts it as its own: Qt does not
// notice, and the application would live on with nothing on screen.
// Main thread: made and destroyed there, and lost() runs there, where Qt hands X events over.
class NativeWindowLoss : public QAbstractNativeEventFilter {
public:
    NativeWindowLoss(QWidget* window, std::function<void()> lost);
    ~NativeWindowLoss() override;
    NativeWindowLoss(const NativeWindowLoss&) = delete;
    NativeWindowLoss& operator=(const NativeWindowLoss&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> window_;
    std::function<void()> lost_;
};
