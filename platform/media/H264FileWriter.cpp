#include "H264FileWriter.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

H264FileWriter::~H264FileWriter()
{
    release();
}

bool H264FileWriter::fail(const QString& what, int code)
{
    error_ = code ? QStringLiteral("%1: %2").arg(what, avErrorText(code)) : what;
    return false;
}

void H264FileWriter::release()
{
    avcodec_free_context(&codec_);
    av_packet_free(&packet_);
    if (format_) {
        if (format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    stream_ = nullptr;
    headerWritten_ = false;
}

bool H264FileWriter::open(const QString& path, const Settings& settings)
{
    if (openFile(path, settings))
        return true;
    release();
    return false;
}

bool H264FileWriter::openFile(const QString& path, const Settings& settings)
{
    release();
    settings_ = settings;
    lastFrameNumber_ = -1;
    framesWritten_ = 0;
    error_.clear();

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        return fail(QStringLiteral("libx264 encoder not available"), 0);
    const QByteArray fileName = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&format_, nullptr, "mp4", fileName.constData());
    if (rc < 0)
        return fail(QStringLiteral("cannot create MP4 muxer"), rc);

    codec_ = avcodec_alloc_context3(encoder);
    codec_->width = settings.width;
    codec_->height = settings.height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = AVRational{1, settings.fps};
    codec_->framerate = AVRational{settings.fps, 1};
    codec_->bit_rate = settings.bitRate;
    codec_->gop_size = settings.fps;
    codec_->max_b_frames = 0;
    codec_->profile = FF_PROFILE_H264_MAIN;
    codec_->level = 32;
    codec_->thread_count = settings.threads;
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(codec_->priv_data, "preset", "veryfast", 0);
    av_opt_set(codec_->priv_data, "profile", "main", 0);
    rc = avcodec_open2(codec_, encoder, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot open the H.264 encoder"), rc);

    stream_ = avformat_new_stream(format_, nullptr);
    stream_->time_base = codec_->time_base;
    avcodec_parameters_from_context(stream_->codecpar, codec_);

    rc = avio_open(&format_->pb, fileName.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail(QStringLiteral("cannot create %1").arg(path), rc);
    AVDictionary* options = nullptr;
    const QByteArray timescale = QByteArray::number(settings.fps);
    av_dict_set(&options, "video_track_timescale", timescale.constData(), 0);
    av_dict_set(&options, "movie_timescale", timescale.constData(), 0);
    rc = avformat_write_header(format_, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(QStringLiteral("cannot write the MP4 header"), rc);
    headerWritten_ = true;
    packet_ = av_packet_alloc();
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
    if (!headerWritten_)
        return fail(QStringLiteral("the file is not open"), 0);
    if (frameNumber <= lastFrameNumber_)
        return fail(QStringLiteral("frame number %1 does not grow").arg(frameNumber), 0);
    frame->pts = frameNumber;
    const int rc = avcodec_send_frame(codec_, frame);
    if (rc < 0)
        return fail(QStringLiteral("cannot encode a frame"), rc);
    lastFrameNumber_ = frameNumber;
    ++framesWritten_;
    return drain(false);
}

bool H264FileWriter::drain(bool flushing)
{
    for (;;) {
        const int rc = avcodec_receive_packet(codec_, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("cannot encode a frame"), rc);
        packet_->duration = 1;
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_write_frame(format_, packet_);
        av_packet_unref(packet_);
        if (written < 0)
            return fail(QStringLiteral("cannot write a frame"), written);
    }
}

bool H264FileWriter::finish()
{
    if (!headerWritten_) {
        release();
        return false;
    }
    bool ok = avcodec_send_frame(codec_, nullptr) >= 0 && drain(true);
    const int rc = av_write_trailer(format_);
    if (rc < 0)
        ok = fail(QStringLiteral("cannot finish the MP4 file"), rc);
    if (format_->pb && avio_closep(&format_->pb) < 0)
        ok = fail(QStringLiteral("cannot close the MP4 file"), 0);
    release();
    return ok;
}
