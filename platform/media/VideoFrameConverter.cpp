#include "VideoFrameConverter.h"

#include "BgraFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

bool VideoFrameConverter::convert(const BgraFrame& source, AVFrame* target)
{
    if (source.width <= 0 || source.height <= 0 || !target || target->format != AV_PIX_FMT_YUV420P)
        return false;
    const std::uint8_t* pixels = source.row(0);
    int stride = source.stride;
    if (source.width != target->width || source.height != target->height) {
        stride = target->width * 4;
        scaled_.resize(static_cast<std::size_t>(stride) * target->height);
        if (libyuv::ARGBScale(source.row(0), source.stride, source.width, source.height, scaled_.data(), stride,
                              target->width, target->height, libyuv::kFilterBilinear) != 0)
            return false;
        pixels = scaled_.data();
    }
    return libyuv::ARGBToI420(pixels, stride, target->data[0], target->linesize[0], target->data[1],
                              target->linesize[1], target->data[2], target->linesize[2], target->width,
                              target->height) == 0;
}
