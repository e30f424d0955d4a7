#include "BgraFrame.h"

void BgraFrame::reshape(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    // Rows are tightly packed: 1920 x 1080 gives stride 7680 and 8 294 400 bytes.
    stride = newWidth * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * newHeight;
    if (storage && storage->bytes >= bytes)
        return;
    storage.reset();
    if (pixels.size() < bytes)
        pixels.resize(bytes);
}

void BgraFrame::adopt(std::shared_ptr<Storage> lent)
{
    storage = std::move(lent);
    // Swapping with an empty vector releases the capacity, not just the contents.
    std::vector<std::uint8_t>().swap(pixels);
}
