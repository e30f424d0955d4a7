#include "H264FileWriter.h"

#include <QByteArray>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

bool H264FileWriter::open(const QString& path, const Settings& settings)
{
    settings_ = settings;
    lastFrameNumber_ = -1;
    framesWritten_ = 0;
    const auto configure = [&settings](AVCodecContext* codec) {
        codec->width = settings.width;
        codec->height = settings.height;
        codec->pix_fmt = AV_PIX_FMT_YUV420P;
        codec->time_base = AVRational{1, settings.fps};
        codec->framerate = AVRational{settings.fps, 1};
        codec->bit_rate = settings.bitRate;
        codec->gop_size = settings.fps;
        codec->max_b_frames = 0;
        codec->profile = FF_PROFILE_H264_MAIN;
        codec->level = 32;
        codec->thread_count = settings.threads;
        codec->color_range = AVCOL_RANGE_MPEG;
        codec->colorspace = AVCOL_SPC_SMPTE170M;
        av_opt_set(codec->priv_data, "preset", "veryfast", 0);
        // Each picture leaves the encoder as soon as it is encoded (no look-ahead, the threads
        // share a picture's slices): a killed recorder loses no pictures still held inside it,
        // which look-ahead and frame threads made 0.8 s at 15 fps, for no measurable gain.
        av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
        av_opt_set(codec->priv_data, "profile", "main", 0);
    };
    // A picture's number is its time: track and movie time scales are the frame rate.
    AVDictionary* options = nullptr;
    const QByteArray timescale = QByteArray::number(settings.fps);
    av_dict_set(&options, "video_track_timescale", timescale.constData(), 0);
    av_dict_set(&options, "movie_timescale", timescale.constData(), 0);
    if (settings.fragmented) {
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        // A fragment may start between key frames: it is read on from the one before it.
        const QByteArray fragmentMicroseconds = QByteArray::number(std::llround(fragmentSeconds * 1e6));
        av_dict_set(&options, "frag_duration", fragmentMicroseconds.constData(), 0);
        // Straight to the disk: nothing waits in a buffer for a crash to lose, and a full disk
        // shows at the write that meets it.
        av_dict_set(&options, "flush_packets", "1", 0);
    }
    const bool opened = output_.open(path, "mp4", avcodec_find_encoder_by_name("libx264"), configure, &options,
                                     QStringLiteral("H.264"));
    av_dict_free(&options);
    if (!opened) {
        output_.release();
        return false;
    }
    output_.setPacketDuration(1);
    return true;
}

AVFrame* H264FileWriter::allocateFrame() const
{
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = settings_.width;
    frame->height = settings_.height;
    if (av_frame_get_buffer(frame, 32) < 0)
        av_frame_free(&frame);
    return frame;
}

bool H264FileWriter::write(AVFrame* frame, std::int64_t frameNumber)
{
    if (!output_.isOpen())
        return output_.fail(QStringLiteral("the file is not open"), 0);
    if (frameNumber <= lastFrameNumber_)
        return output_.fail(QStringLiteral("frame number %1 does not grow").arg(frameNumber), 0);
    frame->pts = frameNumber;
    if (!output_.send(frame))
        return false;
    lastFrameNumber_ = frameNumber;
    ++framesWritten_;
    return true;
}

bool H264FileWriter::finish()
{
    return output_.finish();
}
