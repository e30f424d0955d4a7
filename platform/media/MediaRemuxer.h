#pragma once

#include <QSize>
#include <QString>

#include <atomic>
#include <optional>

// Lays an audio track under a video track without re-encoding. The two are first lined up by
// the moments their captures began (audioOffset): every picture is kept and the result begins
// with the first one; sound that began later is led by an empty edit (silence, as players show
// it), sound that began earlier loses its lead by whole packets. An offset that leaves the two no
// time in common cannot be true: it is logged and the two starts are put together instead.
// The result runs on the sound's own time line, since its samples cannot be re-timed without
// re-encoding: the video's pictures last videoClockRate real seconds per second of their own time
// stamps, and the sound audioClockRate real seconds per second of its own (its card's clock, as
// measured while recording), so the pictures are stretched or squeezed by what the card's clock
// measured, wherever the sound ends. Files that do not say how fast their card ran are fitted by
// their lengths only where they differ by no more than a card's clock can (largestClockError): a
// sound that ends further from the pictures' end stopped early (a microphone that stalled) and
// says nothing of its clock. With cutAtCommonEnd, a stream that runs past the other's end by no
// more than commonEndTail is cut there; ends further apart mean that one capture stopped early,
// and every picture is kept. Otherwise the result lasts as long as the longer of the two. The
// video's timestamps are whole multiples of one frame's length in its time base, so that the frame
// rate a player derives from them is the rate they really run at. Without usable audio the video
// is copied alone at its own (real) duration. The output is MPEG-4 with the index in front (fast
// start), written to a temporary file beside the target and renamed over it only when complete.
class MediaRemuxer {
public:
    struct Request {
        QString videoPath;
        QString audioPath;       // may be missing or empty
        QString outputPath;
        double rotationDegrees = 0; // stored as the video track's display matrix
        // Seconds from the video's time 0 to the audio's time 0 as captured (negative: the sound
        // began first).
        double audioOffset = 0;
        // End both streams where the shorter one ends when their ends lie within commonEndTail
        // (both were cut off at random points, as a killed process leaves them).
        bool cutAtCommonEnd = false;
        // Real seconds per second of the video's time stamps.
        double videoClockRate = 1.0;
        // Real seconds per second of the audio's time stamps, as its card's clock was measured;
        // empty when it was not (files of older versions).
        std::optional<double> audioClockRate = std::nullopt;
    };

    // How far apart a kill or a full disk leaves the ends of the two raw files: each is cut at
    // its last whole fragment, the pictures also short of what was still inside the encoder.
    static constexpr double commonEndTail = 1.5;
    // How far a sound card's clock is taken to run from the system's, relatively; the capture
    // holds its measure of a card's clock within it. Real cards run tens to hundreds of ppm off.
    static constexpr double largestClockError = 0.01;

    struct Result {
        bool ok = false;
        QString error;
        bool hasAudio = false;
        bool videoScaled = false; // the video's timing follows the audio's clock
        double audioOffset = 0;   // the offset used, seconds
        QSize videoSize;        // the video track's natural (untransformed) size
        double duration = 0;    // seconds
        // Seconds by which the pictures' end may lie off their asked timing: a frame's length is a
        // whole number of ticks of the video's time base, which rounds the scale a little.
        double videoTimingError = 0;
    };

    Result run(const Request& request);

    // 0 to 1 while run() works; readable from any thread.
    double progress() const { return progress_.load(); }
    // Makes a running run() stop and fail; callable from any thread.
    void cancel() { cancelled_ = true; }

private:
    std::atomic<double> progress_{0.0};
    std::atomic<bool> cancelled_{false};
};
