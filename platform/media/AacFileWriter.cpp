#include "AacFileWriter.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace {

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

AacFileWriter::~AacFileWriter()
{
    release();
}

bool AacFileWriter::fail(const QString& what, int code)
{
    error_ = code ? QStringLiteral("%1: %2").arg(what, avErrorText(code)) : what;
    return false;
}

void AacFileWriter::release()
{
    avcodec_free_context(&codec_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    if (format_) {
        if (format_->pb)
            avio_closep(&format_->pb);
        avformat_free_context(format_);
        format_ = nullptr;
    }
    stream_ = nullptr;
}

bool AacFileWriter::open(const QString& path, const Settings& settings)
{
    if (openFile(path, settings))
        return true;
    release();
    return false;
}

bool AacFileWriter::openFile(const QString& path, const Settings& settings)
{
    release();
    settings_ = settings;
    buffered_ = 0;
    nextPts_ = 0;
    samplesIn_ = 0;
    error_.clear();

    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder)
        return fail(QStringLiteral("AAC encoder not available"), 0);
    const QByteArray fileName = QFile::encodeName(path);
    int rc = avformat_alloc_output_context2(&format_, nullptr, "ipod", fileName.constData());
    if (rc < 0)
        return fail(QStringLiteral("cannot create the M4A muxer"), rc);

    codec_ = avcodec_alloc_context3(encoder);
    codec_->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec_->sample_rate = settings.sampleRate;
    av_channel_layout_default(&codec_->ch_layout, settings.channels);
    codec_->bit_rate = settings.bitRate;
    codec_->profile = FF_PROFILE_AAC_LOW;
    codec_->time_base = AVRational{1, settings.sampleRate};
    codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(codec_, encoder, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot open the AAC encoder"), rc);

    stream_ = avformat_new_stream(format_, nullptr);
    stream_->time_base = codec_->time_base;
    avcodec_parameters_from_context(stream_->codecpar, codec_);

    frame_ = av_frame_alloc();
    frame_->format = codec_->sample_fmt;
    frame_->nb_samples = codec_->frame_size;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    frame_->sample_rate = settings.sampleRate;
    if (av_frame_get_buffer(frame_, 0) < 0)
        return fail(QStringLiteral("out of memory"), 0);
    packet_ = av_packet_alloc();

    rc = avio_open(&format_->pb, fileName.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return fail(QStringLiteral("cannot create %1").arg(path), rc);
    rc = avformat_write_header(format_, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot write the M4A header"), rc);
    return true;
}

bool AacFileWriter::write(const std::int16_t* samples, int frameCount)
{
    if (!codec_)
        return fail(QStringLiteral("the file is not open"), 0);
    const int channels = settings_.channels;
    samplesIn_ += frameCount;
    while (frameCount > 0) {
        if (av_frame_make_writable(frame_) < 0)
            return fail(QStringLiteral("out of memory"), 0);
        const int take = std::min(frameCount, codec_->frame_size - buffered_);
        for (int c = 0; c < channels; ++c) {
            auto* plane = reinterpret_cast<float*>(frame_->data[c]) + buffered_;
            for (int i = 0; i < take; ++i)
                plane[i] = samples[i * channels + c] * (1.0f / 32768.0f);
        }
        samples += static_cast<std::ptrdiff_t>(take) * channels;
        frameCount -= take;
        buffered_ += take;
        if (buffered_ == codec_->frame_size && !encodeFrame(buffered_))
            return false;
    }
    return true;
}

bool AacFileWriter::encodeFrame(int frameCount)
{
    frame_->nb_samples = frameCount;
    frame_->pts = nextPts_;
    nextPts_ += frameCount;
    buffered_ = 0;
    const int rc = avcodec_send_frame(codec_, frame_);
    frame_->nb_samples = codec_->frame_size;
    if (rc < 0)
        return fail(QStringLiteral("cannot encode audio"), rc);
    return drain();
}

bool AacFileWriter::drain()
{
    for (;;) {
        const int rc = avcodec_receive_packet(codec_, packet_);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("cannot encode audio"), rc);
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        const int written = av_write_frame(format_, packet_);
        av_packet_unref(packet_);
        if (written < 0)
            return fail(QStringLiteral("cannot write audio"), written);
    }
}

bool AacFileWriter::finish()
{
    if (!format_ || !codec_) {
        release();
        return false;
    }
    bool ok = true;
    if (buffered_ > 0)
        ok = encodeFrame(buffered_);
    ok = ok && avcodec_send_frame(codec_, nullptr) >= 0 && drain();
    const int rc = av_write_trailer(format_);
    if (rc < 0)
        ok = fail(QStringLiteral("cannot finish the M4A file"), rc);
    if (format_->pb && avio_closep(&format_->pb) < 0)
        ok = fail(QStringLiteral("cannot close the M4A file"), 0);
    release();
    return ok;
}
