#pragma once

#include "AacFileWriter.h"
#include "PulseCapture.h"
#include "RecordBase.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class SerialQueue;

// Records the microphone (PulseAudio's default source) into "audio_0.m4a" in the temporary
// folder: AAC-LC, 2 channels, 44100 Hz, 64000 bit/s. When the sound server takes the stream
// away (the source is removed, the server asks to pause) the recorder stops and sends event 1
// with "audioRecorderBeginInterruption"; a normal stop sends nothing. The moment of the file's
// time 0 is kept beside it (StartStamp): when the first sample was captured, less the encoder's
// priming that comes before it in the file. When the file cannot be written (a full
// disk) the sound ends there and the write-failure handler hears of it on the main queue. How fast
// the card's clock runs is kept beside the file too, about once a second and when the recording
// stops, so that the merge follows the card's clock whether the recording was stopped or killed.
class RecordAudio : public RecordBase {
public:
    // The microphone file's name in the temporary folder.
    static inline const QString rawFileName = QStringLiteral("audio_0.m4a");

    explicit RecordAudio(QString videoTempDirectory);
    ~RecordAudio() override;

    void startRecording() override;
    // Stops once; the file is complete when it returns. Safe from any thread. It first waits
    // (briefly) for the sound captured up to the end instant: the one endAt() marked, else now.
    void stopRecording() override;
    // Marks the end of the recording: sound captured after the instant is not written.
    void endAt(PulseCapture::Clock::time_point instant);
    void stopRecorder();
    // The interruption callback: stops on the main queue and reports event 1 at once.
    void audioRecorderBeginInterruption();

    std::int64_t samplesRecorded() const;

    using WriteFailureHandler = std::function<void(const QString& error)>;
    void setWriteFailureHandler(WriteFailureHandler handler) { writeFailureHandler_ = std::move(handler); }

private:
    void writeSamples(const std::int16_t* samples, int frameCount);
    // Writes on the stamp queue, off PulseAudio's thread, whose pace a slow disk must not hold up.
    void stamp(std::function<void()> write);

    QString videoTempDirectory_;
    mutable std::mutex recorderMutex_;
    std::unique_ptr<PulseCapture> audioRecorder_;
    bool endMarked_ = false;
    std::unique_ptr<AacFileWriter> file_;
    // The writer is fed on PulseAudio's thread, and by the stop on the thread that stops.
    mutable std::mutex fileMutex_;
    std::int64_t samples_ = 0;
    bool writeFailed_ = false;
    WriteFailureHandler writeFailureHandler_;
    std::unique_ptr<SerialQueue> stampQueue_;
    QObject guard_;
};
