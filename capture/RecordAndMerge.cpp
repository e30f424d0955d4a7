/*
 * Runs one recording end to end: it owns the screen and microphone recorders, is the delegate of
 * both, and passes their events 1 and 2 on to its own owner, whose YES throws the raw files away.
 * A complete screen file starts the merge on a worker thread, while a second thread polls the
 * remuxer for progress. The merge's result either removes the raw files or sets them aside, then
 * writes the orientation file and posts the saved or unsaved events to the main queue. The flags
 * under mergeMutex_ keep a merge from starting twice, after a veto, or while the object is being
 * destroyed.
 */
#include "RecordAndMerge.h"

#include "MainQueue.h"
#include "OrientationXml.h"
#include "SoundOffset.h"
#include "StartStamp.h"
#include "UnsavedRecordings.h"
#include "UserDefaults.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStorageInfo>

RecordAndMerge::RecordAndMerge()
    : RecordAndMerge(RecordingSetup::standard())
{
}

RecordAndMerge::RecordAndMerge(RecordingSetup setup)
    : setup_(std::move(setup))
{
}

RecordAndMerge::~RecordAndMerge()
{
    // The owner is cleared first, so nothing done below, such as the cancelled merge or the
    // recorders' stops, reaches it as an event.
    setDelegate(nullptr);
    {
        std::lock_guard lock(mergeMutex_);
        closing_ = true;
    }
    // From here no event starts a merge; one that is running is cancelled and waited for.
    remuxer_.cancel();
    // Wakes the progress thread from its 50 ms wait so it sees closing_ and returns.
    mergeEnded_.notify_all();
    if (mergeThread_.joinable())
        mergeThread_.join();
    if (progressThread_.joinable())
        progressThread_.join();
    // The recorders go only after both threads are joined, since merge() and finishMerge() still
    // use them.
    recordScreen_.reset();
    recordAudio_.reset();
}

void RecordAndMerge::startRecording()
{
    recordScreen_ = std::make_unique<RecordScreen>(setup_);
    recordAudio_ = std::make_unique<RecordAudio>(setup_.videoTempDirectory);
    recordScreen_->setDelegate(this);
    recordAudio_->setDelegate(this);
    // Sound that can no longer be written ends the recording as pictures that cannot would.
    recordAudio_->setWriteFailureHandler([this](const QString& error) {
        // The handler runs on the main queue and does nothing once the screen has already stopped.
        if (recordScreen_ && recordScreen_->isRecording())
            recordScreen_->failWriting(error);
    });
    // The microphone starts only when the screen recorder really started, so a failed start leaves
    // no sound file behind.
    recordScreen_->startRecording();
    if (recordScreen_->isRecording())
        recordAudio_->startRecording();
}

RecordScreen::StartFailure RecordAndMerge::startFailure() const
{
    return recordScreen_ ? recordScreen_->startFailure() : RecordScreen::StartFailure::None;
}

void RecordAndMerge::stopRecording()
{
    // One instant for both: the end of the frame slot that holds the last picture, and the sound
    // captured until then, however long its last sample still takes to arrive.
    const auto now = RecordScreen::Clock::now();
    // At 12 fps the interval is 83 ms. A stop 200 ms after the start gives slot 200 / 83 = 2, plus
    // one, so both recorders end 249 ms after the start.
    const auto instant = recordScreen_ ? recordScreen_->frameSlotEnd(now) : now;
    if (recordAudio_)
        recordAudio_->endAt(instant);
    if (recordScreen_)
        recordScreen_->stopAt(instant);
}

bool RecordAndMerge::isRecording() const
{
    return recordScreen_ && recordScreen_->isRecording();
}

std::int64_t RecordAndMerge::recordDuration() const
{
    return recordScreen_ ? recordScreen_->recordDuration() : 0;
}

bool RecordAndMerge::isRecordingInBackgroud() const
{
    return recordScreen_ && recordScreen_->isRecordingInBackgroud();
}

bool RecordAndMerge::RecordProcess(RecordBase* sender, int event, const QString& parameter)
{
    // Only event 1 (microphone interrupted) and event 2 (screen file complete) are acted on; any
    // other event answers NO.
    if (event != AudioInterrupted && event != ScreenFinished)
        return false;
    // Both raw files are complete when the owner hears that the recording ended.
    if (event == ScreenFinished && recordAudio_)
        recordAudio_->stopRecording();
    {
        // While closing, the event is swallowed and answered YES without reaching the owner.
        std::lock_guard lock(mergeMutex_);
        // After a veto of event 1 the screen file is thrown away too: its event 2 is not passed on.
        if (closing_)
            return true;
        if (discarded_) {
            if (event == ScreenFinished)
                removeRawFiles();
            return true;
        }
    }
    // A screen file cut short by a write failure skips both the owner's event 2 and the merge.
    if (event == ScreenFinished && recordScreen_ && recordScreen_->writeFailed()) {
        failWithoutMerge(recordScreen_->writeError());
        return true;
    }
    // A YES from the owner marks the recording discarded, so the events that follow are swallowed
    // above.
    if (eventNotice(event, parameter)) {
        std::lock_guard lock(mergeMutex_);
        discarded_ = true;
        if (event == AudioInterrupted && recordScreen_)
            recordScreen_->stopRecording();
        // Thrown away now, so that raw files left in the folder always mean an unsaved recording.
        if (event == ScreenFinished)
            removeRawFiles();
        return true;
    }
    // A recording whose microphone was interrupted but kept goes on; the merge waits for the
    // complete screen file.
    if (event == ScreenFinished)
        addAudioTrackToRecording();
    return false;
}

void RecordAndMerge::failWithoutMerge(const QString& error)
{
    {
        std::lock_guard lock(mergeMutex_);
        // Marking the merge as both started and finished keeps addAudioTrackToRecording() from
        // starting one, and makes isMergeFinished() true.
        mergeStarted_ = true;
        mergeFinished_ = true;
    }
    mergeEnded_.notify_all();
    if (recordAudio_)
        recordAudio_->stopRecording();
    // The owner hears of it as of a failed save, at once instead of after a merge.
    reportUnsaved(keepRawFiles(), error, QString());
}

void RecordAndMerge::reportUnsaved(bool kept, const QString& error, const QString& outputPath)
{
    if (kept) {
        // The disk-full parameter is only used for a kept recording; event 5 always carries the
        // error itself.
        const QString parameter = isDiskFull() ? diskFullParameter : error;
        mainQueue().async(&guard_, [this, parameter] { eventNotice(RecordingKept, parameter); });
        return;
    }
    mainQueue().async(&guard_, [this, error, outputPath] {
        // The output is removed only on the owner's YES, and only when a merge had named one;
        // failWithoutMerge passes an empty path.
        if (eventNotice(MergeFailed, error) && !outputPath.isEmpty())
            QFile::remove(outputPath);
    });
}

bool RecordAndMerge::isDiskFull() const
{
    // Less than a second of the largest preset's pictures: nothing more can be recorded or saved.
    constexpr qint64 nearlyNothing = 256 * 1024;
    for (const QString& folder : {setup_.videoTempDirectory, setup_.videoSaveDirectory}) {
        const QStorageInfo storage(folder);
        // A folder that QStorageInfo cannot read is skipped, not counted as full. For example,
        // 200000 free bytes is under 262144 and counts as full.
        if (storage.isValid() && storage.bytesAvailable() < nearlyNothing)
            return true;
    }
    return false;
}

void RecordAndMerge::addAudioTrackToRecording()
{
    if (!recordScreen_)
        return;
    const double rotation = UserDefaults::standard().doubleForKey(QStringLiteral("videoOrientation"));
    const QString videoPath = recordScreen_->recordFilePath();
    const QString audioPath = recordAudio_ ? recordAudio_->recordFilePath() : QString();
    const QDir saveFolder(setup_.videoSaveDirectory);
    saveFolder.mkpath(QStringLiteral("."));
    const QString outputPath = saveFolder.filePath(
        QStringLiteral("%1.mp4").arg(recordScreen_->recordStartDate().toString(QStringLiteral("yyyyMMdd_HHmmss"))));

    std::lock_guard lock(mergeMutex_);
    // A second event 2, or a call after failWithoutMerge(), finds mergeStarted_ set and starts no
    // second merge and no new threads.
    if (closing_ || mergeStarted_)
        return;
    mergeStarted_ = true;
    // From here recordFilePath() of this object is the saved video, not a raw file.
    setRecordFilePath(outputPath);
    // Both threads start while the lock is held; reportProgress() and the end of merge() block on
    // it until this returns.
    mergeThread_ = std::thread([this, videoPath, audioPath, outputPath, rotation] { merge(videoPath, audioPath, outputPath, rotation); });
    progressThread_ = std::thread([this] { reportProgress(); });
}

void RecordAndMerge::merge(QString videoPath, QString audioPath, QString outputPath, double rotation)
{
    // The microphone file must be complete before it is read.
    if (recordAudio_)
        recordAudio_->stopRecording();
    // The frames are paced at whole milliseconds: at 12 fps that is 83 × 12 / 1000 = 0.996, and at
    // 15 fps it is 66 × 15 / 1000 = 0.99.
    const double clockRate = RecordScreen::pacedSecondsPerSecond(recordScreen_->fps());
    const MediaRemuxer::Request request{videoPath, audioPath, outputPath, rotation,
                                        SoundOffset::fromStamps(videoPath, audioPath, clockRate), false, clockRate,
                                        SoundOffset::clockRate(audioPath)};
    // Blocks this thread until the remux ends or the destructor's cancel() stops it.
    const MediaRemuxer::Result result = remuxer_.run(request);
    {
        std::lock_guard lock(mergeMutex_);
        savedVideoSize_ = result.videoSize;
        mergeFinished_ = true;
    }
    // Lets the progress thread stop at once instead of after its current wait.
    mergeEnded_.notify_all();
    finishMerge(request, result);
}

void RecordAndMerge::reportProgress()
{
    // The lock is held only around the flags, so the merge thread can finish while progress is
    // queried and reported.
    std::unique_lock lock(mergeMutex_);
    while (!mergeFinished_ && !closing_) {
        lock.unlock();
        const double progress = remuxer_.progress();
        if (progress >= 1.0)
            return;
        // Event 4 reaches the owner on this worker thread, formatted as, for example, 0.250000; a
        // progress of 1 or more is never sent.
        eventNotice(MergeProgress, QString::asprintf("%f", progress));
        lock.lock();
        mergeEnded_.wait_for(lock, std::chrono::milliseconds(50), [this] { return mergeFinished_ || closing_; });
    }
}

void RecordAndMerge::finishMerge(const MediaRemuxer::Request& request, const MediaRemuxer::Result& result)
{
    const QString& outputPath = request.outputPath;
    // A failed or cancelled remux keeps the raw files when it can (event 8), or else reports event
    // 5 with the output path.
    if (!result.ok) {
        qWarning().noquote() << "Failed or Canceled:" << result.error;
        reportUnsaved(keepRawFiles(), result.error, outputPath);
        return;
    }
    qDebug() << "AVAssetExportSessionStatusCompleted";
    // The raw files stay when the saved work lost part of the recording.
    if (setup_.holdsRecording(request, result)) {
        removeRawFiles();
    } else {
        const QString folder = UnsavedRecordings::setAside(setup_.videoTempDirectory, request.videoPath,
                                                           request.audioPath, QFileInfo(outputPath).completeBaseName());
        std::lock_guard lock(mergeMutex_);
        rawFilesSetAside_ = folder;
    }
    // Written on the merge thread before the events are posted, so the file exists when event 6
    // arrives.
    createOrientationTimeXml(outputPath + QStringLiteral(".xml"));
    mainQueue().async(&guard_, [this, outputPath] {
        const QString name = QFileInfo(outputPath).fileName();
        // When registerVideo is missing or returns false, only a warning is logged; events 6 and 7
        // still follow.
        if (!setup_.registerVideo)
            qWarning().noquote() << "No store to record" << name << "in";
        else if (!setup_.registerVideo(name))
            qWarning().noquote() << "Cannot store the VideoInfo row of" << name;
        eventNotice(MergeSaved);
        eventNotice(MergeSavedAgain);
    });
}

bool RecordAndMerge::keepRawFiles()
{
    // Without a screen recorder nothing is kept, so the caller reports event 5.
    if (!recordScreen_)
        return false;
    return UnsavedRecordings::keep(setup_.videoTempDirectory, recordScreen_->recordFilePath(),
                                   recordAudio_ ? recordAudio_->recordFilePath() : QString(),
                                   recordScreen_->recordStartDate());
}

void RecordAndMerge::removeRawFiles()
{
    // A recorder that was never created gives an empty path, which is skipped; each raw file's
    // stamp files are removed with it.
    for (const QString& path : {recordScreen_ ? recordScreen_->recordFilePath() : QString(),
                                recordAudio_ ? recordAudio_->recordFilePath() : QString()}) {
        if (path.isEmpty())
            continue;
        QFile::remove(path);
        for (const QString& stamp : StartStamp::pathsFor(path))
            QFile::remove(stamp);
    }
}

QString RecordAndMerge::rawFilesSetAside() const
{
    std::lock_guard lock(mergeMutex_);
    return rawFilesSetAside_;
}

bool RecordAndMerge::createOrientationTimeXml(const QString& path)
{
    if (!recordScreen_)
        return false;
    // The end is measured from the recording's start to the moment this file is written.
    const auto end = std::chrono::duration_cast<std::chrono::milliseconds>(RecordScreen::Clock::now()
                                                                           - recordScreen_->recordStartTime());
    QList<OrientationXml::Entry> entries;
    for (const QVariant& value : recordScreen_->orientationTimeArray()) {
        const QVariantMap entry = value.toMap();
        // A missing key converts to 0 for both time and orientation.
        entries.append({entry.value(QStringLiteral("com.tolvo.vantelor.recording.time")).toULongLong(),
                        entry.value(QStringLiteral("com.tolvo.vantelor.recording.orientation")).toInt()});
    }
    QSize size;
    {
        std::lock_guard lock(mergeMutex_);
        size = savedVideoSize_;
    }
    // QSaveFile writes to a temporary file and renames it on commit(), so a failed write leaves no
    // partial file; commit()'s result is returned.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(OrientationXml::build(static_cast<int>(end.count()), QSizeF(size), entries));
    return file.commit();
}

bool RecordAndMerge::isMergeFinished() const
{
    std::lock_guard lock(mergeMutex_);
    return mergeFinished_;
}
