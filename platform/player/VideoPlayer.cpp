#include "VideoPlayer.h"

#include "FrameGrabber.h"
#include "GlobalQueue.h"
#include "MainQueue.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <chrono>
#include <cmath>

namespace {

// Qt Multimedia picks its backend when the first media object is made; the FFmpeg one plays
// MP4 files without GStreamer plugins, offscreen too.
void preferFfmpegBackend()
{
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

// The upright picture as the composition shows it: with a video composition the stored picture
// (the display matrix undone) turned into the render area.
QImage presentable(const QImage& upright, const MediaComposition& item)
{
    if (upright.isNull() || !item.hasVideoComposition)
        return upright;
    QImage stored = upright;
    if (item.sourceRotation != 0)
        stored = stored.transformed(QTransform().rotate(-item.sourceRotation));
    if (item.sourceMirrored)
        stored = stored.mirrored(true, false);
    return stored.transformed(item.transform());
}

} // namespace

VideoPlayer::VideoPlayer(QObject* parent) : QObject(parent)
{
    preferFfmpegBackend();
    media_ = new QMediaPlayer(this);
    sink_ = new QVideoSink(this);
    media_->setVideoSink(sink_);
    // Without an output device the backend must not be given one: it would fail to open it.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        audio_ = new QAudioOutput(this);
        media_->setAudioOutput(audio_);
    }
    connect(media_, &QMediaPlayer::mediaStatusChanged, this, &VideoPlayer::mediaStatusChanged);
    connect(media_, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
    connect(media_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        if (item_)
            setStatus(ItemStatus::Failed, message);
    });
    connect(sink_, &QVideoSink::videoFrameChanged, this, &VideoPlayer::videoFrameChanged);
}

VideoPlayer::~VideoPlayer()
{
    media_->stop();
    // The backend reads the file on its own threads: it lets go of it before the file closes.
    media_->setSource(QUrl());
}

void VideoPlayer::replaceCurrentItem(const std::optional<MediaComposition>& item)
{
    ++generation_;
    media_->pause();
    setRate(0.0);
    item_ = item;
    loaded_ = false;
    playWhenLoaded_ = false;
    currentTime_ = 0.0;
    error_.clear();
    frame_ = QImage();
    emit frameChanged();
    status_ = ItemStatus::Unknown;
    openSource();
    if (item)
        requestFirstFrame();
}

void VideoPlayer::openSource()
{
    // Qt's FFmpeg backend (6.4) turns a file address into the path it opens with
    // QString::toLatin1, so every character outside Latin-1 ("我的视频") becomes '?' and names no
    // file. The file is opened here, with the file system's encoding, and the backend reads it
    // as a device; the address only names it (the backend guesses the format from its end).
    std::unique_ptr<QFile> previous = std::move(source_);
    if (!item_) {
        media_->setSource(QUrl());
        return;
    }
    auto file = std::make_unique<QFile>(item_->sourcePath);
    if (!file->open(QIODevice::ReadOnly)) {
        media_->setSource(QUrl());
        setStatus(ItemStatus::Failed, file->errorString());
        return;
    }
    source_ = std::move(file);
    media_->setSourceDevice(source_.get(), QUrl::fromLocalFile(item_->sourcePath));
    // Only now has the backend let go of the previous file, which closes on leaving.
}

void VideoPlayer::requestFirstFrame()
{
    if (!item_->hasVideo)
        return;
    const quint64 generation = generation_;
    const QString path = item_->sourcePath;
    const auto at = std::chrono::microseconds(std::llround(item_->sourceStart * 1e6));
    QPointer<VideoPlayer> self(this);
    globalQueue().async([self, generation, path, at] {
        QImage image = FrameGrabber::frameAt(path, at);
        mainQueue().async([self, generation, image] {
            // A frame of playback already on screen stands; so does a newer item.
            if (self && self->generation_ == generation && self->rate_ == 0.0 && self->currentTime_ == 0.0)
                self->showFrame(image, true);
        });
    });
}

void VideoPlayer::mediaStatusChanged()
{
    if (!item_)
        return;
    switch (media_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
        if (!loaded_) {
            loaded_ = true;
            media_->setPosition(std::llround(item_->sourceStart * 1000));
            setStatus(ItemStatus::ReadyToPlay);
            if (playWhenLoaded_)
                play();
        }
        break;
    case QMediaPlayer::EndOfMedia:
        currentTime_ = item_->duration;
        emit currentTimeChanged(currentTime_);
        setRate(0.0);
        break;
    case QMediaPlayer::InvalidMedia:
        setStatus(ItemStatus::Failed, media_->errorString());
        break;
    default:
        break;
    }
}

void VideoPlayer::play()
{
    if (!item_ || status_ == ItemStatus::Failed)
        return;
    if (!loaded_) {
        playWhenLoaded_ = true;
        return;
    }
    if (currentTime_ >= item_->duration)
        return;
    media_->play();
    setRate(1.0);
}

void VideoPlayer::pause()
{
    playWhenLoaded_ = false;
    media_->pause();
    setRate(0.0);
}

void VideoPlayer::seekToTime(double seconds)
{
    if (!item_)
        return;
    currentTime_ = std::clamp(seconds, 0.0, item_->duration);
    if (loaded_)
        media_->setPosition(std::llround((item_->sourceStart + currentTime_) * 1000));
    emit currentTimeChanged(currentTime_);
}

void VideoPlayer::positionChanged(qint64 milliseconds)
{
    if (!item_ || rate_ == 0.0)
        return;
    const double time = milliseconds / 1000.0 - item_->sourceStart;
    if (time >= item_->duration) {
        media_->pause();
        currentTime_ = item_->duration;
        emit currentTimeChanged(currentTime_);
        setRate(0.0);
        return;
    }
    currentTime_ = std::max(0.0, time);
    emit currentTimeChanged(currentTime_);
}

void VideoPlayer::videoFrameChanged(const QVideoFrame& frame)
{
    if (!item_ || rate_ == 0.0 || !frame.isValid())
        return;
    // The backend may hand the first picture after the range before the position tells it ended.
    if (frame.startTime() >= std::llround((item_->sourceStart + item_->duration) * 1e6))
        return;
    QImage image = frame.toImage();
    // The backend hands the stored picture; the display matrix is applied here.
    if (item_->sourceMirrored)
        image = image.mirrored(true, false);
    if (item_->sourceRotation != 0)
        image = image.transformed(QTransform().rotate(item_->sourceRotation));
    showFrame(image, true);
}

void VideoPlayer::showFrame(const QImage& picture, bool upright)
{
    if (!item_ || picture.isNull())
        return;
    frame_ = upright ? presentable(picture, *item_) : picture;
    emit frameChanged();
}

void VideoPlayer::setRate(double rate)
{
    if (rate_ == rate)
        return;
    rate_ = rate;
    emit rateChanged(rate);
}

void VideoPlayer::setStatus(ItemStatus status, const QString& error)
{
    if (status_ == status)
        return;
    status_ = status;
    error_ = error;
    emit statusChanged(status);
}
