#pragma once

#include "MediaComposition.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QAudioOutput;
class QFile;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// Plays one MediaComposition at a time: the range of its file, its pictures turned as the
// composition says, with sound when the system has an audio output. Playback runs through Qt
// Multimedia's FFmpeg backend; the picture shown before playing (the item's first frame) is
// decoded exactly with FrameGrabber.
//
// Times are seconds from the start of the item. The rate is 0 (paused) or 1 (playing); playing
// stops by itself at the item's end. Main thread only.
class VideoPlayer : public QObject {
    Q_OBJECT
public:
    enum class ItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

    explicit VideoPlayer(QObject* parent = nullptr);
    ~VideoPlayer() override;

    // Replaces the item (nothing: the player shows and plays nothing). The new item starts at 0.
    void replaceCurrentItem(const std::optional<MediaComposition>& item);
    const std::optional<MediaComposition>& currentItem() const { return item_; }
    ItemStatus status() const { return status_; }
    QString errorString() const { return error_; }

    void play();
    void pause();
    double rate() const { return rate_; }
    void seekToTime(double seconds);

    double currentTime() const { return currentTime_; }
    double itemDuration() const { return item_ ? item_->duration : 0.0; }

    // The picture shown now, turned as it is to be seen; null before the first one.
    QImage currentFrame() const { return frame_; }

    // Whether a sound output is attached (false on systems without one).
    bool hasAudioOutput() const { return audio_ != nullptr; }

signals:
    void rateChanged(double rate);
    void statusChanged(VideoPlayer::ItemStatus status);
    void currentTimeChanged(double seconds);
    void frameChanged();

private:
    void mediaStatusChanged();
    void positionChanged(qint64 milliseconds);
    void videoFrameChanged(const QVideoFrame& frame);
    void setRate(double rate);
    void setStatus(ItemStatus status, const QString& error = {});
    void showFrame(const QImage& stored, bool turnedUpright);
    void requestFirstFrame();
    void openSource();

    QMediaPlayer* media_ = nullptr;
    QVideoSink* sink_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    std::unique_ptr<QFile> source_; // the item's file, read by the backend
    std::optional<MediaComposition> item_;
    ItemStatus status_ = ItemStatus::Unknown;
    QString error_;
    double rate_ = 0.0;
    double currentTime_ = 0.0;
    bool loaded_ = false;
    bool playWhenLoaded_ = false;
    quint64 generation_ = 0;
    QImage frame_;
};
