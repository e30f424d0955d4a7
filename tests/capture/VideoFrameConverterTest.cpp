/*
 * Checks that VideoFrameConverter, turning a BGRA frame into a YUV420P AVFrame at another size,
 * gives exactly the bytes got by scaling the whole frame bilinearly with libyuv and then
 * converting it to I420. Helpers build a noisy source, allocate pictures and compare planes, and
 * each parameter case pairs a display size with an output size.
 */
#include "BgraFrame.h"
#include "VideoFrameConverter.h"

#include <QSize>

extern "C" {
#include <libavutil/frame.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Picture = std::unique_ptr<AVFrame, FrameDeleter>;

Picture yuvPicture(QSize size)
{
    Picture picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = size.width();
    picture->height = size.height();
    // The buffer is allocated with 32-byte alignment, so linesize may exceed the width; a failed
    // allocation is recorded but the picture is still returned.
    EXPECT_GE(av_frame_get_buffer(picture.get(), 32), 0);
    return picture;
}

// Noise on gradients, so that every filter tap of the scaler matters.
BgraFrame grainyFrame(QSize size)
{
    BgraFrame frame;
    frame.reshape(size.width(), size.height());
    // A fixed seed gives every run the same noise, so a mismatch can be reproduced.
    std::mt19937 random(11);
    for (int y = 0; y < size.height(); ++y) {
        std::uint8_t* p = frame.row(y);
        for (int x = 0; x < size.width(); ++x, p += 4) {
            // The cast wraps values over 255: x = 250 with noise 10 gives 260, stored as 4.
            p[0] = static_cast<std::uint8_t>(x + (random() & 31));
            p[1] = static_cast<std::uint8_t>(y + (random() & 31));
            p[2] = static_cast<std::uint8_t>(x ^ y);
            p[3] = 255;
        }
    }
    return frame;
}

// The whole picture scaled at once, then converted: what the converter's bands must add up to.
Picture referencePicture(const BgraFrame& source, QSize size)
{
    // Rows are packed tightly at width * 4 bytes, which the scale and conversion calls are given
    // as the stride.
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(size.width()) * 4 * size.height());
    libyuv::ARGBScale(source.row(0), source.stride, source.width, source.height, scaled.data(), size.width() * 4,
                      size.width(), size.height(), libyuv::kFilterBilinear);
    Picture picture = yuvPicture(size);
    libyuv::ARGBToI420(scaled.data(), size.width() * 4, picture->data[0], picture->linesize[0], picture->data[1],
                       picture->linesize[1], picture->data[2], picture->linesize[2], size.width(), size.height());
    return picture;
}

bool samePlanes(const AVFrame* a, const AVFrame* b)
{
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are half size by integer division, so for 640x482 the U and V planes each
        // hold 320x241.
        const int width = plane ? a->width / 2 : a->width;
        const int rows = plane ? a->height / 2 : a->height;
        for (int y = 0; y < rows; ++y) {
            // Only the visible width is compared, so padding left by the alignment never causes a
            // mismatch.
            if (std::memcmp(a->data[plane] + y * a->linesize[plane], b->data[plane] + y * b->linesize[plane], width) != 0)
                return false;
        }
    }
    return true;
}

struct ConversionCase {
    QSize display;
    QSize output;
};

class VideoFrameConverterTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(VideoFrameConverterTest, BandsGiveTheSamePictureAsScalingTheWholeFrame)
{
    const BgraFrame source = grainyFrame(GetParam().display);
    Picture converted = yuvPicture(GetParam().output);
    VideoFrameConverter converter;
    // A failed conversion stops the test before the comparison.
    ASSERT_TRUE(converter.convert(source, converted.get()));
    const Picture expected = referencePicture(source, GetParam().output);
    EXPECT_TRUE(samePlanes(converted.get(), expected.get()));
}

// Both presets of a 750x1334 display, a height that is no multiple of the band, an upscale and
// a picture that needs no scaling.
INSTANTIATE_TEST_SUITE_P(Sizes, VideoFrameConverterTest,
                         ::testing::Values(ConversionCase{{750, 1334}, {728, 1280}},
                                           ConversionCase{{750, 1334}, {728, 480}},
                                           ConversionCase{{640, 1136}, {540, 958}},
                                           ConversionCase{{320, 240}, {640, 482}},
                                           ConversionCase{{64, 48}, {64, 48}}));

} // namespace
