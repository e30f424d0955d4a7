/*
 * Watches the X events Qt receives for a destroy notice that names the widget's own native window,
 * then calls the callback. The filter is installed in the constructor and removed in the
 * destructor, and it never consumes an event.
 */
#include "NativeWindowLoss.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

NativeWindowLoss::NativeWindowLoss(QWidget* window, std::function<void()> lost)
    : window_(window)
    , lost_(std::move(lost))
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowLoss::~NativeWindowLoss()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

bool NativeWindowLoss::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || !window_)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // Masking off the top bit matches a destroy notice whether the server generated it or another
    // client sent it.
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY)
        return false;
    // A window Qt destroys itself is no longer the widget's by the time its notice comes.
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    const WId own = window_->internalWinId();
    // internalWinId() is 0 before a native window exists, so only a real window can match.
    if (own != 0 && destroyed->window == own && lost_)
        lost_();
    return false;
}
