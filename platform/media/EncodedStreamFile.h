#pragma once

#include <QString>

#include <cstdint>
#include <functional>

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// One encoder feeding the single stream of a muxed file: what the H.264 and AAC writers share
// (opening the encoder and the file, draining packets into the muxer, the trailer, clean-up).
// Used from one thread at a time.
class EncodedStreamFile {
public:
    using Configure = std::function<void(AVCodecContext*)>;

    EncodedStreamFile() = default;
    ~EncodedStreamFile();
    EncodedStreamFile(const EncodedStreamFile&) = delete;
    EncodedStreamFile& operator=(const EncodedStreamFile&) = delete;

    // Opens the encoder set up by configure (global headers are added here), the stream with the
    // codec's time base, and the file with muxer options; kind names the media in error texts.
    bool open(const QString& path, const char* muxer, const AVCodec* encoder, const Configure& configure,
              AVDictionary** muxerOptions, const QString& kind);
    bool isOpen() const { return headerWritten_; }
    AVCodecContext* codec() const { return codec_; }

    // Every packet of this stream lasts this many codec time-base units (0: as the encoder says).
    void setPacketDuration(std::int64_t duration) { packetDuration_ = duration; }
    // Encodes a frame and writes the packets that come out.
    bool send(AVFrame* frame);
    // Flushes the encoder, writes the trailer and closes the file. True when the file is complete.
    bool finish();
    void release();

    bool fail(const QString& what, int code);
    QString errorString() const { return error_; }

private:
    bool drain();

    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::int64_t packetDuration_ = 0;
    bool headerWritten_ = false;
    QString kind_;
    QString error_;
};
