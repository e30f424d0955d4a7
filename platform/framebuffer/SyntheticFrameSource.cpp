/*
 * Computes frames from a size held under a mutex plus atomic failure and grab counters, so
 * resize() and setFailing() may run on other threads.
 */
#include "SyntheticFrameSource.h"

#include <algorithm>
#include <cstring>

SyntheticFrameSource::SyntheticFrameSource(QSize size, std::uint32_t backgroundBgra)
    : size_(size)
    , background_(backgroundBgra)
{
}

QSize SyntheticFrameSource::size() const
{
    std::lock_guard lock(mutex_);
    return size_;
}

void SyntheticFrameSource::resize(QSize size)
{
    std::lock_guard lock(mutex_);
    size_ = size;
}

bool SyntheticFrameSource::grab(BgraFrame& frame)
{
    if (failing_)
        return false;
    // Read once, so a resize during the grab cannot change the loops' bounds.
    const QSize now = size();
    const std::uint64_t step = grabs_++;
    frame.reshape(now.width(), now.height());
    const int bandWidth = std::max(1, now.width() / 8);
    // The band moves 4 pixels per grab and is clipped at the right edge: width 640 gives an
    // 80-pixel band, and grab 159 starts at 636 showing 4 columns.
    const int bandStart = static_cast<int>((step * 4) % std::max(1, now.width()));
    for (int y = 0; y < now.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(frame.row(y));
        std::fill(row, row + now.width(), background_);
        // Grey runs from 0 on the top row to 255 on the bottom; max guards a height of 1.
        const std::uint8_t shade = static_cast<std::uint8_t>(y * 255 / std::max(1, now.height() - 1));
        for (int x = bandStart; x < std::min(now.width(), bandStart + bandWidth); ++x)
            row[x] = 0xff000000u | (shade << 16) | (shade << 8) | shade;
    }
    return true;
}
