/*
 * Opens an XCB connection to the named display, takes the root window and size of the first screen
 * in the setup, and creates one graphics context on that root. fill() sets the context's
 * foreground and paints a rectangle on the root, then calls sync(), so the drawing has reached the
 * server before anything captures it. A failed connection leaves connection_ null, which
 * isConnected() reports and the destructor checks.
 */
#include "DisplayPainter.h"

#include <xcb/xcb.h>

#include <cstdlib>

DisplayPainter::DisplayPainter(const QString& display)
{
    int screenNumber = 0;
    connection_ = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected. The null left behind marks the failure.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;
    size_ = QSize(screen->width_in_pixels, screen->height_in_pixels);
    // The id is chosen on the client side. The context is then created with no values, so it
    // starts with the server's defaults.
    gc_ = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc_, root_, 0, nullptr);
}

DisplayPainter::~DisplayPainter()
{
    if (connection_) {
        xcb_free_gc(connection_, gc_);
        xcb_disconnect(connection_);
    }
}

void DisplayPainter::fill(const QRect& rect, std::uint32_t rgb)
{
    // TrueColor 24-bit visuals take the pixel as 0x00RRGGBB.
    xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &rgb);
    // X rectangles use 16-bit fields, so the coordinates are narrowed here.
    const xcb_rectangle_t r{static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                            static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())};
    xcb_poly_fill_rectangle(connection_, root_, gc_, 1, &r);
    sync();
}

void DisplayPainter::sync()
{
    // The server handles requests in order, so once this round-trip reply arrives, all earlier
    // drawing is done. The reply is freed with free().
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}
