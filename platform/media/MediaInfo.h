#pragma once

#include <QSize>

#include <chrono>

// What a media file holds, as read from its container without decoding.
struct MediaInfo {
    // Length of the presentation (the longest track).
    std::chrono::microseconds duration{0};
    bool hasVideo = false;
    bool hasAudio = false;
    // Lengths of the first video and audio tracks as the tracks give them (0 without one, or
    // when a track of a file with others does not say); an empty edit before a track does not
    // count.
    std::chrono::microseconds videoDuration{0};
    std::chrono::microseconds audioDuration{0};
    double frameRate = 0; // the video track's nominal pictures per second
    int sampleRate = 0;   // the audio track's nominal samples per second
    // Size of the video track's pictures as they are stored.
    QSize size;
    // Quarter turns (clockwise degrees: 0, 90, 180 or 270) and mirroring that the track's display
    // matrix asks for when the pictures are shown.
    int rotation = 0;
    bool mirrored = false;

    double durationSeconds() const { return duration.count() / 1e6; }
    // The size of the pictures as they are shown.
    QSize displaySize() const { return rotation % 180 == 0 ? size : size.transposed(); }
};
