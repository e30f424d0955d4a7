#pragma once

#include "EncodedStreamFile.h"

#include <QString>

#include <cstdint>

struct AVFrame;

// Encodes interleaved 16-bit PCM with FFmpeg's AAC-LC encoder into an MPEG-4 audio file
// (".m4a"); the track's time scale is the sample rate. Used from one thread at a time.
class AacFileWriter {
public:
    struct Settings {
        int sampleRate = 44100;
        int channels = 2;
        int bitRate = 64000;
        // Written as fragments of about half a second, each complete on disk: a file cut short
        // by a crash stays readable up to its last whole fragment.
        bool fragmented = false;
    };

    AacFileWriter() = default;
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter&) = delete;
    AacFileWriter& operator=(const AacFileWriter&) = delete;

    bool open(const QString& path, const Settings& settings);
    bool isOpen() const { return output_.isOpen(); }
    // frameCount samples per channel, channels interleaved.
    bool write(const std::int16_t* samples, int frameCount);
    // Encodes what is buffered, drains the encoder, writes the trailer and closes the file.
    bool finish();

    std::int64_t samplesWritten() const { return samplesIn_; }
    // Samples of the encoder's delay at the start of the track (silence it primes itself with;
    // a file written as fragments does not mark them to be skipped): the first sample written lies
    // this far after the track's time 0.
    int primingSamples() const;
    QString errorString() const { return output_.errorString(); }

private:
    bool encodeFrame(int frameCount);
    void release();

    Settings settings_;
    EncodedStreamFile output_;
    AVFrame* frame_ = nullptr;
    int buffered_ = 0; // samples per channel waiting in frame_
    std::int64_t nextPts_ = 0;
    std::int64_t samplesIn_ = 0;
};
