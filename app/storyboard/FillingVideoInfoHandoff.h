#pragma once

#include "MediaComposition.h"

#include <QString>

// What the trim screen hands the video publishing form before "FillingVideoInfoSegueId" shows
// it: the composition of the kept range (its file, whole-second range and tracks), the saved
// video's path and the chosen range in seconds. The publishing form implements it; users link
// platform_media.
class FillingVideoInfoHandoff {
public:
    virtual ~FillingVideoInfoHandoff() = default;
    virtual void setInputAsset(const MediaComposition& asset) = 0;
    virtual void setVideoPath(const QString& path) = 0;
    virtual void setStartTime(double seconds) = 0;
    virtual void setStopTime(double seconds) = 0;
};
