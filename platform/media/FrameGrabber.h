#pragma once

#include "DisplayMatrix.h"
#include "MediaInfo.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Takes still pictures out of a video file: the frame shown at a given time, decoded exactly
// (from the key frame before it), turned upright by the track's display matrix.
// One grabber serves one thread at a time; open one per worker.
class FrameGrabber {
public:
    explicit FrameGrabber(const QString& path);
    ~FrameGrabber();

    FrameGrabber(const FrameGrabber&) = delete;
    FrameGrabber& operator=(const FrameGrabber&) = delete;

    bool isOpen() const { return videoStream_ >= 0; }
    QString errorString() const { return error_; }
    const MediaInfo& info() const { return info_; }

    // The frame on screen at `time` from the start: the last frame that starts at or before it
    // (the first frame for earlier times, the last one for times past the end). Null on failure.
    QImage frameAt(std::chrono::microseconds time);

    // One picture from a file, for callers that need just one.
    static QImage frameAt(const QString& path, std::chrono::microseconds time);

private:
    struct Deleters {
        void operator()(AVFormatContext* p) const;
        void operator()(AVCodecContext* p) const;
        void operator()(AVFrame* p) const;
        void operator()(AVPacket* p) const;
        void operator()(SwsContext* p) const;
    };

    bool open(const QString& path);
    bool fail(const QString& what, int code);
    // Feeds decoded frames to `keep` until it has passed the target; false on a decoding error.
    bool decodeUntil(int64_t target, AVFrame* kept, bool& found);
    bool consider(AVFrame* frame, int64_t target, AVFrame* kept, bool& found, bool& passed);
    QImage toImage(const AVFrame* frame);

    std::unique_ptr<AVFormatContext, Deleters> format_;
    std::unique_ptr<AVCodecContext, Deleters> decoder_;
    std::unique_ptr<AVFrame, Deleters> frame_;
    std::unique_ptr<AVPacket, Deleters> packet_;
    std::unique_ptr<SwsContext, Deleters> scaler_;
    int videoStream_ = -1;
    MediaInfo info_;
    DisplayMatrix matrix_;
    QString error_;
};
