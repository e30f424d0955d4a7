#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct BgraFrame;

// Turns BGRA display pictures into YUV 4:2:0 (BT.601, limited range) of the encoder's size with
// libyuv's SIMD rows: the pixels are scaled bilinearly first, then converted. The scaled pixels
// go through a band of a few rows that stays in the core's cache instead of a whole scaled
// picture that does not; the result is the same as scaling the whole picture at once. Measured
// faster than converting first and scaling the planes, and than swscale, at both output sizes of
// a 750x1334 display (bench/MediaBench.cpp). One converter per thread.
class VideoFrameConverter {
public:
    // target: a writable AV_PIX_FMT_YUV420P frame with its buffers allocated.
    bool convert(const BgraFrame& source, AVFrame* target);

private:
    bool scaleAndConvert(const BgraFrame& source, AVFrame* target);

    std::vector<std::uint8_t> band_;
};
