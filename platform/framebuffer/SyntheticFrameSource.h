#pragma once

#include "FrameSource.h"

#include <atomic>
#include <cstdint>
#include <mutex>

// A display made of computed pictures: a vertical gradient band that moves one step per grab
// over a fixed background colour. Its size can change between grabs, as a resized display's
// would. Safe to resize from another thread.
class SyntheticFrameSource : public FrameSource {
public:
    explicit SyntheticFrameSource(QSize size, std::uint32_t backgroundBgra = 0xff204080);

    bool open() override { return true; }
    QSize size() const override;
    bool grab(BgraFrame& frame) override;
    QString name() const override { return QStringLiteral("synthetic"); }

    void resize(QSize size);
    // Makes every following grab fail (a display that went away), or work again.
    void setFailing(bool failing) { failing_ = failing; }
    std::uint64_t grabCount() const { return grabs_; }

private:
    mutable std::mutex mutex_;
    QSize size_;
    std::uint32_t background_;
    std::atomic<bool> failing_{false};
    std::atomic<std::uint64_t> grabs_{0};
};
