/*
 * Decodes single pictures from the video track of a media file and returns them as RGB32 images
 * redrawn through the track's display matrix. open picks the video stream through MediaProbe,
 * discards every other stream and opens a decoder with one thread; frameAt seeks backward from the
 * wanted time, then decodeUntil and consider decode forward to the latest picture starting at or
 * before it. toImage converts that picture with a swscale context kept between calls, and errors
 * are kept as text in error_.
 */
#include "FrameGrabber.h"

#include "MediaProbe.h"


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

int64_t frameTime(const AVFrame* frame)
{
    // The decoder's best-effort timestamp is preferred; pts is used only when there is none.
    return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
}

bool isFullRange(const AVFrame* frame)
{
    // The YUVJ formats mark full range through the format itself, while the other formats rely on
    // color_range.
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

} // namespace

// Each deleter lets a unique_ptr free its FFmpeg object with the matching free function.
void FrameGrabber::Deleters::operator()(AVFormatContext* p) const { avformat_close_input(&p); }
void FrameGrabber::Deleters::operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
void FrameGrabber::Deleters::operator()(AVFrame* p) const { av_frame_free(&p); }
void FrameGrabber::Deleters::operator()(AVPacket* p) const { av_packet_free(&p); }
void FrameGrabber::Deleters::operator()(SwsContext* p) const { sws_freeContext(p); }

FrameGrabber::FrameGrabber(const QString& path)
{
    // A failed open leaves no decoder and no stream index behind; error_ keeps the reason.
    if (!open(path)) {
        decoder_.reset();
        videoStream_ = -1;
    }
}

FrameGrabber::~FrameGrabber() = default;

bool FrameGrabber::fail(const QString& what, int code)
{
    // Only negative codes are FFmpeg errors whose text is appended.
    error_ = code < 0 ? what + QStringLiteral(": ") + avError(code) : what;
    return false;
}

bool FrameGrabber::open(const QString& path)
{
    if (path.isEmpty())
        return fail(QStringLiteral("no file"), 0);
    AVFormatContext* format = nullptr;
    if (int rc = avformat_open_input(&format, MediaProbe::inputName(path).constData(), nullptr, nullptr); rc < 0)
        return fail(QStringLiteral("cannot open %1").arg(path), rc);
    // Owned from here on, so every later failing return still frees it.
    format_.reset(format);
    // avformat_find_stream_info decodes packets to fill in stream details, and runs only when
    // MediaProbe asks for it.
    if (MediaProbe::needsStreamInfo(format)) {
        if (int rc = avformat_find_stream_info(format, nullptr); rc < 0)
            return fail(QStringLiteral("cannot read %1").arg(path), rc);
    }
    const int index = MediaProbe::videoStreamIndex(format);
    if (index < 0)
        return fail(QStringLiteral("no video track in %1").arg(path), 0);
    // Discarded streams are skipped by the demuxer; decodeUntil still checks each packet's stream
    // index.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVStream* stream = format->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(QStringLiteral("no decoder for %1").arg(path), 0);
    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    if (int rc = avcodec_parameters_to_context(decoder_.get(), stream->codecpar); rc < 0)
        return fail(QStringLiteral("bad codec parameters in %1").arg(path), rc);
    // The packet time base lets the decoder give frame timestamps in the stream's time base, which
    // consider compares with the target.
    decoder_->pkt_timebase = stream->time_base;
    // Thumbnails are made many at a time on the worker pool; one thread per decoder keeps the
    // pool's threads busy without oversubscribing the machine.
    decoder_->thread_count = 1;
    if (int rc = avcodec_open2(decoder_.get(), codec, nullptr); rc < 0)
        return fail(QStringLiteral("cannot open the decoder for %1").arg(path), rc);

    // frame_ and packet_ are reused by every decodeUntil call.
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!frame_ || !packet_)
        return fail(QStringLiteral("out of memory"), AVERROR(ENOMEM));
    info_ = MediaProbe::describe(format);
    matrix_ = DisplayMatrix::ofStream(stream);
    videoStream_ = index;
    return true;
}

QImage FrameGrabber::frameAt(const QString& path, std::chrono::microseconds time)
{
    // A grabber used for one picture; a file that cannot be opened gives a null image.
    FrameGrabber grabber(path);
    return grabber.isOpen() ? grabber.frameAt(time) : QImage();
}

QImage FrameGrabber::frameAt(std::chrono::microseconds time)
{
    if (!isOpen())
        return {};
    const AVStream* stream = format_->streams[videoStream_];
    // Example: 2.5 s with a stream time base of 1/90000 gives target 225000; negative times are
    // clamped to 0.
    const int64_t target = av_rescale_q(std::max<int64_t>(0, time.count()), AV_TIME_BASE_Q, stream->time_base);

    // Flushing drops pictures left in the decoder by an earlier call, so they are not taken for
    // pictures after the seek.
    avcodec_flush_buffers(decoder_.get());
    // When seeking backward from the target fails, the grabber falls back to the start with
    // AVSEEK_FLAG_ANY, which allows landing on any frame.
    if (av_seek_frame(format_.get(), videoStream_, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format_.get(), videoStream_, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);

    // The answer lives in its own frame because frame_ is reused for each decoded picture.
    std::unique_ptr<AVFrame, Deleters> kept(av_frame_alloc());
    if (!kept)
        return {};
    bool found = false;
    // A decoding error after a picture was already found still returns that picture.
    if (!decodeUntil(target, kept.get(), found) && !found)
        return {};
    if (!found) {
        error_ = QStringLiteral("no picture decoded");
        return {};
    }
    // The picture is converted first, then mirrored and turned by the track's display matrix.
    return matrix_.apply(toImage(kept.get()));
}

bool FrameGrabber::decodeUntil(int64_t target, AVFrame* kept, bool& found)
{
    bool passed = false;
    bool draining = false;
    // passed turns true in consider once the answer is known; otherwise the loop ends through the
    // returns below at the end of the input.
    while (!passed) {
        if (!draining) {
            const int rc = av_read_frame(format_.get(), packet_.get());
            if (rc < 0) {
                draining = true;
                // A null packet makes the decoder give up the pictures it still holds.
                avcodec_send_packet(decoder_.get(), nullptr);
            } else {
                const bool ours = packet_->stream_index == videoStream_;
                const int sent = ours ? avcodec_send_packet(decoder_.get(), packet_.get()) : 0;
                av_packet_unref(packet_.get());
                // Errors other than EAGAIN end decoding with a message.
                if (sent < 0 && sent != AVERROR(EAGAIN))
                    return fail(QStringLiteral("decoding failed"), sent);
            }
        }
        for (;;) {
            const int rc = avcodec_receive_frame(decoder_.get(), frame_.get());
            // EAGAIN while draining means no more pictures will come; otherwise the loop reads
            // another packet.
            if (rc == AVERROR(EAGAIN)) {
                if (draining)
                    return true;
                break;
            }
            if (rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(QStringLiteral("decoding failed"), rc);
            const bool keepGoing = consider(frame_.get(), target, kept, found, passed);
            av_frame_unref(frame_.get());
            if (!keepGoing)
                return true;
        }
    }
    return true;
}

// Keeps the latest frame that starts at or before the target. Returns false once a frame past the
// target shows that the kept one is the answer.
bool FrameGrabber::consider(AVFrame* frame, int64_t target, AVFrame* kept, bool& found, bool& passed)
{
    // Example: target 100 with pictures at 80, 90 and 110 keeps 80, then 90, and stops at 110 with
    // 90 kept; a first picture already past the target is kept because nothing was found before
    // it.
    if (found && frameTime(frame) > target) {
        passed = true;
        return false;
    }
    av_frame_unref(kept);
    av_frame_move_ref(kept, frame);
    found = true;
    // A picture exactly at the target is the answer without decoding further.
    if (frameTime(kept) >= target) {
        passed = true;
        return false;
    }
    return true;
}

QImage FrameGrabber::toImage(const AVFrame* frame)
{
    const AVPixelFormat source = static_cast<AVPixelFormat>(frame->format);
    // Ownership goes into the call and comes back in its result, so scaler_ always holds what it
    // returned, a cached context when size and format match.
    scaler_.reset(sws_getCachedContext(scaler_.release(), frame->width, frame->height, source, frame->width,
                                       frame->height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler_) {
        error_ = QStringLiteral("cannot convert the picture");
        return {};
    }
    const int* coefficients = sws_getCoefficients(frame->colorspace);
    // Source range follows the frame and the output is full range; brightness 0 and contrast and
    // saturation of 1.0 in 16.16 leave colours unchanged.
    sws_setColorspaceDetails(scaler_.get(), coefficients, isFullRange(frame) ? 1 : 0, coefficients, 1, 0, 1 << 16,
                             1 << 16);

    // swscale's SIMD paths write whole groups of pixels past the width, so each row gets room to
    // spare and the image keeps the padded stride.
    const int stride = FFALIGN(frame->width * 4, 64) + 64;
    // Example: width 1920 gives 7680 bytes per row, already a multiple of 64, plus 64 makes a
    // 7744-byte stride; 64 more bytes follow the last row.
    const size_t bytes = size_t(stride) * size_t(frame->height) + 64;
    uint8_t* buffer = static_cast<uint8_t*>(av_malloc(bytes));
    if (!buffer)
        return {};
    // The image wraps the buffer without copying and frees it with av_free when its last copy
    // goes.
    QImage image(buffer, frame->width, frame->height, stride, QImage::Format_RGB32, av_free, buffer);
    uint8_t* planes[4] = {buffer, nullptr, nullptr, nullptr};
    int strides[4] = {stride, 0, 0, 0};
    // All rows are converted in one call straight into the image's buffer.
    sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}
