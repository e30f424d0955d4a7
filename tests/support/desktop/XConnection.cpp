/*
 * Owns one xcb connection to a named display. A failed connect leaves it closed, so isOpen reports
 * false. atom and hasProperty each make one blocking round trip and free their reply themselves.
 */
#include "XConnection.h"

#include <cstdlib>
#include <cstring>

XConnection::XConnection(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(display.toLatin1().constData(), nullptr);
    // xcb_connect returns an object that must be disconnected even when it reports an error.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
}

XConnection::~XConnection()
{
    if (connection_)
        xcb_disconnect(connection_);
}

const xcb_screen_t* XConnection::screen() const
{
    // The first screen listed in the setup.
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

xcb_atom_t XConnection::atom(const char* name) const
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

bool XConnection::hasProperty(xcb_window_t window, xcb_atom_t property) const
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, XCB_ATOM_ANY, 0, 0), nullptr);
    const bool has = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return has;
}
