#pragma once

#include <QSize>
#include <QString>

#include <atomic>

// Re-encodes a time range of a video file into a new MPEG-4 file: H.264 (libx264, Main profile,
// level 3.2, average bit rate, fixed key-frame interval, no B-frames) scaled to the asked size,
// and the first audio track as AAC-LC of the asked rate and channels. The index sits in front of
// the data (fast start). Without turns the track's display matrix is carried over. The output is
// written to a temporary file beside the target and renamed over it only when complete.
class VideoTranscoder {
public:
    struct Request {
        QString inputPath;
        QString outputPath;
        double startSeconds = 0;
        double endSeconds = -1; // negative: to the end of the file
        QSize size;             // output picture size; odd sides are rounded down to even
        // Clockwise quarter turns of the stored pictures before they are scaled; a turned
        // picture is fitted into the size with its aspect kept (black bands) and the track's
        // display matrix is not carried over.
        int quarterTurns = 0;
        int videoBitRate = 500000;
        int keyFrameInterval = 15;
        int audioSampleRate = 44100;
        int audioChannels = 2;
        int audioBitRate = 64000;
    };

    struct Result {
        bool ok = false;
        bool cancelled = false;
        QString error;
        // The output could not be written (created, filled, finished or moved into place).
        bool writeFailed = false;
        // The errno behind the failure when a system call reported one, else 0.
        int systemError = 0;
    };

    // The size of the output for a picture height: the width keeps the natural aspect,
    // truncated to a whole number. Empty when the natural size is empty.
    static QSize scaledSize(const QSize& natural, int height);

    Result run(const Request& request);
    // 0 to 1 while run() works; readable from any thread.
    double progress() const { return progress_.load(); }
    // Makes a running run() stop and fail as cancelled; callable from any thread.
    void cancel() { cancelled_ = true; }

private:
    std::atomic<double> progress_{0.0};
    std::atomic<bool> cancelled_{false};
};
