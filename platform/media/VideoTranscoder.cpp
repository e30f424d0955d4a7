/*
 * Re-encodes a time range of one media file into an MP4 with H.264 video and AAC audio, written to
 * a ".part" file beside the target and renamed over it only on success. VideoTranscoder::run
 * checks the size and hands the work to a TranscodeJob. The job opens the input and seeks, opens
 * both encoders and the muxer, then reads packets and decodes them. Video frames pass through
 * takeVideoFrame, which trims to the range, turns and scales them; audio frames pass through
 * takeAudioFrame, which resamples, trims and queues them in a FIFO. finish flushes everything and
 * writes the trailer, and only the first error is kept.
 */
#include "VideoTranscoder.h"

#include "MediaProbe.h"

#include <QFile>
#include <QRect>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <libyuv.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg reports a failed system call as its negated errno; its own error codes are tags far
// outside the errno range.
int systemErrorOf(int avError)
{
    // AVERROR(ENOENT), which is -2, gives 2; a tag such as AVERROR_EOF lies far below -4096 and
    // gives 0.
    return avError < 0 && avError > -4096 ? -avError : 0;
}

// These deleters let unique_ptr release each FFmpeg object with that object's own free call.
struct InputCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct OutputCloser {
    // The file handle is closed first if it is still open. finish closes it itself with
    // avio_closep, which nulls pb, so it is never closed twice.
    void operator()(AVFormatContext* p) const
    {
        if (p->pb)
            avio_closep(&p->pb);
        avformat_free_context(p);
    }
};
struct CodecFree {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct FrameFree {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};
struct ResamplerFree {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FifoFree {
    void operator()(AVAudioFifo* p) const { av_audio_fifo_free(p); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// One run of the transcoder: the input, its two decoders, the two encoders and the output.
class TranscodeJob {
public:
    // The job stores references to the request and to the owner's atomics, so it must not outlive
    // them.
    TranscodeJob(const VideoTranscoder::Request& request, std::atomic<double>& progress,
                 std::atomic<bool>& cancelled)
        : request_(request), progress_(progress), cancelled_(cancelled)
    {
    }

    VideoTranscoder::Result run(const QString& temporaryPath);

private:
    // Only the first failure is recorded. Later calls made while unwinding return false without
    // overwriting it, so the result names the cause. systemError_ comes from that same code.
    bool fail(const QString& what, int code = 0)
    {
        if (error_.isEmpty()) {
            error_ = code ? QStringLiteral("%1: %2").arg(what, avErrorText(code)) : what;
            systemError_ = systemErrorOf(code);
        }
        return false;
    }
    // A failure to write the output file.
    bool failWriting(const QString& what, int code = 0)
    {
        // A write failure counts only if it is the first error, so one that follows a decode
        // failure is not reported as a write failure.
        if (error_.isEmpty())
            writeFailed_ = true;
        return fail(what, code);
    }

    bool openInput();
    bool openDecoder(int streamIndex, std::unique_ptr<AVCodecContext, CodecFree>& decoder);
    bool openVideoEncoder();
    bool openAudioEncoder();
    bool openOutput(const QString& path);
    bool transcode();
    bool decode(AVCodecContext* decoder, const AVPacket* packet, bool video);
    bool takeVideoFrame(AVFrame* frame);
    bool encodeVideoFrame(const AVFrame* source, int64_t pts);
    FramePtr scaledPicture(const AVFrame* source);
    FramePtr turnedPicture(const AVFrame* source);
    bool takeAudioFrame(const AVFrame* frame);
    bool resampleInto(const AVFrame* frame);
    bool encodeAudio(bool flushing);
    bool send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame);
    bool finish();

    bool videoFinished() const { return videoDone_; }
    // With no audio decoder the audio side counts as finished, so the read loop ends on the video
    // alone.
    bool audioFinished() const { return !audioDecoder_ || audioDone_; }

    const VideoTranscoder::Request& request_;
    std::atomic<double>& progress_;
    std::atomic<bool>& cancelled_;
    QString error_;
    bool writeFailed_ = false;
    int systemError_ = 0;

    std::unique_ptr<AVFormatContext, InputCloser> input_;
    // -1 means no such track in the input.
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    std::unique_ptr<AVCodecContext, CodecFree> videoDecoder_;
    std::unique_ptr<AVCodecContext, CodecFree> audioDecoder_;
    std::unique_ptr<AVCodecContext, CodecFree> videoEncoder_;
    std::unique_ptr<AVCodecContext, CodecFree> audioEncoder_;
    std::unique_ptr<AVFormatContext, OutputCloser> output_;
    AVStream* videoOut_ = nullptr;
    AVStream* audioOut_ = nullptr;
    // Holds encoder output in send. transcode reads into its own packet, because send runs while
    // the read packet is still in use.
    std::unique_ptr<AVPacket, PacketFree> packet_{av_packet_alloc()};
    // Reused for every decoded frame and unreferenced after each one.
    std::unique_ptr<AVFrame, FrameFree> decoded_{av_frame_alloc()};
    // Built through sws_getCachedContext, so it is reused while the source size and format stay
    // the same.
    std::unique_ptr<SwsContext, ScalerFree> scaler_;
    std::unique_ptr<SwsContext, ScalerFree> planeScaler_; // to YUV 4:2:0 at the source size, before turning
    std::unique_ptr<SwrContext, ResamplerFree> resampler_;
    // Collects resampled samples until they fill one encoder frame.
    std::unique_ptr<AVAudioFifo, FifoFree> fifo_;

    // Video range in the input track's time base.
    int64_t startTs_ = 0;
    // -1 means no end was asked, so reading runs to the file's end.
    int64_t endTs_ = -1;
    // Used only to compute progress; it is zero when neither an end nor the file's duration is
    // known.
    double rangeSeconds_ = 0;
    FramePtr beforeStart_;     // the last picture before the range, shown at its start
    // Output pts relative to the range's start; -1 until the first picture is encoded.
    int64_t lastVideoPts_ = -1;
    bool videoDone_ = false;

    // Audio positions in output samples from the range's start.
    int64_t endSample_ = -1;
    bool audioStarted_ = false;
    // Can start negative: samples at negative positions lie before the range and are dropped.
    int64_t producedSamples_ = 0; // resampler output position of the next converted sample
    // -1 until the first kept sample, whose position becomes the first audio pts.
    int64_t nextAudioPts_ = -1;
    bool audioDone_ = false;
};

bool TranscodeJob::openInput()
{
    AVFormatContext* format = nullptr;
    int rc = avformat_open_input(&format, MediaProbe::inputName(request_.inputPath).constData(), nullptr, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot open %1").arg(request_.inputPath), rc);
    input_.reset(format);
    rc = avformat_find_stream_info(format, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot read the streams of %1").arg(request_.inputPath), rc);
    videoIndex_ = MediaProbe::videoStreamIndex(format);
    if (videoIndex_ < 0)
        return fail(QStringLiteral("%1 has no video track").arg(request_.inputPath));
    // Passing videoIndex_ as the related stream prefers audio that belongs with that video. A
    // negative result leaves the file treated as silent.
    audioIndex_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
    if (!openDecoder(videoIndex_, videoDecoder_))
        return false;
    if (audioIndex_ >= 0 && !openDecoder(audioIndex_, audioDecoder_))
        return false;

    const AVRational base = format->streams[videoIndex_]->time_base;
    // For example, a start of 2.5 s in a 1/90000 time base gives 225000.
    startTs_ = std::llround(request_.startSeconds / av_q2d(base));
    // format->duration is counted in AV_TIME_BASE units (microseconds); 0 means unknown.
    const double fileSeconds = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    const double end = request_.endSeconds >= 0 ? request_.endSeconds : fileSeconds;
    if (request_.endSeconds >= 0)
        endTs_ = std::llround(request_.endSeconds / av_q2d(base));
    rangeSeconds_ = std::max(0.0, end - request_.startSeconds);
    if (request_.endSeconds >= 0)
        endSample_ = std::llround((request_.endSeconds - request_.startSeconds) * request_.audioSampleRate);

    if (request_.startSeconds > 0) {
        // Stream -1 makes the timestamp count in AV_TIME_BASE units. Seeking backward lands at or
        // before the start, and the pictures decoded before it are dropped by takeVideoFrame.
        rc = av_seek_frame(format, -1, std::llround(request_.startSeconds * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            return fail(QStringLiteral("cannot seek in %1").arg(request_.inputPath), rc);
    }
    return true;
}

bool TranscodeJob::openDecoder(int streamIndex, std::unique_ptr<AVCodecContext, CodecFree>& decoder)
{
    const AVStream* stream = input_->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(QStringLiteral("no decoder for track %1").arg(streamIndex));
    decoder.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), stream->codecpar);
    // Lets the decoder fill best_effort_timestamp in the stream's own time base.
    decoder->pkt_timebase = stream->time_base;
    const int rc = avcodec_open2(decoder.get(), codec, nullptr);
    return rc < 0 ? fail(QStringLiteral("cannot open the decoder of track %1").arg(streamIndex), rc) : true;
}

// Needs output_ to exist, because it reads the muxer's flags and adds the stream to it.
bool TranscodeJob::openVideoEncoder()
{
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail(QStringLiteral("libx264 encoder not available"));
    const AVStream* source = input_->streams[videoIndex_];
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    videoEncoder_.reset(encoder);
    // 4:2:0 needs even sizes, so 721 becomes 720.
    encoder->width = request_.size.width() & ~1;
    encoder->height = request_.size.height() & ~1;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // Using the input track's time base lets input timestamps minus startTs_ pass through
    // unchanged.
    encoder->time_base = source->time_base;
    encoder->framerate = av_guess_frame_rate(input_.get(), const_cast<AVStream*>(source), nullptr);
    encoder->bit_rate = request_.videoBitRate;
    encoder->gop_size = request_.keyFrameInterval;
    // Without B-frames, packets come out in presentation order.
    encoder->max_b_frames = 0;
    encoder->profile = FF_PROFILE_H264_MAIN;
    encoder->level = 32;
    encoder->thread_count = 4;
    encoder->sample_aspect_ratio = AVRational{1, 1};
    // The MP4 muxer sets this flag, so the codec headers go into extradata instead of each key
    // frame.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    av_opt_set(encoder->priv_data, "profile", "main", 0);
    int rc = avcodec_open2(encoder, codec, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot open the H.264 encoder"), rc);

    videoOut_ = avformat_new_stream(output_.get(), nullptr);
    videoOut_->time_base = encoder->time_base;
    avcodec_parameters_from_context(videoOut_->codecpar, encoder);
    size_t matrixSize = 0;
    // Turned pictures already carry the rotation in their pixels, so the input's display matrix is
    // left off to avoid turning them twice. Unturned output copies the matrix, so players rotate
    // it as they did the input.
    if (request_.quarterTurns % 4 != 0)
        return true;
    if (const uint8_t* matrix = av_stream_get_side_data(source, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
        if (uint8_t* copy = av_stream_new_side_data(videoOut_, AV_PKT_DATA_DISPLAYMATRIX, matrixSize))
            std::copy_n(matrix, matrixSize, copy);
    }
    return true;
}

bool TranscodeJob::openAudioEncoder()
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail(QStringLiteral("AAC encoder not available"));
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    audioEncoder_.reset(encoder);
    // Planar float: resampleInto offsets each channel's plane by sizeof(float) per sample.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = request_.audioSampleRate;
    av_channel_layout_default(&encoder->ch_layout, request_.audioChannels);
    encoder->bit_rate = request_.audioBitRate;
    // With this time base, audio pts count samples.
    encoder->time_base = AVRational{1, request_.audioSampleRate};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(encoder, codec, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("cannot open the AAC encoder"), rc);

    AVChannelLayout sourceLayout{};
    // A source layout that is unspecified or invalid is replaced by the default layout for its
    // channel count, at least 1.
    if (audioDecoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&audioDecoder_->ch_layout))
        av_channel_layout_default(&sourceLayout, std::max(1, audioDecoder_->ch_layout.nb_channels));
    else
        av_channel_layout_copy(&sourceLayout, &audioDecoder_->ch_layout);
    SwrContext* resampler = nullptr;
    rc = swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate,
                             &sourceLayout, audioDecoder_->sample_fmt, audioDecoder_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&sourceLayout);
    resampler_.reset(resampler);
    if (rc < 0 || (rc = swr_init(resampler)) < 0)
        return fail(QStringLiteral("cannot set up the audio resampler"), rc);
    // Starts with room for four encoder frames (4096 samples for AAC's 1024); av_audio_fifo_write
    // grows it when needed.
    fifo_.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, encoder->frame_size * 4));

    audioOut_ = avformat_new_stream(output_.get(), nullptr);
    audioOut_->time_base = encoder->time_base;
    avcodec_parameters_from_context(audioOut_->codecpar, encoder);
    return true;
}

bool TranscodeJob::openOutput(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* format = nullptr;
    // Names the "mp4" muxer explicitly, since the ".part" extension would not select one.
    int rc = avformat_alloc_output_context2(&format, nullptr, "mp4", name.constData());
    if (rc < 0)
        return fail(QStringLiteral("cannot create the MP4 muxer"), rc);
    output_.reset(format);
    // Streams must exist before the header is written, and the encoders read the muxer's flags, so
    // they are opened here, before the file is created.
    if (!openVideoEncoder() || (audioDecoder_ && !openAudioEncoder()))
        return false;
    rc = avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return failWriting(QStringLiteral("cannot create %1").arg(path), rc);
    AVDictionary* options = nullptr;
    // With faststart the muxer moves the index to the front when the trailer is written.
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(format, &options);
    av_dict_free(&options);
    return rc < 0 ? failWriting(QStringLiteral("cannot write the MP4 header"), rc) : true;
}

// A null frame flushes the encoder. AVERROR_EOF from a repeated flush is accepted, and the loop
// drains every packet that is ready.
bool TranscodeJob::send(AVCodecContext* encoder, AVStream* stream, const AVFrame* frame)
{
    int rc = avcodec_send_frame(encoder, frame);
    if (rc < 0 && rc != AVERROR_EOF)
        return fail(QStringLiteral("cannot encode"), rc);
    for (;;) {
        rc = avcodec_receive_packet(encoder, packet_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("cannot encode"), rc);
        // Writing the header may change the stream's time base, so each packet is rescaled from
        // the encoder's base.
        av_packet_rescale_ts(packet_.get(), encoder->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        rc = av_interleaved_write_frame(output_.get(), packet_.get());
        if (rc < 0)
            return failWriting(QStringLiteral("cannot write to the MP4 file"), rc);
    }
}

// Returns null when the buffers cannot be allocated; alignment 0 lets FFmpeg choose.
FramePtr allocatePicture(int width, int height)
{
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

// The stored picture turned clockwise by the asked quarter turns, as YUV 4:2:0.
FramePtr TranscodeJob::turnedPicture(const AVFrame* source)
{
    const int width = source->width & ~1;
    const int height = source->height & ~1;
    // sws_getCachedContext frees and rebuilds the context only when its parameters change; release
    // and reset pass ownership back and forth.
    planeScaler_.reset(sws_getCachedContext(planeScaler_.release(), source->width, source->height,
                                            AVPixelFormat(source->format), width, height, AV_PIX_FMT_YUV420P,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr));
    FramePtr planar = allocatePicture(width, height);
    if (!planeScaler_ || !planar)
        return nullptr;
    sws_scale(planeScaler_.get(), source->data, source->linesize, 0, source->height, planar->data, planar->linesize);
    // Normalises negative turns: -1 becomes 3, which is 270 degrees.
    const int turns = ((request_.quarterTurns % 4) + 4) % 4;
    const bool sideways = turns % 2 == 1;
    // Sideways turns swap the sides: a 1280x720 picture turned once becomes 720x1280.
    FramePtr turned = allocatePicture(sideways ? height : width, sideways ? width : height);
    if (!turned)
        return nullptr;
    static constexpr libyuv::RotationMode modes[] = {libyuv::kRotate0, libyuv::kRotate90, libyuv::kRotate180,
                                                     libyuv::kRotate270};
    libyuv::I420Rotate(planar->data[0], planar->linesize[0], planar->data[1], planar->linesize[1], planar->data[2],
                       planar->linesize[2], turned->data[0], turned->linesize[0], turned->data[1],
                       turned->linesize[1], turned->data[2], turned->linesize[2], width, height, modes[turns]);
    return turned;
}

// The picture at the output size: scaled straight, or, for turned pictures, fitted inside it
// with its aspect kept and black bands around it.
FramePtr TranscodeJob::scaledPicture(const AVFrame* source)
{
    FramePtr turned;
    if (request_.quarterTurns % 4 != 0) {
        turned = turnedPicture(source);
        if (!turned)
            return nullptr;
        source = turned.get();
    }
    const int outWidth = videoEncoder_->width;
    const int outHeight = videoEncoder_->height;
    FramePtr scaled = allocatePicture(outWidth, outHeight);
    if (!scaled)
        return nullptr;
    QRect target(0, 0, outWidth, outHeight);
    if (turned) {
        // A turned 720x1280 picture fitted into 1280x720 becomes 405x720. w is rounded down to
        // 404, and x is (1280-404)/2 = 438.
        const QSize fitted = QSize(source->width, source->height).scaled(outWidth, outHeight, Qt::KeepAspectRatio);
        const int w = std::max(2, fitted.width() & ~1);
        const int h = std::max(2, fitted.height() & ~1);
        // Offsets are kept even because the chroma planes are half size, and their offsets are
        // halved below.
        target = QRect(((outWidth - w) / 2) & ~1, ((outHeight - h) / 2) & ~1, w, h);
        // Fills the frame with limited-range black (Y 16, U and V 128) before the picture is drawn
        // into it.
        libyuv::I420Rect(scaled->data[0], scaled->linesize[0], scaled->data[1], scaled->linesize[1], scaled->data[2],
                         scaled->linesize[2], 0, 0, outWidth, outHeight, 16, 128, 128);
    }
    scaler_.reset(sws_getCachedContext(scaler_.release(), source->width, source->height,
                                       AVPixelFormat(source->format), target.width(), target.height(),
                                       AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_)
        return nullptr;
    // The planes point at target's top-left corner, with chroma at half coordinates. swscale
    // writes target's size using the whole frame's line sizes, so the bands stay untouched.
    uint8_t* planes[4] = {scaled->data[0] + target.y() * scaled->linesize[0] + target.x(),
                          scaled->data[1] + target.y() / 2 * scaled->linesize[1] + target.x() / 2,
                          scaled->data[2] + target.y() / 2 * scaled->linesize[2] + target.x() / 2, nullptr};
    sws_scale(scaler_.get(), source->data, source->linesize, 0, source->height, planes, scaled->linesize);
    return scaled;
}

// pts is in the encoder's time base, counted from the range's start.
bool TranscodeJob::encodeVideoFrame(const AVFrame* source, int64_t pts)
{
    if (pts <= lastVideoPts_)
        return true; // a picture that does not move time forward adds nothing
    FramePtr scaled = scaledPicture(source);
    if (!scaled)
        return fail(QStringLiteral("cannot scale the pictures"));
    scaled->pts = pts;
    lastVideoPts_ = pts;
    if (rangeSeconds_ > 0) {
        // 450000 ticks of 1/90000 in a 10 s range gives 0.5. The cap of 0.99 leaves 1.0 for run
        // once the rename succeeds.
        const double done = pts * av_q2d(videoEncoder_->time_base) / rangeSeconds_;
        progress_ = std::clamp(done, 0.0, 0.99);
    }
    return send(videoEncoder_.get(), videoOut_, scaled.get());
}

bool TranscodeJob::takeVideoFrame(AVFrame* frame)
{
    // A frame with no timestamp is placed one tick after the last output picture, in input terms.
    const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? lastVideoPts_ + 1 + startTs_
                                                                         : frame->best_effort_timestamp;
    // The end is exclusive: a picture at endTs_ stops video, and decode then ignores the video
    // frames still being drained.
    if (endTs_ >= 0 && pts >= endTs_) {
        videoDone_ = true;
        return true;
    }
    // Only the latest picture before the start is kept.
    if (pts < startTs_) {
        beforeStart_.reset(av_frame_clone(frame));
        return true;
    }
    // When the first picture in range lies after the start, the last earlier picture is shown at
    // 0, so the output begins at the range's start. A picture exactly at the start makes it
    // unneeded.
    if (beforeStart_ && pts > startTs_ && lastVideoPts_ < 0 && !encodeVideoFrame(beforeStart_.get(), 0))
        return false;
    beforeStart_.reset();
    return encodeVideoFrame(frame, pts - startTs_);
}

bool TranscodeJob::resampleInto(const AVFrame* frame)
{
    // A null frame drains what the resampler still holds. The extra 32 samples are headroom, and
    // when nothing is held there is nothing to do.
    const int capacity = int(swr_get_out_samples(resampler_.get(), frame ? frame->nb_samples : 0)) + 32;
    if (capacity <= 32 && !frame)
        return true;
    uint8_t** converted = nullptr;
    int rc = av_samples_alloc_array_and_samples(&converted, nullptr, audioEncoder_->ch_layout.nb_channels, capacity,
                                                audioEncoder_->sample_fmt, 0);
    if (rc < 0)
        return fail(QStringLiteral("out of memory"), rc);
    const int count = swr_convert(resampler_.get(), converted, capacity,
                                  frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                  frame ? frame->nb_samples : 0);
    bool ok = count >= 0 || fail(QStringLiteral("cannot resample the audio"), count);
    if (ok && count > 0) {
        // With producedSamples_ at -1000 and 1024 converted samples, keepFrom is 0, and 24 samples
        // are kept from offset 1000.
        const int64_t first = producedSamples_;
        producedSamples_ += count;
        const int64_t keepFrom = std::max<int64_t>(first, 0);
        const int64_t keepTo = endSample_ >= 0 ? std::min<int64_t>(first + count, endSample_) : first + count;
        if (keepTo > keepFrom) {
            // Set once, so audio that begins after the range's start gets a later first pts; for
            // example 4800 is 0.1 s at 48000 Hz.
            if (nextAudioPts_ < 0)
                nextAudioPts_ = keepFrom;
            void* planes[AV_NUM_DATA_POINTERS] = {};
            for (int c = 0; c < audioEncoder_->ch_layout.nb_channels; ++c)
                planes[c] = converted[c] + (keepFrom - first) * sizeof(float);
            ok = av_audio_fifo_write(fifo_.get(), planes, int(keepTo - keepFrom)) >= 0
                 || fail(QStringLiteral("out of memory"));
        }
        // Marks audio done, which stops transcode from decoding more audio packets.
        if (endSample_ >= 0 && producedSamples_ >= endSample_)
            audioDone_ = true;
    }
    // Frees the sample buffer first, then the pointer array that held it.
    av_freep(&converted[0]);
    av_freep(&converted);
    return ok && encodeAudio(false);
}

bool TranscodeJob::takeAudioFrame(const AVFrame* frame)
{
    if (audioDone_)
        return true;
    if (!audioStarted_) {
        // Where the first decoded sample falls, counted in output samples from the range's start.
        const AVRational base = input_->streams[audioIndex_]->time_base;
        const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame->best_effort_timestamp;
        // Only the first frame's timestamp is read; later positions follow from counting converted
        // samples. A first pts at 2.4 s with a start of 2.5 s at 48000 Hz gives -4800, so those
        // samples are discarded.
        producedSamples_ = std::llround((pts * av_q2d(base) - request_.startSeconds) * audioEncoder_->sample_rate);
        audioStarted_ = true;
    }
    return resampleInto(frame);
}

bool TranscodeJob::encodeAudio(bool flushing)
{
    const int frameSize = audioEncoder_->frame_size;
    // The encoder takes frame_size samples per frame. Only when flushing does a shorter last frame
    // carry the remainder.
    while (av_audio_fifo_size(fifo_.get()) >= frameSize || (flushing && av_audio_fifo_size(fifo_.get()) > 0)) {
        FramePtr frame(av_frame_alloc());
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
        frame->format = audioEncoder_->sample_fmt;
        frame->sample_rate = audioEncoder_->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &audioEncoder_->ch_layout);
        int rc = av_frame_get_buffer(frame.get(), 0);
        if (rc < 0)
            return fail(QStringLiteral("out of memory"), rc);
        av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
        // Pts continue from nextAudioPts_ in 1/sampleRate units.
        frame->pts = nextAudioPts_;
        nextAudioPts_ += frame->nb_samples;
        if (!send(audioEncoder_.get(), audioOut_, frame.get()))
            return false;
    }
    return true;
}

bool TranscodeJob::decode(AVCodecContext* decoder, const AVPacket* packet, bool video)
{
    int rc = avcodec_send_packet(decoder, packet);
    // Invalid data is tolerated: that packet is skipped and decoding goes on.
    if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR_INVALIDDATA)
        return fail(QStringLiteral("cannot decode"), rc);
    for (;;) {
        rc = avcodec_receive_frame(decoder, decoded_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0)
            return fail(QStringLiteral("cannot decode"), rc);
        const bool ok = video ? (videoDone_ || takeVideoFrame(decoded_.get())) : takeAudioFrame(decoded_.get());
        av_frame_unref(decoded_.get());
        if (!ok)
            return false;
    }
}

bool TranscodeJob::transcode()
{
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket, PacketFree> holder(packet);
    // Ends when both tracks are done or at the end of the file. Cancellation is checked once per
    // packet.
    while (!(videoFinished() && audioFinished())) {
        if (cancelled_)
            return fail(QStringLiteral("the export was cancelled"));
        const int rc = av_read_frame(input_.get(), packet);
        if (rc == AVERROR_EOF)
            break;
        if (rc < 0)
            return fail(QStringLiteral("cannot read %1").arg(request_.inputPath), rc);
        bool ok = true;
        // Packets of other tracks, or of a track already done, are dropped without decoding.
        if (packet->stream_index == videoIndex_ && !videoDone_)
            ok = decode(videoDecoder_.get(), packet, true);
        else if (packet->stream_index == audioIndex_ && audioDecoder_ && !audioDone_)
            ok = decode(audioDecoder_.get(), packet, false);
        av_packet_unref(packet);
        if (!ok)
            return false;
    }
    // A null packet drains the frames the decoder still holds.
    if (!videoDone_ && !decode(videoDecoder_.get(), nullptr, true))
        return false;
    if (audioDecoder_ && !audioDone_ && !decode(audioDecoder_.get(), nullptr, false))
        return false;
    return finish();
}

bool TranscodeJob::finish()
{
    // A range that holds no picture start shows the last picture before it.
    if (lastVideoPts_ < 0 && beforeStart_ && !encodeVideoFrame(beforeStart_.get(), 0))
        return false;
    // Neither a picture in range nor one before it was found.
    if (lastVideoPts_ < 0)
        return fail(QStringLiteral("the range holds no pictures"));
    // Flushing the video encoder writes the frames it still holds.
    if (!send(videoEncoder_.get(), videoOut_, nullptr))
        return false;
    if (audioEncoder_) {
        // The resampler is drained only while audio began and has not passed the end. The FIFO
        // remainder is encoded after it, then the encoder is flushed.
        if (audioStarted_ && !audioDone_ && !resampleInto(nullptr))
            return false;
        if (!encodeAudio(true) || !send(audioEncoder_.get(), audioOut_, nullptr))
            return false;
    }
    const int rc = av_write_trailer(output_.get());
    if (rc < 0)
        return failWriting(QStringLiteral("cannot finish the MP4 file"), rc);
    // Closing here surfaces an error from writing buffered data, which the deleter would otherwise
    // lose.
    if (const int closed = avio_closep(&output_->pb); closed < 0)
        return failWriting(QStringLiteral("cannot close the MP4 file"), closed);
    return true;
}

VideoTranscoder::Result TranscodeJob::run(const QString& temporaryPath)
{
    VideoTranscoder::Result result;
    // Short-circuit order: the output is opened only after the input, and transcoding only after
    // both.
    const bool ok = openInput() && openOutput(temporaryPath) && transcode();
    // Closes the output before the caller renames or removes the temporary file.
    output_.reset();
    result.ok = ok;
    // A failure counts as cancelled only if the flag is set.
    result.cancelled = !ok && cancelled_;
    result.error = error_;
    result.writeFailed = !ok && writeFailed_;
    result.systemError = ok ? 0 : systemError_;
    return result;
}

} // namespace

QSize VideoTranscoder::scaledSize(const QSize& natural, int height)
{
    if (natural.isEmpty() || height <= 0)
        return {};
    // 1920x1080 at height 720 gives 1280. qint64 keeps the product from overflowing. The division
    // rounds down: 750x1334 at height 640 gives 359, which the encoder then rounds to 358.
    return QSize(int(qint64(natural.width()) * height / natural.height()), height);
}

VideoTranscoder::Result VideoTranscoder::run(const Request& request)
{
    progress_ = 0.0;
    Result result;
    // Sizes below 2 would be rounded down to 0 by the encoder's &~1.
    if (request.size.width() < 2 || request.size.height() < 2) {
        result.error = QStringLiteral("no output size");
        return result;
    }
    const QString temporaryPath = request.outputPath + QStringLiteral(".part");
    result = TranscodeJob(request, progress_, cancelled_).run(temporaryPath);
    // errno from the failed rename is reported as the system error.
    if (result.ok && std::rename(QFile::encodeName(temporaryPath).constData(),
                                 QFile::encodeName(request.outputPath).constData()) != 0) {
        result.ok = false;
        result.writeFailed = true;
        result.systemError = errno;
        result.error = QStringLiteral("cannot move the export to %1: %2")
                           .arg(request.outputPath, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The partial file is removed on any failure, including cancellation.
    if (!result.ok)
        QFile::remove(temporaryPath);
    else
        progress_ = 1.0;
    return result;
}
