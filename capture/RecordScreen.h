#pragma once

#include "BgraFrame.h"
#include "CLLAccelerometerOrientation.h"
#include "FrameSource.h"
#include "H264FileWriter.h"
#include "RecordBase.h"
#include "RecordingSetup.h"
#include "VideoFrameConverter.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSize>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SerialQueue;
struct AVFrame;

// Records the display at the preset's frame rate into an H.264 MPEG-4 file and logs the
// device's orientation meanwhile. A pacing thread decides when a frame is due; grabbing
// ("screen_queue"), colour conversion ("convert_queue") and encoding ("video_queue") run on
// threads of their own with a few pooled buffers between them, so a slow stage drops frames
// (counted) instead of stretching the pacing. Event 2 is sent on "video_queue" once the file
// is complete. The moment of the file's time 0 is kept beside it (StartStamp), from when the
// pictures were grabbed. One recorder serves one recording.
class RecordScreen : public RecordBase {
public:
    // The screen file's name in the temporary folder.
    static inline const QString rawFileName = QStringLiteral("video_0.mp4");

    struct Preset {
        int fps;
        int kbps;
        int height;
    };

    struct Statistics {
        std::int64_t ticks = 0;   // frame slots from the start to the stop
        std::int64_t frames = 0;  // frames written to the file
        std::int64_t dropped = 0; // frames lost to a busy stage, a failed grab, a size change or the writer
    };

    using Clock = std::chrono::steady_clock;

    // Why a recording could not start: the display cannot be read, or the picture file cannot be
    // made (a read-only or full home).
    enum class StartFailure { None, NoDisplay, CannotWrite };

    explicit RecordScreen(RecordingSetup setup);
    ~RecordScreen() override;

    // Starts recording, unless the display or the picture file cannot be had: isRecording() is
    // then false, startFailure() says why, and no event follows.
    void startRecording() override;
    void stopRecording() override;
    StartFailure startFailure() const { return startFailure_; }
    // Stops with no picture from a frame slot that begins at or after the instant.
    void stopAt(Clock::time_point instant);
    bool isRecording() const override { return isRecording_; }

    // The end of the frame slot an instant falls in: a recording stopped at the instant has
    // pictures until then.
    Clock::time_point frameSlotEnd(Clock::time_point instant) const;
    // Whole seconds since the start (monotonic); 0 before it.
    std::int64_t recordDuration() const;
    bool isRecordingInBackgroud() const { return isBackgroundMode_; }

    int kbps() const { return kbps_; }
    int fps() const { return fps_; }
    int width() const { return width_; }
    int height() const { return height_; }
    QSize outputSize() const { return outputSize_; }
    QDateTime recordStartDate() const;
    Clock::time_point recordStartTime() const;
    // Entries "com.tolvo.vantelor.recording.time" (milliseconds) and
    // "com.tolvo.vantelor.recording.orientation" (code), oldest first.
    QVariantList orientationTimeArray() const;
    Statistics statistics() const;
    // True once a picture could not be written (a full disk, a lost file): the recording stopped
    // there by itself. writeError() says why.
    bool writeFailed() const { return writeFailed_; }
    QString writeError() const;
    // Ends the recording as a failed write, for a file written beside the pictures (the sound).
    void failWriting(const QString& error);
    CLLAccelerometerOrientation& accelerometerOrientation() { return accelerometerOrientation_; }

    // Frame rate, bit rate and output height of a quality preset (preset 0's for others, except
    // the height, which is 480).
    static Preset presetFor(int preset);
    // Output size for a framebuffer: the preset's height and the width in proportion, both
    // rounded down to even numbers. A display whose larger side is 1024 or 1334 takes the fixed
    // width 860 or 728 instead where that keeps the display's shape within 2%.
    static QSize outputSizeFor(int preset, QSize framebuffer);
    // Real seconds per second of the screen file's time stamps: its pictures are numbered at the
    // frame rate but grabbed every whole millisecond interval.
    static double pacedSecondsPerSecond(int fps);

    bool setupVideoContext();
    QSize getScreenSize() const;
    void didRotate();

private:
    static int fixedWidthFor(QSize framebuffer);
    static bool keepsShape(QSize output, QSize framebuffer);

    Clock::duration frameInterval() const;
    void captureLoop();
    void captureScreenImage(std::int64_t frameNumber);
    void grabStage(BgraFrame* frame, std::int64_t frameNumber);
    void noteGrab(Clock::time_point grabbed, std::int64_t frameNumber);
    void convertStage(BgraFrame* frame, std::int64_t frameNumber);
    void encodeStage(AVFrame* picture, std::int64_t frameNumber);
    void failWriting();
    void finishRecord();
    void scheduleFinish();
    void clearTemporaryFolder();
    void releaseBuffers();
    BgraFrame* takeGrabBuffer();
    void returnGrabBuffer(BgraFrame* frame);
    AVFrame* waitForPicture();
    void returnPicture(AVFrame* picture);

    RecordingSetup setup_;
    std::atomic<bool> isRecordingNow_{false};
    std::atomic<bool> isBackgroundMode_{false};
    CLLAccelerometerOrientation accelerometerOrientation_;
    std::int64_t lastOrientation_ = 0;
    std::atomic<bool> isRecording_{false};
    StartFailure startFailure_ = StartFailure::None;
    int kbps_ = 0;
    int fps_ = 0;
    int width_ = 0;
    int height_ = 0;
    QSize outputSize_;

    mutable std::mutex stateMutex_; // start times, orientation log, write error
    QDateTime recordStartDate_;
    Clock::time_point recordStartTime_{};
    QList<QPair<std::uint64_t, int>> orientationLog_;
    QString writeError_;
    std::atomic<bool> writeFailed_{false};
    std::vector<Clock::duration> grabDelays_; // "screen_queue" only

    std::unique_ptr<FrameSource> source_;
    H264FileWriter writer_;
    VideoFrameConverter converter_;

    std::mutex poolMutex_;
    std::condition_variable pictureReturned_;
    std::vector<std::unique_ptr<BgraFrame>> grabBuffers_;
    std::vector<BgraFrame*> freeGrabBuffers_;
    std::vector<AVFrame*> pictures_;
    std::vector<AVFrame*> freePictures_;

    std::atomic<Clock::rep> endInstant_{Clock::time_point::max().time_since_epoch().count()};
    std::atomic<std::int64_t> ticks_{0};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> dropped_{0};

    std::unique_ptr<SerialQueue> screenQueue_;
    std::unique_ptr<SerialQueue> stampQueue_;
    std::unique_ptr<SerialQueue> convertQueue_;
    std::unique_ptr<SerialQueue> video_queue_;
    std::thread captureThread_;
    QObject observer_; // notification registrations and main-queue work of this recorder
};
