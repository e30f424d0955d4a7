/*
 * Finds the overlay host: the registered window (held by a QPointer, which reads null once that
 * widget is destroyed), else the active window, else the first visible top-level widget, else
 * null.
 */
#include "OverlayHost.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& mainWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

QWidget* OverlayHost::window()
{
    if (mainWindow())
        return mainWindow();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            return top;
    return nullptr;
}

void OverlayHost::setWindow(QWidget* window)
{
    mainWindow() = window;
}
