#pragma once

#include "CardClockFit.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// Judges, from a capture's timing figures, where each frame of its stream belongs on the sound
// card's time line. A card captures at a steady rate of its own; the figures say how far into the
// stream the source had captured at a moment of the system clock. A source off that line is one of:
//
// - late: a busy machine held its sound up on the way. The sound comes after all, faster than
//   real time, and the source gains on its clock until it is back on the line.
// - lost: the source stalled. Once it delivers again it keeps its clock's pace, as far behind as
//   it stalled: that stretch is made up with silence where the source fell behind.
// - ahead: it handed over sound from before the capture began (a backlog), or sound judged lost
//   that came after all. Once it keeps its clock's pace that far ahead, as much of the oldest
//   sound not yet placed is left out.
//
// So a source off the line waits for a verdict until it is back on it (late: nothing is made up)
// or has kept a steady distance from it for a while (lost or ahead), however long its catching up
// takes, within an outer bound. Frames from where it left the line wait meanwhile; every frame
// waits until figures taken after it came say where it goes, so the first sound after a stall
// comes after its silence.
//
// Times are seconds since the first sample on the system clock; positions are frames of the
// stream, from its first. Not thread-safe: PulseCapture calls it on PulseAudio's thread, and from
// elsewhere (its stop) only while it holds the main loop's lock.
class CaptureTimeLine {
public:
    struct Settings {
        int nominalRate = 44100;
        double gapSeconds = 0.020;        // nearer the line than this is the figures' jitter
        double steadySeconds = 0.5;       // how long a distance must hold to be kept
        double steadyJitterSeconds = 0.005;
        double longestWaitSeconds = 8;    // the outer bound of sound's wait for a verdict
        double largestClockError = 0.01;  // how far a card's clock runs from its nominal rate
    };
    // Silence put in before the frame `at`, or `frames` frames from `at` on left out.
    struct Edit {
        enum class Kind { Silence, Cut };
        Kind kind;
        std::int64_t at;
        std::int64_t frames;
        bool operator==(const Edit&) const = default;
    };
    // Frames before `placedUpTo` may go to the recording, with the edits first.
    struct Decision {
        std::int64_t placedUpTo = 0;
        std::vector<Edit> edits;
    };

    // `firstFrame`: where the recording begins in the stream; nothing before it is placed.
    explicit CaptureTimeLine(Settings settings, std::int64_t firstFrame = 0);

    // The figures at a moment: the source had captured up to `position` of its stream.
    Decision addFigures(double seconds, double position);
    // Sound came again after a pause from the stream's frame `at` on: if the figures show the
    // source fell behind, it fell behind there at the latest.
    void noteResumption(std::int64_t at) { resumedAt_ = at; }
    // The end: what still waits is placed. Sound the stream had not handed over by `taken` (a
    // position of the stream) that belongs before `endFrames` (of the time line) is missing: it is
    // made up with silence where the source stalled, or after the late sound that came. A distance
    // ahead is left out only where it held steady.
    Decision settle(double taken, double endFrames);

    // True while a distance from the line waits for its verdict.
    bool isWaiting() const { return episode_.has_value(); }
    // True while waiting on a source that gains on its clock: it is catching up.
    bool isCatchingUp() const;
    // Frames per second of the card's own clock (the nominal rate until figures tell).
    double rate() const { return clock_.rate(); }
    // Frames of the time line (silence made up included, sound left out not) at a moment.
    double framesAt(double seconds) const { return clock_.framesAt(seconds); }
    // The time line's frame that a frame of the stream is, as far as the edits decided so far go.
    double lineFrames(double position) const { return position + silence_ - cut_; }

private:
    struct Figures {
        double seconds;
        double behind; // frames behind the line; negative: ahead
        double position;
    };
    struct Episode {
        int sign;             // 1 behind, -1 ahead
        double since;         // seconds
        std::int64_t fellAt;  // behind: the stream's frame where the source fell behind
        std::optional<double> holdingSince; // seconds: sound has waited since
        std::deque<Figures> figures;
    };

    void onTime(double seconds, double position, double frames);
    void open(int sign, double seconds, double position, double behind);
    std::optional<int> sideOfLastTwo() const;
    // The distance kept through the last part of the episode, if it held steady.
    std::optional<double> steadyDistance() const;
    // The least of the figures in a stretch of the episode, but for one (early figures happen).
    std::optional<double> leastBehind(double from, double to) const;
    void judge(double behind, Decision& decision);

    Settings settings_;
    double gapFrames_;
    CardClockFit clock_;
    std::int64_t placed_;
    bool placedAny_ = false;
    std::int64_t resumedAt_ = 0;
    double silence_ = 0;
    double cut_ = 0;
    std::optional<Episode> episode_;
};
