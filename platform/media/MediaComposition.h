#pragma once

#include "MediaInfo.h"

#include <QSize>
#include <QString>
#include <QTransform>

#include <optional>

// A description of what to play or export out of one video file: a range of the file laid at time
// zero (the tracks it has), and optionally a video composition that turns the pictures in quarter
// turns into a render area. Nothing is decoded or written here; players and exporters read it.
struct MediaComposition {
    QString sourcePath;
    double sourceStart = 0.0; // seconds of the file where the composition begins
    double duration = 0.0;    // seconds
    bool hasVideo = false;
    bool hasAudio = false;
    // The video track's stored picture size and the turn its display matrix asks for.
    QSize naturalSize;
    int sourceRotation = 0;
    bool sourceMirrored = false;

    // Video composition: clockwise quarter turns (0-3) of the stored pictures into renderSize.
    bool hasVideoComposition = false;
    int quarterTurns = 0;
    QSize renderSize;
    double frameDuration = 1.0 / 30.0;

    double sourceEnd() const { return sourceStart + duration; }

    // The whole file as described by its probe.
    static MediaComposition wholeFile(const QString& path, const MediaInfo& info);
    // The file's part from start to stop (seconds; both rounded to whole seconds, the end kept
    // inside the file). start and stop both 0 select the whole file.
    static MediaComposition range(const QString& path, const MediaInfo& info, double start, double stop);

    // The transform of the video composition: the turn followed by the translation that brings
    // the turned picture exactly into the render area.
    QTransform transform() const;
    // The picture size the composition shows: the render size with a video composition, else
    // the stored size turned by the display matrix.
    QSize displaySize() const;
    // Turns the composition's video by a quarter clockwise (+1) or counter-clockwise (-1),
    // creating the video composition on the first turn.
    void turn(int quarters);
};
