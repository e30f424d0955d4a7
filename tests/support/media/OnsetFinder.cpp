/*
 * Decodes a media file with libavformat and turns its best video and best audio streams into onset
 * times in seconds. find reads packets in file order, hands each to the Decoder of its stream and
 * pulls the decoded frames through one shared lambda. That lambda keeps state across frames:
 * whether the last picture was bright, and when the last loud sample was. Once the packets run
 * out, each decoder is flushed with a null packet so the frames it still holds are counted.
 * offsets then pairs each picture onset with the sound onset nearest to it.
 */
#include "OnsetFinder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

struct Decoder {
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;
    ~Decoder() { avcodec_free_context(&context); }

    bool open(AVFormatContext* format, AVMediaType type)
    {
        const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
        if (index < 0)
            return false;
        stream = format->streams[index];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        context = codec ? avcodec_alloc_context3(codec) : nullptr;
        // A context that was allocated but then rejected stays in context and is freed by the
        // destructor; false makes the caller ignore this stream.
        return context && avcodec_parameters_to_context(context, stream->codecpar) >= 0
            && avcodec_open2(context, codec, nullptr) >= 0;
    }
};

// Averages the centre rectangle from a quarter to three quarters of each side: for 640×480 that is
// rows 120–359 and columns 160–479, so 76800 samples.
double centreLuma(const AVFrame* frame)
{
    // Luma plane of a YUV picture: the middle half of each side.
    long long sum = 0;
    long long count = 0;
    for (int y = frame->height / 4; y < frame->height * 3 / 4; ++y) {
        const std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = frame->width / 4; x < frame->width * 3 / 4; ++x)
            sum += row[x];
        count += frame->width * 3 / 4 - frame->width / 4;
    }
    // A frame too small to have a centre row or column reads as 0, that is, dark.
    return count ? static_cast<double>(sum) / count : 0.0;
}

// Magnitude (0-1) of sample i of the first channel.
double sampleAt(const AVFrame* frame, int i)
{
    // Packed formats interleave the channels, so sample i of channel 0 sits at i × channels, while
    // planar plane 0 holds channel 0 alone; 16-bit values are divided by 32768.
    switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP:
        return std::abs(reinterpret_cast<const float*>(frame->extended_data[0])[i]);
    case AV_SAMPLE_FMT_FLT:
        return std::abs(reinterpret_cast<const float*>(frame->extended_data[0])[i * frame->ch_layout.nb_channels]);
    case AV_SAMPLE_FMT_S16P:
        return std::abs(reinterpret_cast<const std::int16_t*>(frame->extended_data[0])[i]) / 32768.0;
    case AV_SAMPLE_FMT_S16:
        return std::abs(reinterpret_cast<const std::int16_t*>(frame->extended_data[0])[i * frame->ch_layout.nb_channels]) / 32768.0;
    default:
        return 0.0;
    }
}

} // namespace

OnsetFinder::Onsets OnsetFinder::find(const QString& path, int brightLuma, double loudLevel, double quietSeconds)
{
    Onsets onsets;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return onsets;
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return onsets;
    }
    Decoder video;
    Decoder audio;
    const bool hasVideo = video.open(format, AVMEDIA_TYPE_VIDEO);
    const bool hasAudio = audio.open(format, AVMEDIA_TYPE_AUDIO);
    onsets.opened = hasVideo || hasAudio;

    // Both live outside the lambda so they carry over from frame to frame. Starting at minus
    // infinity lets the first loud sample begin a run for any finite quietSeconds.
    bool bright = false;
    double lastLoud = -std::numeric_limits<double>::infinity();
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&](Decoder& decoder) {
        while (avcodec_receive_frame(decoder.context, frame) >= 0) {
            const std::int64_t pts = frame->best_effort_timestamp;
            // The timestamp is counted in stream time_base units: pts 3003 at 1/30000 is 0.1001 s.
            // A frame without a timestamp counts as time 0.
            const double seconds = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(decoder.stream->time_base);
            if (&decoder == &video) {
                const bool now = centreLuma(frame) > brightLuma;
                // Only a change from dark to bright is an onset, so a run of bright pictures gives
                // one time.
                if (now && !bright)
                    onsets.pictures.append(seconds);
                bright = now;
            } else {
                const double rate = frame->sample_rate > 0 ? frame->sample_rate : 44100;
                for (int i = 0; i < frame->nb_samples; ++i) {
                    if (sampleAt(frame, i) <= loudLevel)
                        continue;
                    const double t = seconds + i / rate;
                    // lastLoud moves with every loud sample, so only a gap of more than
                    // quietSeconds starts a new run. With 0.2, loud samples at 1.00, 1.15 and 1.50
                    // give onsets 1.00 and 1.50.
                    if (t - lastLoud > quietSeconds)
                        onsets.sounds.append(t);
                    lastLoud = t;
                }
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        Decoder* decoder = hasVideo && packet->stream_index == video.stream->index ? &video
            : hasAudio && packet->stream_index == audio.stream->index           ? &audio
                                                                                : nullptr;
        if (decoder && avcodec_send_packet(decoder->context, packet) >= 0)
            drain(*decoder);
        av_packet_unref(packet);
    }
    // The null packet puts the decoder in draining mode, which releases the frames it still holds.
    for (Decoder* decoder : {hasVideo ? &video : nullptr, hasAudio ? &audio : nullptr}) {
        if (!decoder)
            continue;
        avcodec_send_packet(decoder->context, nullptr);
        drain(*decoder);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avformat_close_input(&format);
    return onsets;
}

// The result is signed, sound minus picture, and a tie keeps the sound listed first. A picture
// with no sound at all is left out, so pictures 1.0 and 3.0 with sounds 1.04 and 2.9 give 0.04 and
// -0.1.
QList<double> OnsetFinder::offsets(const Onsets& onsets)
{
    QList<double> result;
    for (const double picture : onsets.pictures) {
        double best = std::numeric_limits<double>::infinity();
        for (const double sound : onsets.sounds) {
            if (std::abs(sound - picture) < std::abs(best))
                best = sound - picture;
        }
        if (std::isfinite(best))
            result.append(best);
    }
    return result;
}
