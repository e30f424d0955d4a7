#include "VideoFrameConverter.h"

#include "BgraFrame.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <libyuv/convert.h>
#include <libyuv/scale.h>

VideoFrameConverter::~VideoFrameConverter()
{
    av_frame_free(&intermediate_);
}

bool VideoFrameConverter::convert(const BgraFrame& source, AVFrame* target)
{
    if (source.width <= 0 || source.height <= 0 || !target || target->format != AV_PIX_FMT_YUV420P)
        return false;
    if (source.width == target->width && source.height == target->height) {
        return libyuv::ARGBToI420(source.row(0), source.stride,
                                  target->data[0], target->linesize[0],
                                  target->data[1], target->linesize[1],
                                  target->data[2], target->linesize[2],
                                  source.width, source.height) == 0;
    }
    if (!intermediate_ || intermediate_->width != source.width || intermediate_->height != source.height) {
        av_frame_free(&intermediate_);
        intermediate_ = av_frame_alloc();
        intermediate_->format = AV_PIX_FMT_YUV420P;
        intermediate_->width = source.width;
        intermediate_->height = source.height;
        if (av_frame_get_buffer(intermediate_, 32) < 0) {
            av_frame_free(&intermediate_);
            return false;
        }
    }
    AVFrame* mid = intermediate_;
    if (libyuv::ARGBToI420(source.row(0), source.stride, mid->data[0], mid->linesize[0], mid->data[1],
                           mid->linesize[1], mid->data[2], mid->linesize[2], source.width, source.height) != 0)
        return false;
    return libyuv::I420Scale(mid->data[0], mid->linesize[0], mid->data[1], mid->linesize[1], mid->data[2],
                             mid->linesize[2], mid->width, mid->height,
                             target->data[0], target->linesize[0], target->data[1], target->linesize[1],
                             target->data[2], target->linesize[2], target->width, target->height,
                             libyuv::kFilterBilinear) == 0;
}
