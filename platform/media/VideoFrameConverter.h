#pragma once

struct AVFrame;
struct BgraFrame;

// Turns BGRA display pictures into YUV 4:2:0 (BT.601, limited range) of the encoder's size with
// libyuv's SIMD rows: the colour conversion runs at the display's size, then the three planes
// are scaled bilinearly (cheaper than scaling 4-byte pixels). Measured faster than swscale's
// fast-bilinear path; see bench/. One converter per thread.
class VideoFrameConverter {
public:
    VideoFrameConverter() = default;
    ~VideoFrameConverter();
    VideoFrameConverter(const VideoFrameConverter&) = delete;
    VideoFrameConverter& operator=(const VideoFrameConverter&) = delete;

    // target: a writable AV_PIX_FMT_YUV420P frame with its buffers allocated.
    bool convert(const BgraFrame& source, AVFrame* target);

private:
    AVFrame* intermediate_ = nullptr;
};
