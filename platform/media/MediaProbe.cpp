/*
 * Reads a media file's facts from its container without decoding. probe() always opens the file
 * through FFmpeg's file protocol. It reads packets for stream information only when the headers
 * lack the duration or the video size. It then passes the opened context to describe() and closes
 * it on every path. describe() takes the container's duration, else the longest track's. It fills
 * the audio and video facts from the first track of each kind that is not a cover picture.
 */
#include "MediaProbe.h"

#include "DisplayMatrix.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

std::chrono::microseconds streamDuration(const AVStream* stream)
{
    // A missing or non-positive length counts as 0. Otherwise the track's ticks are rescaled to
    // microseconds, so 90000 ticks at 1/90000 give 1,000,000 µs.
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return std::chrono::microseconds(0);
    return std::chrono::microseconds(av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q));
}

// A track's own length, else, for a file of that one track (written as fragments, it may not
// say), the container's. Beside other tracks the container's length is the longest one's: a
// track of a single packet that does not say how long it lasts is not that long.
std::chrono::microseconds trackDuration(const AVFormatContext* format, const AVStream* stream)
{
    const std::chrono::microseconds own = streamDuration(stream);
    // The container's length is used only for a lone track that gives none itself, and only when
    // the container gives a positive one.
    if (own.count() > 0 || format->nb_streams != 1 || format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        return own;
    return std::chrono::microseconds(format->duration);
}

int firstStreamOf(const AVFormatContext* format, AVMediaType type)
{
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        // Attached pictures, such as cover art, are skipped so that a still image is not taken for
        // the video.
        if (stream->codecpar->codec_type == type && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

std::optional<MediaInfo> MediaProbe::probe(const QString& path)
{
    AVFormatContext* format = nullptr;
    // An empty path is refused before FFmpeg is asked to open anything.
    if (path.isEmpty() || avformat_open_input(&format, inputName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Reading packets is costly, so it is skipped when the headers already suffice. On failure the
    // context is closed before returning empty.
    if (needsStreamInfo(format) && avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return std::nullopt;
    }
    const MediaInfo info = describe(format);
    avformat_close_input(&format);
    return info;
}

MediaInfo MediaProbe::describe(const AVFormatContext* format)
{
    MediaInfo info;
    // The container's own duration wins; the per-track maximum is only a fallback.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        info.duration = std::chrono::microseconds(format->duration);
    } else {
        for (unsigned i = 0; i < format->nb_streams; ++i)
            info.duration = std::max(info.duration, streamDuration(format->streams[i]));
    }
    const int audioIndex = firstStreamOf(format, AVMEDIA_TYPE_AUDIO);
    info.hasAudio = audioIndex >= 0;
    if (info.hasAudio) {
        info.audioDuration = trackDuration(format, format->streams[audioIndex]);
        info.sampleRate = format->streams[audioIndex]->codecpar->sample_rate;
    }
    if (const int index = videoStreamIndex(format); index >= 0) {
        const AVStream* video = format->streams[index];
        info.hasVideo = true;
        info.videoDuration = trackDuration(format, video);
        // A frame rate with a zero or negative part is left at 0 rather than divided.
        if (video->r_frame_rate.num > 0 && video->r_frame_rate.den > 0)
            info.frameRate = av_q2d(video->r_frame_rate);
        info.size = QSize(video->codecpar->width, video->codecpar->height);
        const DisplayMatrix matrix = DisplayMatrix::ofStream(video);
        info.rotation = matrix.rotation();
        info.mirrored = matrix.isMirrored();
    }
    return info;
}

bool MediaProbe::needsStreamInfo(const AVFormatContext* format)
{
    // Stream information is needed without a positive container duration, or when a video track's
    // size is still unknown. A file without video never needs it for size.
    if (format->duration == AV_NOPTS_VALUE || format->duration <= 0)
        return true;
    const int index = videoStreamIndex(format);
    return index >= 0 && (format->streams[index]->codecpar->width <= 0 || format->streams[index]->codecpar->height <= 0);
}

int MediaProbe::videoStreamIndex(const AVFormatContext* format)
{
    return firstStreamOf(format, AVMEDIA_TYPE_VIDEO);
}

QByteArray MediaProbe::inputName(const QString& path)
{
    // The absolute path is prefixed with "file:", so a name containing a colon is never read as
    // another protocol.
    return QByteArrayLiteral("file:") + QFile::encodeName(QFileInfo(path).absoluteFilePath());
}
