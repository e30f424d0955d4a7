#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Moments of a raw recording file on the monotonic clock that both recorders read
// (CLOCK_MONOTONIC; the microphone's stamp comes from PulseAudio's wall-clock timing figures,
// turned into this clock by their age): when the file's time 0 was captured, and, beside the
// picture file, when the recording was asked to start and to stop. Beside the sound file lies
// also how fast the sound card's clock ran, as the capture measured it. Each lives beside the raw
// file ("<file>.start", ".requested", ".stopped", ".rate"), one line of text, replaced only once
// the new line is whole, so a killed recording keeps them for the merge at the next start and a
// full disk keeps the last good one. Safe from any thread.
class StartStamp {
public:
    using Clock = std::chrono::steady_clock;
    enum class Moment { TimeZero, StartRequested, StopRequested };

    static QString pathFor(const QString& rawFile, Moment moment = Moment::TimeZero);
    // Every stamp a raw file may have beside it.
    static QStringList pathsFor(const QString& rawFile);
    // Removes what rewrites of the raw file's stamps that a killed process cut off left beside it:
    // their temporary files, which no stamp is read from (each stamp is its last whole line).
    static void removeUnfinished(const QString& rawFile);
    static bool write(const QString& rawFile, Clock::time_point at, Moment moment = Moment::TimeZero);
    // Empty when there is no stamp; a stamp that cannot be read is logged.
    static std::optional<Clock::time_point> read(const QString& rawFile, Moment moment = Moment::TimeZero);

    // Frames per second of the sound card's own clock (against the system's), kept beside the
    // sound file.
    static bool writeClockRate(const QString& rawFile, double framesPerSecond);
    // Empty when there is none (raw files of older versions); one that cannot be read is logged.
    static std::optional<double> readClockRate(const QString& rawFile);

private:
    static QString clockRatePathFor(const QString& rawFile);
    static QString temporaryPathFor(const QString& path);
    static bool replace(const QString& path, const QByteArray& line);
    static std::optional<QByteArray> readLine(const QString& path);
};
