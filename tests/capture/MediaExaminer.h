#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Reads back what the recorders wrote, through FFmpeg's demuxers and decoders, independently
// of the writers under test.
struct StreamFacts {
    QString codecType; // "video" / "audio"
    QString codecName;
    int profile = 0;
    int level = 0;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int timeScale = 0; // the stream's time base denominator (the track's time scale in MP4)
    double duration = 0;
    std::int64_t packets = 0;
    bool dtsStrictlyIncreasing = true;
    std::optional<double> rotation; // degrees from the display matrix, FFmpeg's sign
    std::int64_t firstDts = 0;
};

struct MediaFacts {
    bool opened = false;
    double duration = 0;
    QList<StreamFacts> streams;
    QList<QByteArray> topLevelBoxes; // MP4 box types in file order
    int movieTimeScale = 0;          // the 'mvhd' box's time scale

    // Points into these facts: a temporary's would dangle, so it is not offered.
    const StreamFacts* first(const QString& type) const&;
    const StreamFacts* first(const QString& type) const&& = delete;
};

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Decoded sound of a file's first audio track, first channel.
struct DecodedSound {
    double start = 0; // presentation time of the first sample, seconds (edit lists applied)
    int sampleRate = 0;
    std::vector<float> samples;
};

class MediaExaminer {
public:
    static MediaFacts inspect(const QString& path);
    // The colour at (x, y) of decoded picture `index` (counted from 0).
    static std::optional<Rgb> colourAt(const QString& path, int index, int x, int y);
    // Decoded pictures in the file.
    static int decodedFrameCount(const QString& path);
    // Decoded audio: RMS level of the first channel (0 to 1).
    static double audioLevel(const QString& path);
    static DecodedSound decodeSound(const QString& path);
    // What FFmpeg reports as damage while it demuxes and decodes every picture and every sound
    // frame of the file (errors it logs, refused or corrupt packets); empty for a sound file.
    static QStringList decodeProblems(const QString& path);
};
