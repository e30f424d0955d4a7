#pragma once

#include "FrameSource.h"

#include <cstdint>

// Reads the Linux framebuffer device (console without an X server). 32-bit pixels in any
// channel order and 16-bit RGB565 are turned into BGRA.
class FbdevFrameSource : public FrameSource {
public:
    explicit FbdevFrameSource(QString devicePath = QStringLiteral("/dev/fb0"));
    ~FbdevFrameSource() override;

    bool open() override;
    QSize size() const override { return size_; }
    bool grab(BgraFrame& frame) override;
    QString name() const override { return QStringLiteral("fbdev:%1").arg(devicePath_); }

private:
    void close();
    bool readLayout();

    QString devicePath_;
    int fd_ = -1;
    std::uint8_t* map_ = nullptr;
    std::size_t mapBytes_ = 0;
    QSize size_;
    int bitsPerPixel_ = 0;
    int lineLength_ = 0;
    int xOffset_ = 0;
    int yOffset_ = 0;
    int redShift_ = 16;
    int greenShift_ = 8;
    int blueShift_ = 0;
};
