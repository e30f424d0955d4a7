#pragma once

#include <QString>

class RecordBase;

// The owner of a recorder. Each event arrives with the recorder that sent it; the answer YES
// to events 1, 2 and 5 throws the recording away, other answers are ignored.
// A delegate is not owned by the recorder: the owner destroys the recorder (or clears its
// delegate) before it goes away itself.
class RecordProcessDelegate {
public:
    enum Event {
        AudioInterrupted = 1, // parameter "audioRecorderBeginInterruption"
        ScreenFinished = 2,   // the screen file is complete
        MergeProgress = 4,    // parameter: the progress, "%f" from 0 to 1
        MergeFailed = 5,      // parameter: what went wrong
        MergeSaved = 6,       // the saved video, its orientation file and its VideoInfo row exist
        MergeSavedAgain = 7,  // right after 6
        // Not saved now, but its whole part (8 s or more) was kept and becomes a work at the next
        // start (UnsavedRecordings); parameter: diskFullParameter when the disk is full, else what
        // went wrong. Comes instead of 5, on the main queue.
        RecordingKept = 8,
    };

    static inline const QString diskFullParameter = QStringLiteral("disk full");

    virtual ~RecordProcessDelegate() = default;

    // parameter is a null QString where the event has none.
    virtual bool RecordProcess(RecordBase* sender, int event, const QString& parameter) = 0;
};
