#include "MediaRemuxer.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Output time base of a video track whose frames do not sit on a source time base of their own.
constexpr AVRational fineTimeBase{1, 90000};
// About this many output ticks per second of video: a frame's length is a whole number of them.
// The time base holds a whole number of ticks per second, so it lies within half a tick per second
// of the true scale (4.2 ppm): an hour's picture times are off by at most 15 ms (2.2 ms on real
// time at 12 fps, 3.6 ms at 15 fps; fitted to a card's clock, anything up to the 15 ms). The result
// says how far they are off (Result::videoTimingError).
constexpr double ticksPerSecond = 120000;

// The start offset the merge uses: the stamps' own, unless it leaves the sound and the pictures
// no time in common.
double overlappingOffset(double offset, double picturesEnd, double audioDuration)
{
    if (offset < picturesEnd && offset + audioDuration > 0)
        return offset;
    qWarning().noquote() << QStringLiteral("The start stamps put the sound %1 ms after the pictures, where the two"
                                           " share no time: lining the starts up instead")
                                .arg(offset * 1000, 0, 'f', 1);
    return 0.0;
}

// How the two streams map onto the result, which runs on the sound's time line, and where it ends.
struct Timing {
    double videoScale = 1.0; // output seconds per second of the video's stamps
    double soundStart = 0;   // output seconds at which the sound's time 0 lies
    double soundPerReal = 1; // output (sound) seconds per real second
    double end = 0;          // output seconds
};

// Seconds of sound per real second for files that do not say how fast their card ran: the screen
// file's pictures are on real time (videoClockRate) and the two recorders start and stop some
// tens of milliseconds apart, so where the sound reaches the pictures' end within what a card's
// clock may differ from the system's, it ran on that clock. A sound that ends further away
// stopped early: it says nothing of its clock.
double soundPerRealByLength(double picturesEnd, double soundStart, double soundLength)
{
    const double span = picturesEnd - soundStart;
    if (span <= 0)
        return 1.0;
    const double rate = soundLength / span;
    return std::abs(rate - 1.0) <= MediaRemuxer::largestClockError ? rate : 1.0;
}

Timing planTiming(double videoDuration, double clockRate, bool hasAudio, double soundStart, double soundLength,
                  bool cutAtCommonEnd, std::optional<double> audioClockRate)
{
    const double picturesEnd = videoDuration * clockRate;
    if (!hasAudio)
        return {clockRate, 0, 1, picturesEnd};
    // On the result's time line at a given rate of the sound's clock: where each stream ends, and
    // whether both were cut off (their ends lie within the tail a kill leaves).
    const auto ends = [&](double soundPerReal) {
        return std::pair(picturesEnd * soundPerReal, soundStart * soundPerReal + soundLength);
    };
    const auto cutOff = [&](double soundPerReal) {
        const auto [pictures, sound] = ends(soundPerReal);
        return cutAtCommonEnd && std::abs(sound - pictures) <= MediaRemuxer::commonEndTail;
    };
    // Files cut off together by a kill say nothing of the card's clock by their lengths either.
    const double soundPerReal = audioClockRate ? 1.0 / *audioClockRate
        : cutOff(1.0)                          ? 1.0
                                               : soundPerRealByLength(picturesEnd, soundStart, soundLength);
    const auto [picturesOut, soundOut] = ends(soundPerReal);
    return {clockRate * soundPerReal, soundStart * soundPerReal, soundPerReal,
            cutOff(soundPerReal) ? std::min(picturesOut, soundOut) : std::max(picturesOut, soundOut)};
}

QString avErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

Input openInput(const QString& path, QString* error)
{
    AVFormatContext* context = nullptr;
    const int rc = avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (rc < 0) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(QFileInfo(path).fileName(), avErrorText(rc));
        return nullptr;
    }
    return Input(context);
}

AVStream* firstStream(AVFormatContext* context, AVMediaType type)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == type)
            return context->streams[i];
    }
    return nullptr;
}

// The track's length in seconds, from its own header, else from the container's.
double durationOf(AVFormatContext* context, AVStream* stream)
{
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        return stream->duration * av_q2d(stream->time_base);
    if (context->duration > 0)
        return context->duration / double(AV_TIME_BASE);
    return 0;
}

// One input track being copied: the next packet read ahead, and how its times map to the output.
struct Track {
    AVFormatContext* input = nullptr;
    AVStream* source = nullptr;
    AVStream* target = nullptr;
    double scale = 1.0; // output seconds per input second
    double shift = 0.0; // output seconds added after scaling
    // When set, an input tick is exactly this many output ticks (shift unused).
    std::int64_t ticksPerInputTick = 0;
    Packet pending{av_packet_alloc()};
    bool hasPending = false;
    bool finished = false;
    std::int64_t lastDts = std::numeric_limits<std::int64_t>::min();

    bool readNext()
    {
        hasPending = false;
        while (!finished) {
            av_packet_unref(pending.get());
            if (av_read_frame(input, pending.get()) < 0) {
                finished = true;
                return false;
            }
            if (pending->stream_index == source->index) {
                hasPending = true;
                return true;
            }
        }
        return false;
    }

    // Output seconds at which the pending packet starts.
    double pendingSeconds() const
    {
        const std::int64_t t = pending->dts != AV_NOPTS_VALUE ? pending->dts : pending->pts;
        return t * av_q2d(source->time_base) * scale + shift;
    }

    // Gives the target a time base in which every input tick, scaled, is a whole number of
    // ticks: frames a whole number of input ticks apart stay exactly evenly spaced.
    void useWholeTicks()
    {
        const AVRational in = source->time_base;
        const std::int64_t ticks = std::max<std::int64_t>(1, std::llround(ticksPerSecond * in.num / in.den));
        const std::int64_t timeScale = std::llround(ticks * in.den / (in.num * scale));
        if (timeScale <= 0 || timeScale > std::numeric_limits<int>::max()) {
            target->time_base = fineTimeBase;
            return;
        }
        target->time_base = AVRational{1, static_cast<int>(timeScale)};
        ticksPerInputTick = ticks;
    }

    // Output seconds by which the end of `inputSeconds` lies off its scaled time: what the whole
    // ticks' time base rounds, else half an output tick.
    double timingError(double inputSeconds) const
    {
        const long double tick = static_cast<long double>(target->time_base.num) / target->time_base.den;
        if (ticksPerInputTick <= 0)
            return static_cast<double>(tick / 2);
        const long double inputTick = static_cast<long double>(source->time_base.num) / source->time_base.den;
        const long double ratio = ticksPerInputTick * tick / (inputTick * scale);
        return static_cast<double>(std::abs(ratio - 1) * inputSeconds * scale);
    }

    std::int64_t toTarget(std::int64_t value, bool isTime = true) const
    {
        if (value == AV_NOPTS_VALUE)
            return value;
        if (ticksPerInputTick > 0)
            return value * ticksPerInputTick;
        long double seconds = static_cast<long double>(value) * source->time_base.num / source->time_base.den * scale;
        if (isTime)
            seconds += shift;
        return std::llround(seconds * target->time_base.den / target->time_base.num);
    }
};

} // namespace

MediaRemuxer::Result MediaRemuxer::run(const Request& request)
{
    Result result;
    progress_ = 0.0;
    auto failed = [&](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };

    Input video = openInput(request.videoPath, &result.error);
    if (!video)
        return result;
    AVStream* videoSource = firstStream(video.get(), AVMEDIA_TYPE_VIDEO);
    if (!videoSource) {
        result.error = QStringLiteral("%1 has no video track").arg(QFileInfo(request.videoPath).fileName());
        return result;
    }
    const double videoDuration = durationOf(video.get(), videoSource);
    if (videoDuration <= 0) {
        result.error = QStringLiteral("%1 holds no pictures").arg(QFileInfo(request.videoPath).fileName());
        return result;
    }

    Input audio;
    AVStream* audioSource = nullptr;
    double audioDuration = 0;
    const QFileInfo audioFile(request.audioPath);
    if (!request.audioPath.isEmpty() && audioFile.exists() && audioFile.size() > 0) {
        QString audioError;
        audio = openInput(request.audioPath, &audioError);
        if (audio)
            audioSource = firstStream(audio.get(), AVMEDIA_TYPE_AUDIO);
        if (audioSource)
            audioDuration = durationOf(audio.get(), audioSource);
        if (!audioSource || audioDuration <= 0) {
            qWarning().noquote() << "Merging the video alone: the microphone file is unusable" << audioError;
            audioSource = nullptr;
            audio.reset();
        }
    } else {
        qWarning().noquote() << "Merging the video alone: no microphone file at" << request.audioPath;
    }
    result.hasAudio = audioSource != nullptr;
    // On the pictures' real time line: where the sound begins. The result begins with the first
    // picture.
    const double clockRate = request.videoClockRate > 0 ? request.videoClockRate : 1.0;
    const double offset =
        result.hasAudio ? overlappingOffset(request.audioOffset, videoDuration * clockRate, audioDuration) : 0.0;
    result.audioOffset = offset;
    const Timing timing = planTiming(videoDuration, clockRate, result.hasAudio, offset, audioDuration,
                                     request.cutAtCommonEnd, request.audioClockRate);
    result.videoScaled = timing.soundPerReal != 1.0;
    result.duration = timing.end;
    if (result.duration <= 0)
        return failed(QStringLiteral("the sound and the pictures do not overlap"));
    qInfo().noquote() << QStringLiteral("Merging %1 s of pictures with %2 s of sound beginning %3 ms after them%4")
                             .arg(videoDuration, 0, 'f', 3)
                             .arg(audioDuration, 0, 'f', 3)
                             .arg(offset * 1000, 0, 'f', 1)
                             .arg(result.videoScaled ? QStringLiteral(", pictures on the sound card's clock (%1 %2)")
                                                           .arg(timing.soundPerReal, 0, 'f', 6)
                                                           .arg(request.audioClockRate ? QStringLiteral("as measured")
                                                                                       : QStringLiteral("by length"))
                                                     : QString());
    result.videoSize = QSize(videoSource->codecpar->width, videoSource->codecpar->height);

    const QFileInfo target(request.outputPath);
    const QString temporaryPath = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    const QByteArray temporaryName = QFile::encodeName(temporaryPath);

    Output output;
    {
        AVFormatContext* context = nullptr;
        const int rc = avformat_alloc_output_context2(&context, nullptr, "mp4", temporaryName.constData());
        if (rc < 0)
            return failed(QStringLiteral("cannot create the MP4 muxer: %1").arg(avErrorText(rc)));
        output.reset(context);
    }

    Track tracks[2];
    tracks[0].input = video.get();
    tracks[0].source = videoSource;
    tracks[0].scale = timing.videoScale;
    tracks[0].target = avformat_new_stream(output.get(), nullptr);
    avcodec_parameters_copy(tracks[0].target->codecpar, videoSource->codecpar);
    tracks[0].target->codecpar->codec_tag = 0;
    tracks[0].useWholeTicks();
    result.videoTimingError = tracks[0].timingError(videoDuration);
    if (request.rotationDegrees != 0) {
        auto* matrix = reinterpret_cast<std::int32_t*>(
            av_stream_new_side_data(tracks[0].target, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(std::int32_t)));
        // The track transform (a b c d) = (cos r, sin r, -sin r, cos r).
        if (matrix)
            av_display_rotation_set(matrix, request.rotationDegrees);
    }
    int trackCount = 1;
    if (result.hasAudio) {
        tracks[1].input = audio.get();
        tracks[1].source = audioSource;
        tracks[1].target = avformat_new_stream(output.get(), nullptr);
        avcodec_parameters_copy(tracks[1].target->codecpar, audioSource->codecpar);
        tracks[1].target->codecpar->codec_tag = 0;
        tracks[1].target->time_base = AVRational{1, audioSource->codecpar->sample_rate > 0 ? audioSource->codecpar->sample_rate : 44100};
        // Sound that began after the first picture starts late: the muxer leads it with an empty edit.
        tracks[1].shift = timing.soundStart;
        trackCount = 2;
    }

    int rc = avio_open(&output->pb, temporaryName.constData(), AVIO_FLAG_WRITE);
    if (rc < 0)
        return failed(QStringLiteral("cannot create %1: %2").arg(temporaryPath, avErrorText(rc)));
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    rc = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    auto discard = [&](const QString& error) {
        output.reset();
        std::remove(temporaryName.constData());
        return failed(error);
    };
    if (rc < 0)
        return discard(QStringLiteral("cannot write the MP4 header: %1").arg(avErrorText(rc)));

    for (int i = 0; i < trackCount; ++i)
        tracks[i].readNext();
    const double end = result.duration;
    for (;;) {
        if (cancelled_)
            return discard(QStringLiteral("the merge was cancelled"));
        Track* next = nullptr;
        for (int i = 0; i < trackCount; ++i) {
            if (tracks[i].hasPending && (!next || tracks[i].pendingSeconds() < next->pendingSeconds()))
                next = &tracks[i];
        }
        if (!next)
            break;
        const double seconds = next->pendingSeconds();
        if (seconds >= end - 1e-9) {
            // Past the end: this track is done.
            next->hasPending = false;
            next->finished = true;
            continue;
        }
        if (next->shift < 0 && seconds < 0 && next->source->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            // Sound from before the first picture.
            next->readNext();
            continue;
        }
        AVPacket* packet = next->pending.get();
        packet->pts = next->toTarget(packet->pts);
        packet->dts = next->toTarget(packet->dts);
        packet->duration = next->toTarget(packet->duration, false);
        if (packet->dts != AV_NOPTS_VALUE) {
            if (packet->dts <= next->lastDts)
                packet->dts = next->lastDts + 1;
            if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
                packet->pts = packet->dts;
            next->lastDts = packet->dts;
        }
        packet->stream_index = next->target->index;
        packet->pos = -1;
        rc = av_interleaved_write_frame(output.get(), packet);
        if (rc < 0)
            return discard(QStringLiteral("cannot write the merged video: %1").arg(avErrorText(rc)));
        progress_ = std::min(0.99, std::max(0.0, seconds / end));
        next->readNext();
    }
    rc = av_write_trailer(output.get());
    if (rc < 0)
        return discard(QStringLiteral("cannot finish the merged video: %1").arg(avErrorText(rc)));
    if (avio_closep(&output->pb) < 0)
        return discard(QStringLiteral("cannot close the merged video"));
    output.reset();
    if (std::rename(temporaryName.constData(), QFile::encodeName(request.outputPath).constData()) != 0) {
        std::remove(temporaryName.constData());
        return failed(QStringLiteral("cannot move the merged video into place"));
    }
    progress_ = 1.0;
    result.ok = true;
    return result;
}
