#pragma once

#include <cstdint>
#include <deque>

// Judges, from a capture's timing figures, which sound its source lost and how fast its clock
// runs. A sound card gives its samples at a steady rate of its own; the figures say how many it
// had captured at a moment of the system clock. Sound that falls behind that rate is either late
// (a busy machine held it up on its way; it comes, faster than real time, soon after) or lost (the
// source stalled; what comes after it is new sound). The two look alike until the source has had
// the time a late delivery takes to catch up: only a fall behind that lasts that long is lost, and
// only by as much as it stayed behind through the last part of that time. Sound judged lost that
// comes after all (a machine so busy that its sound came later still) puts the source ahead of the
// time line: as much of it is left out, so that what follows keeps its moment.
//
// The card's rate is what it delivered over the time it was delivering: sound judged lost is kept
// out of it, and of the figures of the last second the least late one stands for it, since a late
// delivery can only make the source look slower.
//
// Times are seconds since the first sample on the system clock; frames count the source's own.
class CaptureTimeLine {
public:
    // A fall behind by less than `gapSeconds` is the figures' jitter; one that lasts `horizonSeconds`
    // is lost. The rate is taken within `largestClockError` of the nominal one.
    CaptureTimeLine(int nominalRate, double gapSeconds, double horizonSeconds, double largestClockError);

    // The figures at a moment: what the source had captured by then. Returns the frames judged
    // lost with these figures, which belong where the source first fell behind; or, as a negative
    // number, the frames judged lost before that came after all, to be left out of what comes
    // next; 0 when neither.
    std::int64_t addFigures(double seconds, double framesCaptured);
    // Judges what is still behind as lost, as at the end of a capture: returns its frames.
    std::int64_t settle();

    // True while the source is behind and not yet judged: what it delivers since it fell behind
    // waits for the verdict, which may put silence before it.
    bool isBehind() const { return behindSince_ >= 0; }
    // Frames per second of the card's own clock (the nominal rate until figures tell).
    double rate() const;
    // Frames of the time line, lost sound included, at a moment.
    double framesAt(double seconds) const { return seconds * rate(); }

private:
    struct Figures {
        double seconds;
        double deliveringSeconds; // lost time left out
        double frames;
    };
    struct Behind {
        double seconds;
        double frames;
    };

    // Frames the source is behind the card's rate at a moment.
    double behind(double seconds, double framesCaptured) const;
    void noteOnTime(double seconds, double framesCaptured);
    std::int64_t judgeLost();
    void endBehind();
    // Takes back sound judged lost that came after all, as much as the source is ahead.
    std::int64_t takeBack(double aheadFrames);
    // Frames the source stayed behind through the last part of the horizon.
    double stayedBehind() const;

    int nominalRate_;
    double gapFrames_;
    double horizonSeconds_;
    double largestClockError_;
    double lostSeconds_ = 0;
    double behindSince_ = -1; // seconds; -1 while on time
    std::deque<Behind> behind_; // since then
    double settledFrom_ = 0;    // seconds from which figures tell the rate again after a verdict
    std::deque<Figures> recent_; // on time, of the last second
    double rate_;
};
