#pragma once

#include "MediaRemuxer.h"
#include "RecordingSetup.h"

#include <QDateTime>
#include <QDir>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

// Recordings that were not saved: a merge that failed (a full disk) or was cut off, a recording
// stopped by a full disk, a process that was killed while recording. Their raw files are cut to
// their whole fragments (a cut-off fragment holds damaged pictures or sound) and, when 8 s or
// more of pictures remain, kept in "unsaved"/<start time> under the temporary folder, where a
// new recording does not clear them, and merged into works at the next start. A kept recording
// whose merge fails at maximumAttempts starts is given up: moved to "unsaved"/"failed" and
// reported once. A full disk is no fault of the recording: while the saved-video folder has no
// room for it, a kept recording waits without counting an attempt, and the user is told once.
// Raw files whose saved work does not hold them whole are set aside in "unsaved"/"failed" too;
// where even that fails they are marked as saved, so that nothing merges them into a second
// work. What lies in "unsaved"/"failed" holds what no work holds whole: it goes after
// keptAsideDays, as the user was told, each logged, and never for the room it takes.
// Create, use and destroy it on the main thread.
class UnsavedRecordings {
public:
    using Completion = std::function<void(const QStringList& savedPaths)>;

    // The record screen keeps recordings of 8 s or more.
    static constexpr double shortestKeptSeconds = 8.0;
    static constexpr int maximumAttempts = 3;
    static constexpr int keptAsideDays = 30;

    explicit UnsavedRecordings(RecordingSetup setup);
    ~UnsavedRecordings();
    UnsavedRecordings(const UnsavedRecordings&) = delete;
    UnsavedRecordings& operator=(const UnsavedRecordings&) = delete;

    static QString keptFolder(const QString& videoTempDirectory);
    // Where given-up recordings lie, inside keptFolder().
    static QString failedFolder(const QString& videoTempDirectory);
    // Cuts a recording's raw files to their whole fragments and moves them aside under its start
    // time; a recording with less than shortestKeptSeconds of whole pictures is deleted instead.
    // True when it was kept. Safe from any thread.
    static bool keep(const QString& videoTempDirectory, const QString& videoPath, const QString& audioPath,
                     const QDateTime& start);
    // Moves the raw files of a recording whose saved work does not hold it whole into
    // failedFolder()/<name>, where nothing merges them; returns that folder. Where they cannot
    // be moved, they are marked as saved and the result is empty. Safe from any thread.
    static QString setAside(const QString& videoTempDirectory, const QString& videoPath, const QString& audioPath,
                            const QString& name);
    // Cuts both raw files to their whole fragments; the seconds of pictures that remain (0 when
    // the picture file holds none).
    static double trimToWholeFragments(const QString& videoPath, const QString& audioPath);

    // At start: removes merges that were cut off (hidden ".….mp4.part" files of the saved-video
    // folder) and what has lain set aside too long, keeps the raw files a killed recording left
    // in the temporary folder (thrown away when they hold a recording too short to keep), then
    // merges every kept recording into a work on a thread of its own. The completion runs on the
    // main thread with the new works; givenUp() then names the recordings given up by this round,
    // keptAside() those saved by it whose raw files went to failedFolder() as well, and
    // waitingForSpace() those found waiting for room on the disk for the first time.
    void recover(Completion completion = {});
    bool isRecovering() const { return recovering_; }
    QStringList givenUp() const { return givenUp_; }
    QStringList keptAside() const { return keptAside_; }
    QStringList waitingForSpace() const { return waitingForSpace_; }

private:
    enum class Outcome { Saved, SavedAndSetAside, SetAside, AlreadySaved, TooShort, Failed, GivenUp,
                         WaitingForSpace, StillWaitingForSpace };

    void removeCutOffMerges() const;
    void pruneSetAside() const;
    // Keeps what a killed recording left, or sets aside the raw files of a saved one that could
    // not be set aside then; the name it was set aside under, if so. Stamps' rewrites that the
    // kill cut off are removed.
    QString setAsideLeftovers() const;
    // Raw files that make a work already: an empty mark beside the picture file, which needs no
    // room on the disk.
    static QString savedMarkFor(const QString& videoPath);
    static bool isMarkedSaved(const QString& videoPath);
    // The raw files and what lies beside them.
    static QStringList rawFileSet(const QString& videoPath, const QString& audioPath);
    // When the leftover recording began: its picture file's start stamp when that fits the file's
    // last change and length (the stamp is of this boot), else its end less its whole pictures.
    static QDateTime leftoverStart(const QString& videoPath, const QDateTime& end, double seconds);
    // Moves raw files and their stamps into `folder`; true when all moved.
    static bool moveRawFiles(const QString& videoPath, const QString& audioPath, const QDir& folder);
    // keep() for raw files already cut to their whole fragments, holding `seconds` of pictures.
    static bool keepTrimmed(const QString& videoTempDirectory, const QString& videoPath, const QString& audioPath,
                            const QDateTime& start, double seconds);
    Outcome mergeOne(const QString& folder, QString* savedPath);
    // A kept recording whose work was saved at an earlier start: set aside, never merged again.
    Outcome setAsideSaved(const QDir& kept) const;
    // Whether the saved-video folder lacks room for the kept recording's files.
    bool lacksSpaceFor(const QDir& kept) const;
    // True the first time a kept recording is found waiting for space.
    static bool firstWaitForSpace(const QDir& kept);
    // Counted in a file's name, renamed from attempt to attempt: this needs no free space.
    static int countAttempt(const QString& folder);
    void giveUp(const QString& folder) const;
    QString freeOutputPath(const QString& name) const;

    RecordingSetup setup_;
    MediaRemuxer remuxer_;
    std::thread worker_;
    std::atomic<bool> recovering_{false};
    std::atomic<bool> closing_{false}; // a merge cut off by it does not count as failed
    QStringList givenUp_; // main thread
    QStringList keptAside_; // main thread
    QStringList waitingForSpace_; // main thread
    QObject guard_; // main-queue work of this object is dropped when it goes away
};
