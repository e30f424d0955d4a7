/*
 * Encodes a recipe into an MP4 with FFmpeg: Writer opens an H.264 encoder (and an AAC one when
 * asked), creates their streams, opens the file and writes the header, then feeds painted video
 * frames and sine-tone audio frames in time order, flushes both encoders and writes the trailer.
 * Every frame goes through drain(), which writes whatever packets the encoder returns. The first
 * failing step stops the run and leaves its name with the FFmpeg message.
 */
#include "Mp4Fixture.h"

#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>
#include <memory>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// Each FFmpeg free function takes a pointer to the pointer, so the by-value copy p is passed;
// Owned gives these objects unique_ptr ownership.
struct Deleter {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
    void operator()(AVFrame* p) const { av_frame_free(&p); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

struct OutputFile {
    AVFormatContext* format = nullptr;
    ~OutputFile()
    {
        if (!format)
            return;
        // Formats flagged AVFMT_NOFILE never get an I/O context, so only the others close one
        // before the context is freed.
        if (!(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// The display matrix a phone camera writes for a clockwise turn: rotation plus the translation
// that brings the turned picture back to the origin.
void writeDisplayMatrix(AVStream* stream, int rotation, QSize size)
{
    static_assert(sizeof(int32_t) * 9 == 36);
    // Entries are 16.16 fixed point, so one is 1 << 16 and a width of 64 becomes 64 << 16; the
    // last column is 2.30, hence 1 << 30.
    const int32_t one = 1 << 16;
    const int32_t w = size.width() << 16;
    const int32_t h = size.height() << 16;
    int32_t m[9] = {one, 0, 0, 0, one, 0, 0, 0, 1 << 30};
    switch (rotation) {
    case 90:
        // At 90°, x' = h − y and y' = x, so the translation by the height keeps x' within 0..h.
        m[0] = 0; m[1] = one; m[3] = -one; m[4] = 0; m[6] = h; m[7] = 0;
        break;
    case 180:
        m[0] = -one; m[1] = 0; m[3] = 0; m[4] = -one; m[6] = w; m[7] = h;
        break;
    case 270:
        m[0] = 0; m[1] = -one; m[3] = one; m[4] = 0; m[6] = 0; m[7] = w;
        break;
    default:
        // Any other angle, 0 included, leaves the stream without a display matrix.
        return;
    }
    uint8_t* data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(m));
    if (data)
        memcpy(data, m, sizeof(m));
}

class Writer {
public:
    Writer(const QString& path, const Mp4Fixture::Recipe& recipe) : path_(path), spec_(recipe) {}

    bool run()
    {
        const QByteArray file = QFile::encodeName(path_);
        // The muxer context comes first because openVideo and openAudio add streams to it and read
        // its global-header flag.
        int rc = avformat_alloc_output_context2(&out_.format, nullptr, "mp4", file.constData());
        if (rc < 0)
            return fail("output", rc);
        if (!openVideo() || (spec_.audio && !openAudio()))
            return false;
        // The file is opened and the header written only after every stream exists.
        if ((rc = avio_open(&out_.format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail("open", rc);
        if ((rc = avformat_write_header(out_.format, nullptr)) < 0)
            return fail("header", rc);

        const int frames = Mp4Fixture::frameCount(spec_);
        // 2.0 s gives 88200 samples; with a frame_size of 1024 that is 86 full audio frames and a
        // final one of 136.
        const int64_t samples = std::llround(spec_.durationSeconds * sampleRate);
        int frame = 0;
        int64_t sample = 0;
        while (frame < frames || (audio_ && sample < samples)) {
            // Video goes next while its time is not later than the next audio sample's: frame 3 at
            // 10 fps and sample 13230 at 44100 Hz are both 0.3 s, compare equal, and the frame is
            // encoded first.
            const bool videoNext = frame < frames
                && (!audio_ || sample >= samples
                    || av_compare_ts(frame, video_->time_base, sample, audio_->time_base) <= 0);
            if (videoNext) {
                if (!encodeVideo(frame++))
                    return false;
            } else {
                // The last audio frame carries only the samples left, so the tone ends at
                // durationSeconds.
                const int n = int(std::min<int64_t>(audio_->frame_size, samples - sample));
                if (!encodeAudio(sample, n))
                    return false;
                sample += n;
            }
        }
        // A null frame flushes each encoder so its buffered packets are written before the
        // trailer.
        if (!drain(video_.get(), videoStream_, nullptr) || (audio_ && !drain(audio_.get(), audioStream_, nullptr)))
            return false;
        if ((rc = av_write_trailer(out_.format)) < 0)
            return fail("trailer", rc);
        return true;
    }

    QString error() const { return error_; }

private:
    static constexpr int sampleRate = 44100;

    bool fail(const char* step, int code = 0)
    {
        error_ = QStringLiteral("%1: %2").arg(QLatin1String(step), code < 0 ? avError(code) : QStringLiteral("failed"));
        return false;
    }

    bool openVideo()
    {
        // libx264 is preferred by name; failing that, whichever encoder FFmpeg has for H.264 is
        // used.
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec)
            return fail("no H.264 encoder");
        video_.reset(avcodec_alloc_context3(codec));
        video_->width = spec_.size.width();
        video_->height = spec_.size.height();
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick per frame: 10/1 fps gives a time base of 1/10, so a frame's pts equals its
        // index.
        video_->time_base = AVRational{spec_.fpsDen, spec_.fpsNum};
        video_->framerate = AVRational{spec_.fpsNum, spec_.fpsDen};
        // Without an interval, one key frame per second: 30000/1001 fps rounds to a GOP of 30, and
        // very low rates still get 1.
        video_->gop_size = spec_.keyframeInterval > 0
            ? spec_.keyframeInterval
            : std::max(1, int(std::lround(double(spec_.fpsNum) / spec_.fpsDen)));
        // With no B-frames, packets leave the encoder in frame order.
        video_->max_b_frames = 0;
        video_->thread_count = 1;
        // The flag has to be set before avcodec_open2, which reads it when opening the encoder.
        if (out_.format->oformat->flags & AVFMT_GLOBALHEADER)
            video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video_->priv_data, "tune", "zerolatency", 0);
        if (int rc = avcodec_open2(video_.get(), codec, nullptr); rc < 0)
            return fail("video encoder", rc);

        AVStream* stream = avformat_new_stream(out_.format, nullptr);
        if (!stream)
            return fail("video stream");
        videoStream_ = stream->index;
        // The muxer may replace this time base in avformat_write_header, which is why drain()
        // rescales every packet.
        stream->time_base = video_->time_base;
        avcodec_parameters_from_context(stream->codecpar, video_.get());
        writeDisplayMatrix(stream, spec_.displayRotation, spec_.size);

        picture_.reset(av_frame_alloc());
        picture_->format = AV_PIX_FMT_YUV420P;
        picture_->width = spec_.size.width();
        picture_->height = spec_.size.height();
        if (int rc = av_frame_get_buffer(picture_.get(), 0); rc < 0)
            return fail("video frame", rc);
        // Converts the painted RGB32 image to YUV 4:2:0 at the same size, so only the colour
        // layout changes.
        scaler_.reset(sws_getContext(spec_.size.width(), spec_.size.height(), AV_PIX_FMT_RGB32, spec_.size.width(),
                                     spec_.size.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                     nullptr));
        return scaler_ != nullptr || fail("converter");
    }

    bool openAudio()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return fail("no AAC encoder");
        audio_.reset(avcodec_alloc_context3(codec));
        // Planar float, mono, 44100 Hz: encodeAudio fills data[0] with one float per sample.
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio_->sample_rate = sampleRate;
        audio_->bit_rate = 64000;
        av_channel_layout_default(&audio_->ch_layout, 1);
        audio_->time_base = AVRational{1, sampleRate};
        if (out_.format->oformat->flags & AVFMT_GLOBALHEADER)
            audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int rc = avcodec_open2(audio_.get(), codec, nullptr); rc < 0)
            return fail("audio encoder", rc);
        AVStream* stream = avformat_new_stream(out_.format, nullptr);
        if (!stream)
            return fail("audio stream");
        audioStream_ = stream->index;
        stream->time_base = audio_->time_base;
        avcodec_parameters_from_context(stream->codecpar, audio_.get());
        return true;
    }

    // The picture is drawn into a wider image: swscale reads whole groups of pixels past the width.
    QImage drawFrame(int index) const
    {
        QImage image(FFALIGN(spec_.size.width(), 64) + 16, spec_.size.height() + 1, QImage::Format_RGB32);
        // Frame 10 at 10/1 fps is at 1.0 s, the time colourAt compares with the colour changes.
        const double seconds = double(index) * spec_.fpsDen / spec_.fpsNum;
        const QColor colour = Mp4Fixture::colourAt(spec_, seconds);
        image.fill(colour);
        QPainter painter(&image);
        if (spec_.texture) {
            QLinearGradient gradient(0, 0, spec_.size.width(), spec_.size.height());
            gradient.setColorAt(0, colour);
            gradient.setColorAt(1, colour.darker(300));
            painter.fillRect(QRect(QPoint(0, 0), spec_.size), gradient);
            const int stripe = spec_.size.width() / 10;
            // The stripe moves 7 pixels right and 5 down per frame, wrapping at the edges: at
            // width 64 it is 6 wide and frame 10 puts it at x 6.
            painter.fillRect((index * 7) % spec_.size.width(), 0, stripe, spec_.size.height(), colour.lighter(150));
            painter.fillRect(0, (index * 5) % spec_.size.height(), spec_.size.width(), stripe / 2, colour.darker(150));
        }
        if (spec_.markColour.isValid())
            painter.fillRect(QRect(0, 0, spec_.size.width() / 4, spec_.size.height() / 4), spec_.markColour);
        painter.end();
        return image;
    }

    bool encodeVideo(int index)
    {
        // The encoder may still hold the previous frame's buffers; making the frame writable gives
        // it fresh ones instead of overwriting data in use.
        if (int rc = av_frame_make_writable(picture_.get()); rc < 0)
            return fail("video frame", rc);
        const QImage image = drawFrame(index);
        const uint8_t* source[4] = {image.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
        // Only the picture's own rows and width are converted; the image's stride steps over the
        // wider padding.
        sws_scale(scaler_.get(), source, strides, 0, spec_.size.height(), picture_->data, picture_->linesize);
        picture_->pts = index;
        return drain(video_.get(), videoStream_, picture_.get());
    }

    bool encodeAudio(int64_t first, int count)
    {
        Owned<AVFrame> frame(av_frame_alloc());
        frame->format = audio_->sample_fmt;
        frame->nb_samples = count;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &audio_->ch_layout);
        if (int rc = av_frame_get_buffer(frame.get(), 0); rc < 0)
            return fail("audio frame", rc);
        float* samples = reinterpret_cast<float*>(frame->data[0]);
        // A 440 Hz sine at amplitude 0.3, computed from the absolute sample index so the wave runs
        // on across frame boundaries, with pts counted in samples.
        for (int i = 0; i < count; ++i)
            samples[i] = 0.3f * float(std::sin(2.0 * std::numbers::pi * 440.0 * double(first + i) / sampleRate));
        frame->pts = first;
        return drain(audio_.get(), audioStream_, frame.get());
    }

    // Sends a frame (or the end, for nullptr) and writes every packet the encoder gives back.
    bool drain(AVCodecContext* encoder, int streamIndex, const AVFrame* frame)
    {
        if (int rc = avcodec_send_frame(encoder, frame); rc < 0)
            return fail("encode", rc);
        Owned<AVPacket> packet(av_packet_alloc());
        for (;;) {
            const int rc = avcodec_receive_packet(encoder, packet.get());
            // EAGAIN means the encoder wants more input and EOF that a flush is complete; both end
            // this round without error.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail("encode", rc);
            // Each video packet lasts one tick of the frame time base, that is one frame once
            // rescaled.
            if (encoder == video_.get())
                packet->duration = 1;
            AVStream* stream = out_.format->streams[streamIndex];
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = streamIndex;
            if (int w = av_interleaved_write_frame(out_.format, packet.get()); w < 0)
                return fail("write", w);
        }
    }

    QString path_;
    Mp4Fixture::Recipe spec_;
    OutputFile out_;
    Owned<AVCodecContext> video_;
    Owned<AVCodecContext> audio_;
    Owned<AVFrame> picture_;
    Owned<SwsContext> scaler_;
    int videoStream_ = -1;
    int audioStream_ = -1;
    QString error_;
};

} // namespace

int Mp4Fixture::frameCount(const Recipe& recipe)
{
    // Whole frames, never fewer than one: 2.0 s at 10/1 fps gives 20, while 0.01 s rounds to 0 and
    // becomes 1.
    return std::max(1, int(std::lround(recipe.durationSeconds * recipe.fpsNum / recipe.fpsDen)));
}

QColor Mp4Fixture::colourAt(const Recipe& recipe, double seconds)
{
    QColor colour = recipe.colour;
    for (const ColourChange& change : recipe.changes) {
        // The 1e-9 margin lets a frame time computed as 0.9999999 still take a change set at 1.0
        // s; later matching changes win, so the list must be in time order.
        if (seconds + 1e-9 >= change.atSeconds)
            colour = change.colour;
    }
    return colour;
}

bool Mp4Fixture::write(const QString& path, const Recipe& recipe, QString* error)
{
    // The encoders' statistics are of no use in test logs.
    if (av_log_get_level() > AV_LOG_WARNING)
        av_log_set_level(AV_LOG_WARNING);
    // The log level is lowered only when more verbose than warnings, so a quieter level already
    // set is kept.
    Writer writer(path, recipe);
    const bool ok = writer.run();
    if (!ok && error)
        *error = writer.error();
    return ok;
}
