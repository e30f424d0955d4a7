#include "VideoFrameConverter.h"

#include "BgraFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstddef>

namespace {

// Rows scaled and converted at a time: even (4:2:0 pairs rows), and small enough that the band
// (about 93 KB at 728 pixels) stays in the core's own cache between the two steps; 16 rows were
// slower at preset 0's size, 64 no faster.
constexpr int bandRows = 32;

} // namespace

bool VideoFrameConverter::convert(const BgraFrame& source, AVFrame* target)
{
    if (source.width <= 0 || source.height <= 0 || !target || target->format != AV_PIX_FMT_YUV420P)
        return false;
    if (source.width != target->width || source.height != target->height)
        return scaleAndConvert(source, target);
    return libyuv::ARGBToI420(source.row(0), source.stride, target->data[0], target->linesize[0], target->data[1],
                              target->linesize[1], target->data[2], target->linesize[2], target->width,
                              target->height) == 0;
}

bool VideoFrameConverter::scaleAndConvert(const BgraFrame& source, AVFrame* target)
{
    const int width = target->width;
    const int height = target->height;
    const int stride = width * 4;
    band_.resize(static_cast<std::size_t>(stride) * bandRows);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        // libyuv writes a clipped rectangle at its place in the whole destination picture; the
        // band stands in for that picture's rows top..top+rows.
        const auto bandBase = reinterpret_cast<std::uintptr_t>(band_.data()) - static_cast<std::uintptr_t>(top) * stride;
        if (libyuv::ARGBScaleClip(source.row(0), source.stride, source.width, source.height,
                                  reinterpret_cast<std::uint8_t*>(bandBase), stride, width, height, 0, top, width, rows,
                                  libyuv::kFilterBilinear) != 0)
            return false;
        const int chroma = top / 2;
        if (libyuv::ARGBToI420(band_.data(), stride, target->data[0] + static_cast<std::ptrdiff_t>(top) * target->linesize[0],
                               target->linesize[0], target->data[1] + static_cast<std::ptrdiff_t>(chroma) * target->linesize[1],
                               target->linesize[1], target->data[2] + static_cast<std::ptrdiff_t>(chroma) * target->linesize[2],
                               target->linesize[2], width, rows) != 0)
            return false;
    }
    return true;
}
