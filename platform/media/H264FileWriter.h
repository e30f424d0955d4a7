#pragma once

#include "EncodedStreamFile.h"

#include <QString>

#include <cstdint>

struct AVFrame;

// Encodes YUV 4:2:0 pictures with libx264 (Main profile, level 3.2, no B-frames, preset
// veryfast tuned for zero latency, average bit rate, key frame every `keyFrameInterval` pictures)
// into an MPEG-4 file whose track and movie time scale is the frame rate, so a picture's number
// is its time. Used from one thread at a time.
class H264FileWriter {
public:
    // A killed recorder loses at most this much of its pictures (the encoder holds none back);
    // shorter fragments cost a few bytes of index each (bench/README.md).
    static constexpr double fragmentSeconds = 0.5;

    struct Settings {
        int width = 0;
        int height = 0;
        int fps = 15;
        int bitRate = 1000000; // bit/s
        int threads = 4;
        // Written as fragments of at most half a second (fragmentSeconds), each complete on disk:
        // a file cut short by a crash stays readable up to its last whole fragment.
        bool fragmented = false;
    };

    bool open(const QString& path, const Settings& settings);
    bool isOpen() const { return output_.isOpen(); }
    // A picture of the output size for write(); owned by the caller (av_frame_free).
    AVFrame* allocateFrame() const;
    // Encodes the picture as frame `frameNumber` (time frameNumber / fps). A number that does not
    // grow past the last written one is refused.
    bool write(AVFrame* frame, std::int64_t frameNumber);
    // Drains the encoder, writes the trailer and closes the file. True when the file is complete.
    bool finish();

    std::int64_t framesWritten() const { return framesWritten_; }
    QString errorString() const { return output_.errorString(); }

private:
    Settings settings_;
    EncodedStreamFile output_;
    std::int64_t lastFrameNumber_ = -1;
    std::int64_t framesWritten_ = 0;
};
