#pragma once

#include "RecordAndMerge.h"

#include <atomic>

// A merge recorder that records nothing: the test sets its duration and background flag and
// fires events at its owner from a thread of its own, as the real recorder's threads do.
class FakeRecorder : public RecordAndMerge {
public:
    FakeRecorder();

    void startRecording() override;
    void stopRecording() override;
    bool isRecording() const override { return recording_; }
    std::int64_t recordDuration() const override { return duration_; }
    bool isRecordingInBackgroud() const override { return background_; }
    QString rawFilesSetAside() const override { return setAside_; }

    void setDuration(std::int64_t seconds) { duration_ = seconds; }
    void setBackground(bool background) { background_ = background; }
    void setSavedPath(const QString& path) { setRecordFilePath(path); }
    // Set before event 7: the saved work may lack part of the recording, its raw files are there.
    void setRawFilesSetAside(const QString& folder) { setAside_ = folder; }
    int stopCalls() const { return stopCalls_; }

    // Sends the event from a new thread and returns the owner's answer.
    bool fire(int event, const QString& parameter = QString());
    // Sends the event from the main queue, later (as the merge's end is reported).
    void fireOnMainQueue(int event, const QString& parameter = QString());

private:
    std::atomic<bool> recording_{false};
    std::atomic<std::int64_t> duration_{0};
    std::atomic<bool> background_{false};
    std::atomic<int> stopCalls_{0};
    QString setAside_;
};
