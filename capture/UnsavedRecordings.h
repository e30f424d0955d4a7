#pragma once

#include "MediaRemuxer.h"
#include "RecordingSetup.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

// Recordings that were not saved: a merge that failed (a full disk) or was cut off, a process
// that was killed while recording. Their raw files are kept in "unsaved"/<start time> under the
// temporary folder, where a new recording does not clear them, and merged into works at the
// next start. Create, use and destroy it on the main thread.
class UnsavedRecordings {
public:
    using Completion = std::function<void(const QStringList& savedPaths)>;

    explicit UnsavedRecordings(RecordingSetup setup);
    ~UnsavedRecordings();
    UnsavedRecordings(const UnsavedRecordings&) = delete;
    UnsavedRecordings& operator=(const UnsavedRecordings&) = delete;

    static QString keptFolder(const QString& videoTempDirectory);
    // Moves a recording's raw files aside under its start time. Safe from any thread.
    static bool keep(const QString& videoTempDirectory, const QString& videoPath, const QString& audioPath,
                     const QDateTime& start);

    // At start: removes merges that were cut off (hidden ".….mp4.part" files of the saved-video
    // folder), sets aside the raw files a killed recording left in the temporary folder (thrown
    // away when they hold a recording too short to keep), then merges every kept recording into
    // a work on a thread of its own. The completion runs on the main thread with the new works.
    void recover(Completion completion = {});
    bool isRecovering() const { return recovering_; }

private:
    void removeCutOffMerges() const;
    void setAsideLeftovers() const;
    bool mergeOne(const QString& folder, QString* savedPath);
    QString freeOutputPath(const QString& name) const;

    RecordingSetup setup_;
    MediaRemuxer remuxer_;
    std::thread worker_;
    std::atomic<bool> recovering_{false};
    QObject guard_; // main-queue work of this object is dropped when it goes away
};
