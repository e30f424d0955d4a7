#pragma once

#include <cstdint>
#include <vector>

// One picture of the display: 32-bit pixels in memory order B, G, R, A (the fourth byte is
// undefined on sources without alpha), rows of `stride` bytes.
struct BgraFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;

    // Makes room for a tightly packed picture of the given size; keeps the allocation when it fits.
    void reshape(int newWidth, int newHeight);
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * stride; }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * stride; }
};
