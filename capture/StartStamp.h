#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The moment a raw recording file's time 0 was captured, on the monotonic clock that both
// recorders read (CLOCK_MONOTONIC; the microphone's stamp comes from PulseAudio's wall-clock
// timing figures, turned into this clock by their age). It lives beside the raw
// file as "<file>.start", one line of nanoseconds, replaced atomically, so a killed recording
// keeps it for the merge at the next start.
class StartStamp {
public:
    using Clock = std::chrono::steady_clock;

    static QString pathFor(const QString& rawFile);
    static bool write(const QString& rawFile, Clock::time_point start);
    static std::optional<Clock::time_point> read(const QString& rawFile);
    // Seconds from the picture's time 0 to the sound's time 0 (negative when the sound began
    // first); 0 when either stamp is missing.
    static double audioOffsetSeconds(const QString& videoFile, const QString& audioFile);
};
