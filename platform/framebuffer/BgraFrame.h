#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One picture of the display: 32-bit pixels in memory order B, G, R, A (the fourth byte is
// undefined on sources without alpha), rows of `stride` bytes. The rows live in `pixels`, or in
// memory a frame source lent the frame (`storage`: for example a shared-memory segment that
// the X server writes the picture into, so that it never has to be copied).
struct BgraFrame {
    // Memory for the rows that outlives the source that made it; freed with the last frame that
    // holds it.
    struct Storage {
        virtual ~Storage() = default;
        std::uint8_t* data = nullptr;
        std::size_t bytes = 0;
    };

    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<std::uint8_t> pixels;
    std::shared_ptr<Storage> storage;

    // Makes room for a tightly packed picture of the given size in `storage` when it is large
    // enough, else in `pixels` (dropping the storage); keeps the allocation when it fits.
    void reshape(int newWidth, int newHeight);
    // Takes lent memory for the rows and gives back the frame's own.
    void adopt(std::shared_ptr<Storage> lent);
    std::uint8_t* data() { return storage ? storage->data : pixels.data(); }
    const std::uint8_t* data() const { return storage ? storage->data : pixels.data(); }
    std::uint8_t* row(int y) { return data() + static_cast<std::size_t>(y) * stride; }
    const std::uint8_t* row(int y) const { return data() + static_cast<std::size_t>(y) * stride; }
};
