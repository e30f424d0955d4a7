#include "ScreenMetrics.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QMetaObject>
#include <QMutex>
#include <QScreen>
#include <QSemaphore>
#include <QThread>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

QMutex lastKnownMutex;
QSize lastKnown;

// The X screen's own size in pixels; empty when the application does not run on X11.
QSize x11RootSize()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    char* host = nullptr;
    int displayNumber = 0;
    int screenNumber = 0;
    if (!xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber))
        screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? QSize(it.data->width_in_pixels, it.data->height_in_pixels) : QSize();
}

// Qt keeps screen sizes in logical units rounded to whole numbers, so multiplying back by the
// pixel ratio can miss by one (640 pixels under a scale of 1.5 come back as 641). One screen on
// X11 is the X screen itself, whose size is exact; elsewhere the product is the best known.
QSize pixelSizeOf(const QScreen* screen)
{
    if (!screen)
        return {};
    if (QGuiApplication::screens().size() == 1) {
        if (const QSize root = x11RootSize(); !root.isEmpty())
            return root;
    }
    return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
}

QSize readOnMainThread()
{
    const QSize size = pixelSizeOf(QGuiApplication::primaryScreen());
    QMutexLocker lock(&lastKnownMutex);
    lastKnown = size;
    return size;
}

} // namespace

QSize ScreenMetrics::pixelSize()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return {};
    if (QThread::currentThread() == app->thread())
        return readOnMainThread();

    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(app, [done] {
        readOnMainThread();
        done->release();
    });
    done->tryAcquire(1, 2000);
    QMutexLocker lock(&lastKnownMutex);
    return lastKnown;
}

bool ScreenMetrics::isPortrait()
{
    const QSize size = pixelSize();
    return size.height() > size.width();
}
