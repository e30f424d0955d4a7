#include "RecordAudio.h"

#include "MainQueue.h"
#include "SerialQueue.h"
#include "StartStamp.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>

namespace {

// The sound still on its way when a recording ends is a few fragments; a server too busy to
// hand it over within this time does not hold up the end of the recording.
constexpr std::chrono::milliseconds endWait{1000};
constexpr int sampleRate = 44100;

} // namespace

RecordAudio::RecordAudio(QString videoTempDirectory)
    : videoTempDirectory_(std::move(videoTempDirectory))
    , stampQueue_(std::make_unique<SerialQueue>(QStringLiteral("audio_stamp_queue")))
{
}

RecordAudio::~RecordAudio()
{
    setDelegate(nullptr);
    stopRecorder();
    stampQueue_.reset();
    qDebug() << "RecordAudio dealloc";
}

void RecordAudio::stamp(std::function<void()> write)
{
    stampQueue_->async(std::move(write));
}

void RecordAudio::startRecording()
{
    setIsRecordCompleted(false);
    QDir(videoTempDirectory_).mkpath(QStringLiteral("."));
    const QString path = QDir(videoTempDirectory_).filePath(rawFileName);
    setRecordFilePath(path);

    std::lock_guard lock(recorderMutex_);
    auto file = std::make_unique<AacFileWriter>();
    if (!file->open(path, AacFileWriter::Settings{sampleRate, 2, 64000, true})) {
        qWarning().noquote() << "Microphone file:" << file->errorString();
        QFile::remove(path);
        return;
    }
    // The file's time 0 is the encoder's priming before the first sample.
    const auto priming = std::chrono::duration_cast<PulseCapture::Clock::duration>(
        std::chrono::duration<double>(file->primingSamples() / double(sampleRate)));
    {
        std::lock_guard fileLock(fileMutex_);
        file_ = std::move(file);
        samples_ = 0;
        writeFailed_ = false;
    }
    audioRecorder_ = std::make_unique<PulseCapture>();
    endMarked_ = false;
    const bool started = audioRecorder_->start(
        sampleRate, 2,
        [this](const std::int16_t* samples, int frameCount) { writeSamples(samples, frameCount); },
        [this](const QString& reason) {
            qWarning().noquote() << "Microphone interrupted:" << reason;
            audioRecorderBeginInterruption();
        },
        [this, path, priming](PulseCapture::Clock::time_point firstSample) {
            stamp([path, timeZero = firstSample - priming] { StartStamp::write(path, timeZero); });
        },
        [this, path](double framesPerSecond) {
            stamp([path, framesPerSecond] { StartStamp::writeClockRate(path, framesPerSecond); });
        });
    if (!started) {
        // The recorder cannot be had: no file is left behind.
        qWarning().noquote() << "Microphone:" << audioRecorder_->errorString();
        audioRecorder_.reset();
        std::lock_guard fileLock(fileMutex_);
        file_.reset();
        QFile::remove(path);
    }
}

void RecordAudio::endAt(PulseCapture::Clock::time_point instant)
{
    std::lock_guard lock(recorderMutex_);
    if (audioRecorder_)
        audioRecorder_->endAt(instant);
    endMarked_ = true;
}

void RecordAudio::stopRecording()
{
    {
        std::lock_guard lock(recorderMutex_);
        if (audioRecorder_) {
            // A stop without an end instant ends the sound at its own moment.
            if (!endMarked_)
                audioRecorder_->endAt(PulseCapture::Clock::now());
            audioRecorder_->waitForEnd(endWait);
        }
    }
    stopRecorder();
    setIsRecordCompleted(true);
}

void RecordAudio::stopRecorder()
{
    std::unique_ptr<PulseCapture> capture;
    {
        // Held until the file is finished, so a stop from another thread returns only then.
        std::lock_guard lock(recorderMutex_);
        if (!audioRecorder_)
            return;
        capture = std::move(audioRecorder_);
        capture->stop();
        std::lock_guard fileLock(fileMutex_);
        if (file_ && !file_->finish())
            qWarning().noquote() << "Microphone file:" << file_->errorString();
        file_.reset();
        // The card's rate as measured to the end, on disk with the start stamp when this returns.
        const std::optional<double> rate = capture->cardRate();
        stampQueue_->sync([path = recordFilePath(), rate] {
            if (rate)
                StartStamp::writeClockRate(path, *rate);
        });
    }
    if (capture->isEventThread()) {
        // Stopped from inside the interruption handler: the capture cannot join its own thread.
        mainQueue().async([capture = std::shared_ptr<PulseCapture>(std::move(capture))] {});
    }
    // Otherwise it goes here, outside the lock: it waits for an interruption handler still
    // running on its thread, which may itself be stopping this recorder.
}

void RecordAudio::audioRecorderBeginInterruption()
{
    mainQueue().async(&guard_, [this] { stopRecorder(); });
    eventNotice(RecordProcessDelegate::AudioInterrupted, QStringLiteral("audioRecorderBeginInterruption"));
}

void RecordAudio::writeSamples(const std::int16_t* samples, int frameCount)
{
    QString error;
    {
        std::lock_guard fileLock(fileMutex_);
        if (!file_ || writeFailed_)
            return;
        if (file_->write(samples, frameCount)) {
            samples_ += frameCount;
            return;
        }
        writeFailed_ = true;
        error = file_->errorString();
    }
    qWarning().noquote() << "Microphone file:" << error;
    // Told on the main queue: the handler stops the recording, which joins this thread.
    mainQueue().async(&guard_, [this, error] {
        if (writeFailureHandler_)
            writeFailureHandler_(error);
    });
}

std::int64_t RecordAudio::samplesRecorded() const
{
    std::lock_guard lock(fileMutex_);
    return samples_;
}
