#pragma once

#include <QString>

#include <optional>

// Whether a saved work holds the recording its raw files hold, before they are thrown away: all
// its pictures (of files a stopped process cut off, those up to where the sound ends too), and,
// when the raw sound file holds any, sound from where it began (or from the first picture) to
// the end, both within the merge's fit (MediaRemuxer::maximumDrift).
// Any thread: it only reads the files (the merge calls it on its worker).
class SavedWorkCheck {
public:
    // audioOffset: the one the merge used (MediaRemuxer::Result), seconds. commonEndClockRate:
    // for files that a stopped process cut off, which the merge ends where both hold, the
    // pictures' real seconds per second of their stamps (MediaRemuxer::Request::videoClockRate).
    static bool holdsRecording(const QString& savedWork, const QString& videoPath, const QString& audioPath,
                               double audioOffset, std::optional<double> commonEndClockRate = std::nullopt);
};
