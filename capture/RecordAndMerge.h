#pragma once

#include "MediaRemuxer.h"
#include "RecordAudio.h"
#include "RecordBase.h"
#include "RecordScreen.h"
#include "RecordingSetup.h"

#include <QObject>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// One recording: the screen recorder and the microphone recorder, then the merge of their two
// files into "yyyyMMdd_HHmmss.mp4" in the saved-video folder with its orientation file and its
// VideoInfo row. The owner hears events 1 and 2 (forwarded from the recorders, sender: this
// object), 4 (merge progress, on a worker thread), and 5, 6, 7 or 8 on the main queue. When the
// screen file cannot be written (a full disk) the recording stops at once and the owner hears
// 8 or 5 instead of 2. A recording that cannot be saved now (8) keeps its whole part for the
// next start (UnsavedRecordings); one too short to keep is deleted at once (5).
// Create, use and destroy it on the main thread. Destroying it stops both recorders, cancels
// a running merge and waits for its threads; do not destroy it from inside one of its events.
class RecordAndMerge : public RecordBase, public RecordProcessDelegate {
public:
    RecordAndMerge();
    explicit RecordAndMerge(RecordingSetup setup);
    ~RecordAndMerge() override;

    // Starts both recorders; when the screen recorder cannot start, nothing is recorded,
    // isRecording() is false at once and startFailure() says why.
    void startRecording() override;
    void stopRecording() override;
    bool isRecording() const override;
    RecordScreen::StartFailure startFailure() const;

    // Virtual so that screens can be tested with a recorder of their own.
    virtual std::int64_t recordDuration() const;
    virtual bool isRecordingInBackgroud() const;
    RecordScreen* recordScreen() const { return recordScreen_.get(); }
    RecordAudio* recordAudio() const { return recordAudio_.get(); }

    bool RecordProcess(RecordBase* sender, int event, const QString& parameter) override;

    // Starts the merge on threads of its own and returns at once.
    void addAudioTrackToRecording();
    // Writes the orientation file of this recording for the saved video (atomically).
    bool createOrientationTimeXml(const QString& path);

    // True once the merge ended (saved or failed); for tools that wait without an event loop.
    bool isMergeFinished() const;
    // Where the raw files went when the saved work does not hold the whole recording (empty when
    // it does, or when they could not be set aside); known before event 6.
    virtual QString rawFilesSetAside() const;

private:
    void merge(QString videoPath, QString audioPath, QString outputPath, double rotation);
    void reportProgress();
    void finishMerge(const MediaRemuxer::Request& request, const MediaRemuxer::Result& result);
    void failWithoutMerge(const QString& error);
    // Event 8 when the recording was kept, else 5 (and the half-written output goes on a YES).
    void reportUnsaved(bool kept, const QString& error, const QString& outputPath);
    bool isDiskFull() const;
    // Raw files of a recording that could not be saved go aside for the next start, cut to their
    // whole fragments, when 8 s or more remain (UnsavedRecordings); otherwise, and for a
    // recording saved or thrown away, they go at once. True when kept.
    bool keepRawFiles();
    void removeRawFiles();

    RecordingSetup setup_;
    std::unique_ptr<RecordScreen> recordScreen_;
    std::unique_ptr<RecordAudio> recordAudio_;
    MediaRemuxer remuxer_;
    QSize savedVideoSize_;

    mutable std::mutex mergeMutex_;
    std::condition_variable mergeEnded_;
    bool closing_ = false;
    bool mergeStarted_ = false;
    bool mergeFinished_ = false;
    bool discarded_ = false;
    QString rawFilesSetAside_;
    std::thread mergeThread_;
    std::thread progressThread_;
    QObject guard_; // main-queue work of this object is dropped when it goes away
};
