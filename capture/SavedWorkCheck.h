#pragma once

#include "MediaRemuxer.h"

#include <QString>

// Whether a saved work holds what its raw files held, before they are thrown away: all the
// pictures, on their real time line (on the sound card's clock when it was measured), and all the
// sound from where the pictures begin; for files a stopped process cut off at nearly the same
// point (the merge ends them together), both up to where they end together. Lengths agree within
// a picture's length and what the merge's time base rounds the pictures' timing by
// (MediaRemuxer::Result::videoTimingError, up to 15 ms an hour), for the sound within two packets
// (its lead goes by whole packets, and a track may not say how long its last packet lasts), and
// for files that do not say how fast their card ran, within the fit to the sound that allows
// (MediaRemuxer::largestClockError). Each track's length is its own, never the container's.
// Any thread: it only reads the files (the merges call it on their workers).
class SavedWorkCheck {
public:
    // request and result: the merge that wrote the saved work from the raw files.
    static bool holdsRecording(const MediaRemuxer::Request& request, const MediaRemuxer::Result& result);
};
