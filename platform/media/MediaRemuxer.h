#pragma once

#include <QSize>
#include <QString>

#include <atomic>

// Lays an audio track under a video track without re-encoding. The two are first lined up by
// the moments their captures began (audioOffset): every picture is kept and the result begins
// with the first one; sound that began later is led by an empty edit (silence, as players show
// it), sound that began earlier loses its lead by whole packets. An offset that leaves the two no
// time in common cannot be true: it is logged and the two starts are put together instead. The
// video's pictures last videoClockRate real seconds per second of their own time stamps. With
// cutAtCommonEnd, a stream that runs past the other's end by no more than commonEndTail is cut
// there; ends further apart mean that one capture stopped early (a microphone that stalled), and
// every picture is kept. When the two then differ by a small drift only, the video's timestamps
// are stretched or squeezed so that it ends exactly with the audio, and the result is cut at the
// audio's end; when they differ by more, both keep their real timing and the result lasts as long
// as the longer one. The video's timestamps are whole multiples of one frame's length in its
// time base, so that the frame rate a player derives from them is the rate they really run at.
// Without usable audio the video is copied alone at its own (real) duration. The output is
// MPEG-4 with the index in front (fast start), written to a temporary file beside the target and
// renamed over it only when complete.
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
    };

    // How far apart a kill or a full disk leaves the ends of the two raw files: each is cut at
    // its last whole fragment, the pictures also short of what was still inside the encoder.
    static constexpr double commonEndTail = 1.5;
    // Relative difference of length up to which the pictures are fitted to the sound.
    static constexpr double maximumDrift = 0.05;

    struct Result {
        bool ok = false;
        QString error;
        bool hasAudio = false;
        bool videoScaled = false; // the video's timing was fitted to the audio
        double audioOffset = 0;   // the offset used, seconds
        QSize videoSize;        // the video track's natural (untransformed) size
        double duration = 0;    // seconds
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
