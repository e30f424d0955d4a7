#pragma once

#include <cstdint>
#include <vector>

struct AVFrame;
struct BgraFrame;

// Turns BGRA display pictures into YUV 4:2:0 (BT.601, limited range) of the encoder's size with
// libyuv's SIMD rows: the pixels are scaled bilinearly first, then converted. Measured about
// three times faster than swscale's fast-bilinear path and faster than converting first and
// scaling the planes (bench/MediaBench.cpp). One converter per thread.
class VideoFrameConverter {
public:
    // target: a writable AV_PIX_FMT_YUV420P frame with its buffers allocated.
    bool convert(const BgraFrame& source, AVFrame* target);

private:
    std::vector<std::uint8_t> scaled_;
};
