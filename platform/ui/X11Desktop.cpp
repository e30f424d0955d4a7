/*
 * Reaches Qt's XCB connection through the X11 native interface and makes blocking round trips to
 * the server to intern atoms and read root window properties. hasWindowManager() chains these
 * steps: it interns the check atom, finds the root window, reads the check window id from the
 * root, then reads the same property on that window and requires it to name itself.
 */
#include "X11Desktop.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace {

// The window a WINDOW property of that window holds; XCB_WINDOW_NONE when it has none.
xcb_window_t windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    // Asks for one 32-bit item of type WINDOW; a missing property, another type or an empty value
    // leaves XCB_WINDOW_NONE.
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    xcb_window_t value = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    // XCB allocates the reply with malloc and the caller must free it; free(nullptr) does nothing
    // when the request failed.
    std::free(reply);
    return value;
}

} // namespace

xcb_connection_t* X11Desktop::connection()
{
    // qGuiApp is null before the application object exists, and nativeInterface() returns null on
    // platforms other than X11.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t X11Desktop::rootWindow(xcb_connection_t* connection)
{
    // Only the connection's first screen is used.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t X11Desktop::atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool X11Desktop::hasWindowManager()
{
    xcb_connection_t* connection = X11Desktop::connection();
    if (!connection)
        return false;
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t root = rootWindow(connection);
    if (check == XCB_ATOM_NONE || root == XCB_WINDOW_NONE)
        return false;
    // A window manager that ended leaves its id on the root window; the window itself went with it.
    const xcb_window_t checkWindow = windowProperty(connection, root, check);
    return checkWindow != XCB_WINDOW_NONE && windowProperty(connection, checkWindow, check) == checkWindow;
}
