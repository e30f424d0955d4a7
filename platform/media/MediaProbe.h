#pragma once

#include "MediaInfo.h"

#include <QString>

#include <optional>

struct AVFormatContext;

// Reads duration, picture size and display turn of a media file from its container headers.
class MediaProbe {
public:
    // Empty when the file cannot be opened as media.
    static std::optional<MediaInfo> probe(const QString& path);

    // The facts of an opened container; stream information must be available (for MP4 the
    // headers carry it, other containers may need avformat_find_stream_info first).
    static MediaInfo describe(const AVFormatContext* format);

    // The name under which FFmpeg opens a local file: always through its file protocol, so that
    // no path is taken for another protocol.
    static QByteArray inputName(const QString& path);

    // Index of the first video track (cover pictures aside), -1 when there is none.
    static int videoStreamIndex(const AVFormatContext* format);

    // Whether describe() lacks facts that only reading packets can supply.
    static bool needsStreamInfo(const AVFormatContext* format);
};
