/*
 * Creates a black window across the full width of one screen edge, marks it as a dock and sets its
 * strut properties, so a window manager on the display reserves that strip.
 */
#include "DockPanel.h"

#include <array>

DockPanel::DockPanel(const QString& display, Edge edge, int height)
    : x_(display)
{
    if (!x_.isOpen())
        return;
    xcb_connection_t* connection = x_.get();
    const xcb_screen_t* screen = x_.screen();
    const int width = screen->width_in_pixels;
    // At the bottom the panel starts height pixels above the screen's lower edge.
    const int y = edge == Edge::Top ? 0 : screen->height_in_pixels - height;

    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->black_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, int16_t(y), uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);

    const xcb_atom_t dock = x_.atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &dock);
    // left, right, top, bottom, then the start and end of each strip along its edge.
    std::array<uint32_t, 12> strut{};
    // For a 1280-pixel-wide, 30-pixel top panel the array is 30 at index 2 (top) and 1279 at index
    // 9 (end of the top strip); every start index stays 0.
    const uint32_t last = uint32_t(width - 1);
    if (edge == Edge::Top) {
        strut[2] = uint32_t(height);
        strut[9] = last;
    } else {
        strut[3] = uint32_t(height);
        strut[11] = last;
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL,
                        32, uint32_t(strut.size()), strut.data());
    // The first four values (left, right, top, bottom) also form the plain _NET_WM_STRUT for
    // window managers that read only that property.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, x_.atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4,
                        strut.data());
    const char title[] = "panel";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(title) - 1, title);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    // Errors are not checked, so this only records that the requests were sent and flushed.
    shown_ = true;
}
