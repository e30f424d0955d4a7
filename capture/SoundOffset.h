#pragma once

#include <QString>

#include <optional>

// Where the sound's time 0 lies on the pictures' real time line, in seconds (negative when the
// sound began first), from the raw files' start stamps (StartStamp). A stamp is trusted when it
// agrees with the recording's own time line: both captures began no earlier than the recording
// was asked to start, and the sound lies within the recording, from the pictures' start to their
// end (to the stop when the stop is known; to the end of the pictures and what a kill cuts off
// after them otherwise). The sound's length is judged on its card's clock, as measured while
// recording (clockRate()); files of older versions, which did not keep it, are allowed the most
// a card's clock may run off the system's. However late the sound began, a stamp that agrees
// keeps it where it was captured. Only what cannot be true is refused: the starts are then lined
// up, and the reason is logged, as it is for a missing stamp. Safe from any thread.
class SoundOffset {
public:
    // How much a capture's first stamp may lie before the moment the recording was asked to
    // start, or its end after the stop, and still be believed (scheduling and the sound server's
    // timing figures).
    static constexpr double slackSeconds = 0.25;
    // For raw files of older versions, which did not stamp the start request: how much earlier
    // than the pictures the sound may have begun.
    static constexpr double unrequestedLeadSeconds = 2.0;

    // clockRate: real seconds per second of the picture file's time stamps.
    static double fromStamps(const QString& videoFile, const QString& audioFile, double clockRate);
    // Real seconds per second of the sound file's time stamps: its nominal sample rate over the
    // frames per second its card's clock was measured at. Empty when the rate was not kept (files
    // of older versions, a capture stopped before it was measured) or cannot be a card's.
    static std::optional<double> clockRate(const QString& audioFile);
};
