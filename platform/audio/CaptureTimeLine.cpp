#include "CaptureTimeLine.h"

#include <algorithm>
#include <cmath>

namespace {

// The figures the card's rate is taken from: the least late of this last stretch.
constexpr double recentSeconds = 1.0;

} // namespace

CaptureTimeLine::CaptureTimeLine(int nominalRate, double gapSeconds, double horizonSeconds, double largestClockError)
    : nominalRate_(nominalRate)
    , gapFrames_(gapSeconds * nominalRate)
    , horizonSeconds_(horizonSeconds)
    , largestClockError_(largestClockError)
    , rate_(nominalRate)
{
}

double CaptureTimeLine::rate() const
{
    return rate_;
}

double CaptureTimeLine::behind(double seconds, double framesCaptured) const
{
    return (seconds - lostSeconds_) * rate_ - framesCaptured;
}

std::int64_t CaptureTimeLine::addFigures(double seconds, double framesCaptured)
{
    if (seconds <= 0)
        return 0;
    const double frames = behind(seconds, framesCaptured);
    if (frames <= -gapFrames_ && lostSeconds_ > 0) {
        const std::int64_t tooMany = takeBack(-frames);
        settledFrom_ = seconds + horizonSeconds_;
        return -tooMany;
    }
    if (frames < gapFrames_) {
        endBehind();
        noteOnTime(seconds, framesCaptured);
        return 0;
    }
    if (!isBehind())
        behindSince_ = seconds;
    behind_.push_back({seconds, frames});
    if (seconds - behindSince_ < horizonSeconds_)
        return 0;
    const std::int64_t lost = judgeLost();
    settledFrom_ = seconds + horizonSeconds_;
    // Behind by more than what never came: the rest is a new stretch, judged in its own time.
    if (const double rest = behind(seconds, framesCaptured); rest >= gapFrames_) {
        behindSince_ = seconds;
        behind_.push_back({seconds, rest});
    }
    return lost;
}

std::int64_t CaptureTimeLine::settle()
{
    return isBehind() ? judgeLost() : 0;
}

double CaptureTimeLine::stayedBehind() const
{
    // A late delivery that is catching up only gets closer: through the last half of the horizon
    // its least is what is still behind. A source that loses sound piece by piece falls further
    // behind all the while, and the first half would hide most of it.
    const double from = behind_.back().seconds - horizonSeconds_ / 2;
    double least = behind_.back().frames;
    for (const Behind& figures : behind_) {
        if (figures.seconds >= from)
            least = std::min(least, figures.frames);
    }
    return least;
}

std::int64_t CaptureTimeLine::judgeLost()
{
    const std::int64_t lost = std::llround(stayedBehind());
    lostSeconds_ += static_cast<double>(lost) / rate_;
    endBehind();
    return lost;
}

std::int64_t CaptureTimeLine::takeBack(double aheadFrames)
{
    const std::int64_t frames = std::llround(std::min(aheadFrames, lostSeconds_ * rate_));
    lostSeconds_ = std::max(0.0, lostSeconds_ - static_cast<double>(frames) / rate_);
    endBehind();
    return frames;
}

void CaptureTimeLine::endBehind()
{
    behindSince_ = -1;
    behind_.clear();
}

void CaptureTimeLine::noteOnTime(double seconds, double framesCaptured)
{
    // Around a verdict the source may still be catching up, faster than its clock.
    const double delivering = seconds - lostSeconds_;
    if (delivering <= 0 || seconds < settledFrom_)
        return;
    recent_.push_back({seconds, delivering, framesCaptured});
    while (recent_.front().seconds < seconds - recentSeconds)
        recent_.pop_front();
    double fastest = 0;
    for (const Figures& figures : recent_)
        fastest = std::max(fastest, figures.frames / figures.deliveringSeconds);
    rate_ = std::clamp(fastest, nominalRate_ * (1 - largestClockError_), nominalRate_ * (1 + largestClockError_));
}
