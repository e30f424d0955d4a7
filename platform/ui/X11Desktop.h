#pragma once

#include <xcb/xcb.h>

// The X display Qt's application runs on, for what Qt does not say: atoms and what the window
// manager publishes on the root window.
// Main thread, once the application object exists; off X (offscreen, Wayland, a framebuffer)
// there is no connection and no window manager.
class X11Desktop {
public:
    // Qt's connection to the X server; null off X.
    static xcb_connection_t* connection();
    // The root window of the connection's first screen; XCB_WINDOW_NONE when there is none.
    static xcb_window_t rootWindow(xcb_connection_t* connection);
    // XCB_ATOM_NONE when the server cannot make it.
    static xcb_atom_t atom(xcb_connection_t* connection, const char* name);

    // Whether a window manager following the EWMH runs on the display (its check window is on the
    // root window and names itself): it frames new windows and places them as it sees fit.
    static bool hasWindowManager();
};
