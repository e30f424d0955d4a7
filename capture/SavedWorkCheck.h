#pragma once

#include <QString>

// Whether a saved work holds the recording its raw files hold, before they are thrown away: all
// its pictures, and, when the raw sound file holds any, sound from where it began (or from the
// first picture) to the end, both within the merge's fit (MediaRemuxer::maximumDrift).
class SavedWorkCheck {
public:
    // audioOffset: the one the merge used (MediaRemuxer::Result), seconds.
    static bool holdsRecording(const QString& savedWork, const QString& videoPath, const QString& audioPath,
                               double audioOffset);
};
