// Keeps an X display busy with moving content until killed: a scrolling colour gradient with
// bouncing rectangles, 30 pictures per second.
//   vantelor-moving-content :N
#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s :DISPLAY\n", argv[0]);
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(argv[1], &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to %s\n", argv[1]);
        return 1;
    }
    // Draws on the root window of the first screen, covering its whole size.
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int w = screen->width_in_pixels;
    const int h = screen->height_in_pixels;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);

    constexpr int bands = 48;
    constexpr int boxes = 24;
    const auto start = std::chrono::steady_clock::now();
    for (long frame = 0;; ++frame) {
        // Horizontal bands whose colours scroll.
        for (int i = 0; i < bands; ++i) {
            // The phase moves 0.35 of a band per picture, so the pattern repeats after about 137
            // pictures, roughly 4.6 s.
            const double phase = (i + frame * 0.35) / bands * 2 * M_PI;
            // Each channel is 127 ± 120, so 7 to 247, within 8 bits.
            const std::uint32_t rgb = (std::uint32_t(127 + 120 * std::sin(phase)) << 16)
                | (std::uint32_t(127 + 120 * std::sin(phase + 2.1)) << 8) | std::uint32_t(127 + 120 * std::sin(phase + 4.2));
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb);
            // Integer edges tile the height exactly: with h 1334, band 0 covers rows 0 to 26 and
            // band 1 rows 27 to 54.
            const int y0 = i * h / bands;
            const xcb_rectangle_t band{0, static_cast<int16_t>(y0), static_cast<uint16_t>(w), static_cast<uint16_t>((i + 1) * h / bands - y0)};
            xcb_poly_fill_rectangle(c, screen->root, gc, 1, &band);
        }
        // Rectangles bouncing across the bands.
        for (int i = 0; i < boxes; ++i) {
            const double t = frame / 30.0;
            // The factor stays within 0.05 to 0.95 of w - 80, so each 80-pixel box stays on
            // screen.
            const int bx = static_cast<int>((0.5 + 0.45 * std::sin(t * (0.7 + 0.13 * i) + i)) * (w - 80));
            const int by = static_cast<int>((0.5 + 0.45 * std::cos(t * (0.5 + 0.11 * i) + 2 * i)) * (h - 80));
            // The colour depends only on the box's index, so each box keeps its colour.
            const std::uint32_t rgb = (0x9e3779b9u * (i + 1)) & 0xffffff;
            xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &rgb);
            const xcb_rectangle_t box{static_cast<int16_t>(bx), static_cast<int16_t>(by), 80, 80};
            xcb_poly_fill_rectangle(c, screen->root, gc, 1, &box);
        }
        // This round trip returns once the server has drawn everything sent, so no backlog builds
        // up, and it reveals a lost connection, which ends the program with 0.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (xcb_connection_has_error(c))
            return 0;
        // Sleeping to absolute times from the start keeps 30 per second without drift; after an
        // overrun it returns at once.
        std::this_thread::sleep_until(start + std::chrono::microseconds((frame + 1) * 1000000 / 30));
    }
}
