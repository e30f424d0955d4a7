/*
 * Builds compositions from a probe's facts and answers geometry questions about them. wholeFile()
 * copies the probe, and range() narrows it to whole seconds. turn() creates the video composition
 * lazily, and transform() and displaySize() then read its quarterTurns and renderSize.
 */
#include "MediaComposition.h"

#include <algorithm>
#include <cmath>

MediaComposition MediaComposition::wholeFile(const QString& path, const MediaInfo& info)
{
    MediaComposition c;
    c.sourcePath = path;
    c.duration = info.durationSeconds();
    c.hasVideo = info.hasVideo;
    c.hasAudio = info.hasAudio;
    c.naturalSize = info.size;
    c.sourceRotation = info.rotation;
    c.sourceMirrored = info.mirrored;
    return c;
}

MediaComposition MediaComposition::range(const QString& path, const MediaInfo& info, double start, double stop)
{
    MediaComposition c = wholeFile(path, info);
    const double length = info.durationSeconds();
    if (start == 0.0 && stop == 0.0)
        stop = length;
    // The start is rounded and kept inside the file, and the stop is kept between it and the end.
    // For example, start 1.4 and stop 9.6 in an 8 s file give from 1, to 8, duration 7.
    const double from = std::clamp(std::round(start), 0.0, length);
    const double to = std::clamp(std::round(stop), from, length);
    c.sourceStart = from;
    c.duration = to - from;
    return c;
}

QTransform MediaComposition::transform() const
{
    // Brings any count, negative included, into 0-3, so -1 becomes 3.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const double w = naturalSize.width();
    const double h = naturalSize.height();
    // Maps a stored picture point into the render area: turn about the origin, then translate.
    switch (turns) {
    case 1:
        // A clockwise quarter turn maps (x, y) to (h - y, x). The corner (0,0) lands at (h,0) and
        // (w,h) at (0,w), filling an h×w area.
        return QTransform(0, 1, -1, 0, h, 0);
    case 2:
        return QTransform(-1, 0, 0, -1, w, h);
    case 3:
        return QTransform(0, -1, 1, 0, 0, w);
    default:
        return QTransform();
    }
}

QSize MediaComposition::displaySize() const
{
    if (hasVideoComposition)
        return renderSize;
    return sourceRotation % 180 == 0 ? naturalSize : naturalSize.transposed();
}

void MediaComposition::turn(int quarters)
{
    // The first turn starts from the stored size unturned; the source's display rotation is not
    // carried in.
    if (!hasVideoComposition) {
        hasVideoComposition = true;
        quarterTurns = 0;
        renderSize = naturalSize;
    }
    quarterTurns = (((quarterTurns + quarters) % 4) + 4) % 4;
    // Only an odd number of quarters swaps width and height; -1 counts as odd here too.
    if (quarters % 2 != 0)
        renderSize.transpose();
}
