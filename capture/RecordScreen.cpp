#include "RecordScreen.h"

#include "ApplicationLifecycle.h"
#include "MainQueue.h"
#include "NotificationCenter.h"
#include "SerialQueue.h"
#include "StartStamp.h"
#include "UnsavedRecordings.h"

#include <QDebug>
#include <QDir>
#include <QPointer>

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <algorithm>

namespace {

using namespace std::chrono;

// Buffers between the stages: enough to ride out a slow frame, few enough to keep memory low.
constexpr int grabBufferCount = 3;
constexpr int pictureCount = 3;
// Grabs whose delay after their slot counts towards the file's start stamp (two minutes at 15 fps).
constexpr std::size_t maximumGrabDelays = 1800;

const QString timeKey = QStringLiteral("com.tolvo.vantelor.recording.time");
const QString orientationKey = QStringLiteral("com.tolvo.vantelor.recording.orientation");

// Log codes of the sensor's orientations 1 to 4 (portrait, upside down, the two landscapes).
int logCodeFor(std::int64_t orientation)
{
    switch (orientation) {
    case CLLAccelerometerOrientation::PortraitUpright: return 80;
    case CLLAccelerometerOrientation::PortraitUpsideDown: return 48;
    case CLLAccelerometerOrientation::LandscapeMinusX: return 3;
    case CLLAccelerometerOrientation::LandscapePlusX: return 5;
    default: return 0;
    }
}

} // namespace

RecordScreen::RecordScreen(RecordingSetup setup)
    : setup_(std::move(setup))
{
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(&observer_, CLLAccelerometerOrientation::didChangeNotification, [this](const Notification&) { didRotate(); });
    center.addObserver(&observer_, ApplicationLifecycle::didBecomeActive, [this](const Notification&) { isBackgroundMode_ = false; });
    center.addObserver(&observer_, ApplicationLifecycle::didEnterBackground, [this](const Notification&) { isBackgroundMode_ = true; });
    screenQueue_ = std::make_unique<SerialQueue>(QStringLiteral("screen_queue"));
    // The stamp file is written off the grabbing thread, whose pace a slow disk must not hold up.
    stampQueue_ = std::make_unique<SerialQueue>(QStringLiteral("stamp_queue"));
}

RecordScreen::~RecordScreen()
{
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    setDelegate(nullptr);
    isRecording_ = false;
    if (captureThread_.joinable())
        captureThread_.join();
    // In stage order, so that each queue's last work reaches a queue that is still there.
    screenQueue_.reset();
    stampQueue_.reset();
    convertQueue_.reset();
    video_queue_.reset();
    accelerometerOrientation_.stop();
    releaseBuffers();
}

RecordScreen::Preset RecordScreen::presetFor(int preset)
{
    switch (preset) {
    case 1: return {12, 600, 640};
    case 2: return {15, 800, 960};
    case 3: return {15, 1000, 1280};
    default: return {12, 500, 480};
    }
}

QSize RecordScreen::outputSizeFor(int preset, QSize framebuffer)
{
    if (framebuffer.isEmpty())
        return {};
    const int height = presetFor(preset).height;
    float width = static_cast<float>(height) * framebuffer.width() / framebuffer.height();
    const int fixed = fixedWidthFor(framebuffer);
    if (fixed > 0 && keepsShape(QSize(fixed, height), framebuffer))
        width = static_cast<float>(fixed);
    const auto even = [](int v) { return v & ~1; };
    return QSize(even(static_cast<int>(width)), even(height));
}

int RecordScreen::fixedWidthFor(QSize framebuffer)
{
    switch (std::max(framebuffer.width(), framebuffer.height())) {
    case 1024: return 860;
    case 1334: return 728;
    default: return 0;
    }
}

// The fixed widths suit the tablet and phone displays at the heights their presets give them;
// at any other height they would squash or stretch the picture.
bool RecordScreen::keepsShape(QSize output, QSize framebuffer)
{
    constexpr double tolerance = 0.02;
    const double outputAspect = static_cast<double>(output.width()) / output.height();
    const double displayAspect = static_cast<double>(framebuffer.width()) / framebuffer.height();
    return std::abs(outputAspect / displayAspect - 1.0) <= tolerance;
}

void RecordScreen::startRecording()
{
    if (isRecording_)
        return;
    const QDir temp(setup_.videoTempDirectory);
    setRecordFilePath(temp.filePath(rawFileName));
    isRecordingNow_ = true;
    isBackgroundMode_ = false;
    setIsRecordCompleted(false);
    writeFailed_ = false;
    grabDelays_.clear();
    {
        std::lock_guard lock(stateMutex_);
        writeError_.clear();
        orientationLog_ = {{0, 80}};
        lastOrientation_ = 0;
    }
    accelerometerOrientation_.start();
    convertQueue_ = std::make_unique<SerialQueue>(QStringLiteral("convert_queue"));
    video_queue_ = std::make_unique<SerialQueue>(QStringLiteral("video_queue"));
    const Preset preset = presetFor(setup_.preset);
    fps_ = preset.fps;
    kbps_ = preset.kbps;
    clearTemporaryFolder();
    if (!writer_.isOpen() && !setupVideoContext()) {
        // Nothing could be recorded: the owner hears of it now, not at the stop.
        isRecordingNow_ = false;
        setIsRecordCompleted(true);
        accelerometerOrientation_.stop();
        return;
    }
    {
        std::lock_guard lock(stateMutex_);
        recordStartDate_ = QDateTime::currentDateTime();
        recordStartTime_ = Clock::now();
    }
    StartStamp::write(recordFilePath(), recordStartTime(), StartStamp::Moment::StartRequested);
    endInstant_ = Clock::time_point::max().time_since_epoch().count();
    isRecording_ = true;
    captureThread_ = std::thread([this] { captureLoop(); });
}

void RecordScreen::clearTemporaryFolder()
{
    QDir temp(setup_.videoTempDirectory);
    temp.mkpath(QStringLiteral("."));
    const QString kept = QFileInfo(UnsavedRecordings::keptFolder(setup_.videoTempDirectory)).absoluteFilePath();
    for (const QFileInfo& entry : temp.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.absoluteFilePath() == kept)
            continue; // recordings that still wait to be saved
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

QSize RecordScreen::getScreenSize() const
{
    return source_ ? source_->size() : QSize();
}

bool RecordScreen::setupVideoContext()
{
    startFailure_ = StartFailure::None;
    source_ = setup_.frameSourceFactory ? setup_.frameSourceFactory() : FrameSource::createDefault();
    if (!source_ || !source_->open()) {
        qWarning().noquote() << "error:" << (source_ ? source_->errorString() : QStringLiteral("no display"));
        source_.reset();
        startFailure_ = StartFailure::NoDisplay;
        return false;
    }
    const QSize screen = getScreenSize();
    width_ = screen.width();
    height_ = screen.height();
    outputSize_ = outputSizeFor(setup_.preset, screen);

    H264FileWriter::Settings settings;
    settings.width = outputSize_.width();
    settings.height = outputSize_.height();
    settings.fps = fps_;
    settings.bitRate = kbps_ * 1000;
    settings.threads = setup_.encoderThreads;
    // The raw file survives a killed process; the merge writes the saved work unfragmented.
    settings.fragmented = true;
    if (!writer_.open(recordFilePath(), settings)) {
        qWarning().noquote() << "error:" << writer_.errorString();
        startFailure_ = StartFailure::CannotWrite;
        return false;
    }
    releaseBuffers();
    for (int i = 0; i < grabBufferCount; ++i) {
        grabBuffers_.push_back(std::make_unique<BgraFrame>());
        grabBuffers_.back()->reshape(width_, height_);
        freeGrabBuffers_.push_back(grabBuffers_.back().get());
    }
    for (int i = 0; i < pictureCount; ++i) {
        AVFrame* picture = writer_.allocateFrame();
        if (!picture)
            break;
        pictures_.push_back(picture);
        freePictures_.push_back(picture);
    }
    return true;
}

void RecordScreen::releaseBuffers()
{
    std::lock_guard lock(poolMutex_);
    freeGrabBuffers_.clear();
    grabBuffers_.clear();
    freePictures_.clear();
    for (AVFrame*& picture : pictures_)
        av_frame_free(&picture);
    pictures_.clear();
}

RecordScreen::Clock::duration RecordScreen::frameInterval() const
{
    return milliseconds(1000 / fps_);
}

double RecordScreen::pacedSecondsPerSecond(int fps)
{
    return fps > 0 ? (1000 / fps) * fps / 1000.0 : 1.0;
}

RecordScreen::Clock::time_point RecordScreen::frameSlotEnd(Clock::time_point instant) const
{
    const Clock::time_point start = recordStartTime();
    if (fps_ <= 0 || instant < start)
        return instant;
    return start + frameInterval() * ((instant - start) / frameInterval() + 1);
}

void RecordScreen::captureLoop()
{
    const auto interval = frameInterval();
    const Clock::time_point start = recordStartTime();
    std::int64_t last = -1;
    while (isRecording_) {
        const std::int64_t n = (Clock::now() - start) / interval;
        if (start + interval * n >= Clock::time_point(Clock::duration(endInstant_.load())))
            break; // the recording ended before this slot
        if (n > last) {
            // Slots passed over while this thread was held up are frames lost too.
            if (n > last + 1)
                dropped_ += n - last - 1;
            captureScreenImage(n);
            last = n;
            ticks_ = n + 1;
        }
        // To the next frame's moment, not a fixed pause after the work: the pace never stretches.
        std::this_thread::sleep_until(start + interval * (n + 1));
    }
    scheduleFinish();
}

void RecordScreen::captureScreenImage(std::int64_t frameNumber)
{
    if (grabBuffers_.empty()) {
        // No writer could be set up: nothing can take the frame.
        qWarning("skipping frame: %lld", static_cast<long long>(frameNumber));
        ++dropped_;
        return;
    }
    BgraFrame* frame = takeGrabBuffer();
    if (!frame) {
        ++dropped_;
        return;
    }
    screenQueue_->async([this, frame, frameNumber] { grabStage(frame, frameNumber); });
}

void RecordScreen::grabStage(BgraFrame* frame, std::int64_t frameNumber)
{
    const Clock::time_point before = Clock::now();
    if (!source_ || !source_->grab(*frame)) {
        ++dropped_;
        returnGrabBuffer(frame);
        return;
    }
    noteGrab(before + (Clock::now() - before) / 2, frameNumber);
    if (frame->width != width_ || frame->height != height_) {
        // The display was resized: the writer's pictures keep the size it started with.
        ++dropped_;
        returnGrabBuffer(frame);
        return;
    }
    convertQueue_->async([this, frame, frameNumber] { convertStage(frame, frameNumber); });
}

void RecordScreen::noteGrab(Clock::time_point grabbed, std::int64_t frameNumber)
{
    // Frame n shows the display as it was grabbed, some time after its slot n intervals past the
    // start; the file's time 0 is the start plus the typical delay. The stamp is written at the
    // first picture and rewritten every second with the middle delay so far.
    if (grabDelays_.size() >= maximumGrabDelays)
        return;
    grabDelays_.push_back(grabbed - recordStartTime() - frameInterval() * frameNumber);
    if (grabDelays_.size() % static_cast<std::size_t>(fps_) != 1)
        return;
    std::vector<Clock::duration> delays = grabDelays_;
    std::nth_element(delays.begin(), delays.begin() + delays.size() / 2, delays.end());
    stampQueue_->async([path = recordFilePath(), start = recordStartTime() + delays[delays.size() / 2]] {
        StartStamp::write(path, start);
    });
}

void RecordScreen::convertStage(BgraFrame* frame, std::int64_t frameNumber)
{
    AVFrame* picture = pictures_.empty() ? nullptr : waitForPicture();
    if (!picture) {
        qWarning("skipping frame: %lld", static_cast<long long>(frameNumber));
        ++dropped_;
        returnGrabBuffer(frame);
        return;
    }
    const bool converted = av_frame_make_writable(picture) >= 0 && converter_.convert(*frame, picture);
    returnGrabBuffer(frame);
    if (!converted) {
        ++dropped_;
        returnPicture(picture);
        return;
    }
    video_queue_->async([this, picture, frameNumber] { encodeStage(picture, frameNumber); });
}

void RecordScreen::encodeStage(AVFrame* picture, std::int64_t frameNumber)
{
    if (writeFailed_) {
        ++dropped_;
    } else if (writer_.write(picture, frameNumber)) {
        ++frames_;
    } else {
        ++dropped_;
        failWriting();
    }
    returnPicture(picture);
}

void RecordScreen::failWriting()
{
    failWriting(writer_.errorString());
}

void RecordScreen::failWriting(const QString& error)
{
    // Nothing more can be written: the recording ends here rather than running on empty.
    {
        std::lock_guard lock(stateMutex_);
        if (writeFailed_)
            return;
        writeError_ = error;
        writeFailed_ = true;
    }
    qWarning().noquote() << "Recording stopped:" << error;
    stopRecording();
}

QString RecordScreen::writeError() const
{
    std::lock_guard lock(stateMutex_);
    return writeError_;
}

void RecordScreen::scheduleFinish()
{
    // The stamp goes through too, so that it is on disk when event 2 comes.
    screenQueue_->async([this] {
        stampQueue_->async([this] {
            convertQueue_->async([this] {
                video_queue_->async([this] {
                    finishRecord();
                    eventNotice(RecordProcessDelegate::ScreenFinished);
                });
            });
        });
    });
}

void RecordScreen::finishRecord()
{
    if (!writer_.isOpen())
        return;
    if (writer_.finish())
        qDebug() << "videoWrite finish writing";
    else
        qWarning().noquote() << "error:" << writer_.errorString();
}

void RecordScreen::stopAt(Clock::time_point instant)
{
    endInstant_ = instant.time_since_epoch().count();
    stopRecording();
}

void RecordScreen::stopRecording()
{
    if (isRecording_.exchange(false)) {
        // The instant stopAt() marked, else now.
        const Clock::time_point marked(Clock::duration(endInstant_.load()));
        const Clock::time_point end = marked == Clock::time_point::max() ? Clock::now() : marked;
        StartStamp::write(recordFilePath(), end, StartStamp::Moment::StopRequested);
    }
    setIsRecordCompleted(true);
    // The sensor belongs to the main thread; a stop may come from an event thread.
    mainQueue().asyncIfNeeded([this, guard = QPointer<QObject>(&observer_)] {
        if (guard)
            accelerometerOrientation_.stop();
    });
}

std::int64_t RecordScreen::recordDuration() const
{
    if (!isRecordingNow_)
        return 0;
    return duration_cast<seconds>(Clock::now() - recordStartTime()).count();
}

QDateTime RecordScreen::recordStartDate() const
{
    std::lock_guard lock(stateMutex_);
    return recordStartDate_;
}

RecordScreen::Clock::time_point RecordScreen::recordStartTime() const
{
    std::lock_guard lock(stateMutex_);
    return recordStartTime_;
}

QVariantList RecordScreen::orientationTimeArray() const
{
    std::lock_guard lock(stateMutex_);
    QVariantList entries;
    for (const auto& [time, code] : orientationLog_)
        entries.append(QVariantMap{{timeKey, QVariant::fromValue<qulonglong>(time)}, {orientationKey, code}});
    return entries;
}

RecordScreen::Statistics RecordScreen::statistics() const
{
    return {ticks_.load(), frames_.load(), dropped_.load()};
}

void RecordScreen::didRotate()
{
    qDebug() << "Rotate notice";
    const std::int64_t orientation = accelerometerOrientation_.orientation();
    std::lock_guard lock(stateMutex_);
    const bool changed = orientation != lastOrientation_;
    lastOrientation_ = orientation;
    const int code = logCodeFor(orientation);
    if (!changed || code == 0 || !isRecordingNow_)
        return;
    const auto elapsed = duration_cast<milliseconds>(Clock::now() - recordStartTime_).count();
    orientationLog_.append({static_cast<std::uint64_t>(std::max<std::int64_t>(0, elapsed)), code});
}

BgraFrame* RecordScreen::takeGrabBuffer()
{
    std::lock_guard lock(poolMutex_);
    if (freeGrabBuffers_.empty())
        return nullptr;
    BgraFrame* frame = freeGrabBuffers_.back();
    freeGrabBuffers_.pop_back();
    return frame;
}

void RecordScreen::returnGrabBuffer(BgraFrame* frame)
{
    std::lock_guard lock(poolMutex_);
    freeGrabBuffers_.push_back(frame);
}

AVFrame* RecordScreen::waitForPicture()
{
    std::unique_lock lock(poolMutex_);
    pictureReturned_.wait(lock, [this] { return !freePictures_.empty(); });
    AVFrame* picture = freePictures_.back();
    freePictures_.pop_back();
    return picture;
}

void RecordScreen::returnPicture(AVFrame* picture)
{
    {
        std::lock_guard lock(poolMutex_);
        freePictures_.push_back(picture);
    }
    pictureReturned_.notify_one();
}
