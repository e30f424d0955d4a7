#include "ScreenMetrics.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <QMetaObject>
#include <QMutex>
#include <QScreen>
#include <QSemaphore>
#include <QThread>
#include <QWindow>

#include <cstdlib>
#include <memory>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

QMutex lastKnownMutex;
QSize lastKnown;

template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

xcb_connection_t* x11Connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X screen the application was started on.
xcb_screen_t* x11Screen(xcb_connection_t* connection)
{
    char* host = nullptr;
    int displayNumber = 0;
    int screenNumber = 0;
    if (!xcb_parse_display(nullptr, &host, &displayNumber, &screenNumber))
        screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.rem ? it.data : nullptr;
}

// Whether the server tells its monitors (RandR 1.5). A request of an extension the server lacks
// would close the connection.
bool hasRandrMonitors(xcb_connection_t* connection)
{
    static const bool has = [connection] {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
        if (!extension || !extension->present)
            return false;
        const XcbReply<xcb_randr_query_version_reply_t> version(
            xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr), &std::free);
        return version && (version->major_version > 1 || version->minor_version >= 5);
    }();
    return has;
}

// The size in pixels of the RandR monitor that Qt shows as this screen: the one of the same name,
// else the one at the same place (Qt keeps a screen's origin in pixels). Empty without RandR 1.5.
QSize x11MonitorSize(xcb_connection_t* connection, xcb_screen_t* root, const QScreen& screen)
{
    if (!hasRandrMonitors(connection))
        return {};
    const QByteArray name = screen.name().toUtf8();
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 1, quint16(name.size()), name.constData());
    const xcb_randr_get_monitors_cookie_t monitorsCookie = xcb_randr_get_monitors(connection, root->root, 1);
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    const XcbReply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection, monitorsCookie, nullptr), &std::free);
    if (!monitors)
        return {};
    QSize atSamePlace;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& monitor = *it.data;
        const QSize size(monitor.width, monitor.height);
        if (atom && atom->atom != XCB_ATOM_NONE && monitor.name == atom->atom)
            return size;
        if (QPoint(monitor.x, monitor.y) == screen.geometry().topLeft() && atSamePlace.isEmpty())
            atSamePlace = size;
    }
    return atSamePlace;
}

// Qt keeps screen sizes in logical units rounded to whole numbers, so multiplying back by the
// pixel ratio can miss by one (640 pixels under a scale of 1.5 come back as 641). On X11 the
// size comes from the server: the screen's RandR monitor, or the X screen itself when Qt sees
// only one screen and the server has no monitors to tell. Elsewhere the product is the best known.
QSize pixelSizeOf(const QScreen* screen)
{
    if (!screen)
        return {};
    if (xcb_connection_t* connection = x11Connection()) {
        if (xcb_screen_t* root = x11Screen(connection)) {
            if (const QSize monitor = x11MonitorSize(connection, root, *screen); !monitor.isEmpty())
                return monitor;
            if (QGuiApplication::screens().size() == 1)
                return QSize(root->width_in_pixels, root->height_in_pixels);
        }
    }
    return (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
}

// The screen of the window the user works in: the focused one, else the first shown, else the
// primary screen.
const QScreen* windowScreen()
{
    if (const QWindow* focused = QGuiApplication::focusWindow())
        return focused->screen();
    for (const QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() != Qt::ToolTip && window->type() != Qt::Popup)
            return window->screen();
    }
    return QGuiApplication::primaryScreen();
}

QSize readOnMainThread()
{
    const QSize size = pixelSizeOf(windowScreen());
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
