#pragma once

#include <QString>

#include <xcb/xcb.h>

// A test's own connection to an X server, for the helpers that act as desktop clients.
class XConnection {
public:
    explicit XConnection(const QString& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isOpen() const { return connection_ != nullptr; }
    xcb_connection_t* get() const { return connection_; }
    const xcb_screen_t* screen() const;
    // XCB_ATOM_NONE when the server cannot make it.
    xcb_atom_t atom(const char* name) const;
    // Whether the window has that property set.
    bool hasProperty(xcb_window_t window, xcb_atom_t property) const;

private:
    xcb_connection_t* connection_ = nullptr;
};
