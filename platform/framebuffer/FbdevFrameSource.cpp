/*
 * Maps the framebuffer device read-only and copies its visible area into BGRA frames. open() reads
 * the fixed layout (row length, memory size) and maps all device memory; each grab() rereads the
 * variable layout, so resolution, panning offsets and channel positions may change between grabs,
 * and checks it against the mapping before copying. close() undoes open() and may be called any
 * number of times.
 */
#include "FbdevFrameSource.h"

#include <QFile>

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

FbdevFrameSource::FbdevFrameSource(QString devicePath)
    : devicePath_(std::move(devicePath))
{
}

FbdevFrameSource::~FbdevFrameSource()
{
    close();
}

void FbdevFrameSource::close()
{
    if (map_)
        munmap(map_, mapBytes_);
    map_ = nullptr;
    mapBytes_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool FbdevFrameSource::open()
{
    // Reopening releases any earlier descriptor and mapping first.
    close();
    fd_ = ::open(QFile::encodeName(devicePath_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        setError(QStringLiteral("cannot open %1: %2").arg(devicePath_, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    fb_fix_screeninfo fixed{};
    // The fixed info supplies line_length and smem_len; readLayout fills size, depth, offsets and
    // shifts.
    if (ioctl(fd_, FBIOGET_FSCREENINFO, &fixed) != 0 || !readLayout()) {
        setError(QStringLiteral("%1 is not a framebuffer device").arg(devicePath_));
        close();
        return false;
    }
    // Only these two depths have a conversion in grab().
    if (bitsPerPixel_ != 32 && bitsPerPixel_ != 16) {
        setError(QStringLiteral("%1 uses %2-bit pixels").arg(devicePath_).arg(bitsPerPixel_));
        close();
        return false;
    }
    lineLength_ = static_cast<int>(fixed.line_length);
    mapBytes_ = fixed.smem_len;
    void* map = mmap(nullptr, mapBytes_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        map_ = nullptr;
        setError(QStringLiteral("cannot map %1").arg(devicePath_));
        close();
        return false;
    }
    map_ = static_cast<std::uint8_t*>(map);
    return true;
}

bool FbdevFrameSource::readLayout()
{
    fb_var_screeninfo variable{};
    if (ioctl(fd_, FBIOGET_VSCREENINFO, &variable) != 0)
        return false;
    size_ = QSize(static_cast<int>(variable.xres), static_cast<int>(variable.yres));
    bitsPerPixel_ = static_cast<int>(variable.bits_per_pixel);
    xOffset_ = static_cast<int>(variable.xoffset);
    yOffset_ = static_cast<int>(variable.yoffset);
    redShift_ = static_cast<int>(variable.red.offset);
    greenShift_ = static_cast<int>(variable.green.offset);
    blueShift_ = static_cast<int>(variable.blue.offset);
    return true;
}

bool FbdevFrameSource::grab(BgraFrame& frame)
{
    // The variable layout is reread on every grab so a mode change shows up at once.
    if (!map_ || !readLayout())
        return false;
    const int bytesPerPixel = bitsPerPixel_ / 8;
    // Example: 1024 x 768 at 32 bits with 4096-byte lines, panned to yoffset 768, needs (768 +
    // 768) * 4096 = 6 291 456 bytes of mapping.
    const std::size_t needed = static_cast<std::size_t>(yOffset_ + size_.height()) * lineLength_;
    // A layout that no longer fits the mapping made at open() fails the grab rather than reading
    // past it.
    if (needed > mapBytes_ || (xOffset_ + size_.width()) * bytesPerPixel > lineLength_) {
        setError(QStringLiteral("%1 changed its layout").arg(devicePath_));
        return false;
    }
    frame.reshape(size_.width(), size_.height());
    for (int y = 0; y < size_.height(); ++y) {
        const std::uint8_t* source = map_ + static_cast<std::size_t>(y + yOffset_) * lineLength_ + xOffset_ * bytesPerPixel;
        std::uint8_t* target = frame.row(y);
        // This channel order is taken as the frame's own, so the row is copied whole and the
        // fourth byte keeps the device's value.
        if (bitsPerPixel_ == 32 && redShift_ == 16 && greenShift_ == 8 && blueShift_ == 0) {
            std::memcpy(target, source, static_cast<std::size_t>(size_.width()) * 4);
            continue;
        }
        for (int x = 0; x < size_.width(); ++x, target += 4) {
            if (bitsPerPixel_ == 32) {
                std::uint32_t p;
                std::memcpy(&p, source + x * 4, 4);
                target[0] = static_cast<std::uint8_t>(p >> blueShift_);
                target[1] = static_cast<std::uint8_t>(p >> greenShift_);
                target[2] = static_cast<std::uint8_t>(p >> redShift_);
            } else {
                std::uint16_t p;
                std::memcpy(&p, source + x * 2, 2);
                // The fixed 565 fields are widened by shifting left: 0xFFFF gives blue 248, green
                // 252, red 248.
                target[0] = static_cast<std::uint8_t>((p & 0x1f) << 3);
                target[1] = static_cast<std::uint8_t>(((p >> 5) & 0x3f) << 2);
                target[2] = static_cast<std::uint8_t>(((p >> 11) & 0x1f) << 3);
            }
            target[3] = 0xff;
        }
    }
    return true;
}
