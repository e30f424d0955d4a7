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
    if (frames < gapFrames_) {
        behindSince_ = -1;
        noteOnTime(seconds, framesCaptured);
        return 0;
    }
    if (!isBehind()) {
        behindSince_ = seconds;
        leastBehind_ = frames;
        return 0;
    }
    leastBehind_ = std::min(leastBehind_, frames);
    if (seconds - behindSince_ < horizonSeconds_)
        return 0;
    const std::int64_t lost = judgeLost(leastBehind_);
    // Behind by more than what never came: the rest is a new stretch, judged in its own time.
    const double rest = behind(seconds, framesCaptured);
    if (rest >= gapFrames_) {
        behindSince_ = seconds;
        leastBehind_ = rest;
    } else {
        noteOnTime(seconds, framesCaptured);
    }
    return lost;
}

std::int64_t CaptureTimeLine::settle()
{
    return isBehind() ? judgeLost(leastBehind_) : 0;
}

std::int64_t CaptureTimeLine::judgeLost(double behindFrames)
{
    const std::int64_t lost = std::llround(behindFrames);
    lostSeconds_ += static_cast<double>(lost) / rate_;
    behindSince_ = -1;
    return lost;
}

void CaptureTimeLine::noteOnTime(double seconds, double framesCaptured)
{
    const double delivering = seconds - lostSeconds_;
    if (delivering <= 0)
        return;
    recent_.push_back({seconds, delivering, framesCaptured});
    while (recent_.front().seconds < seconds - recentSeconds)
        recent_.pop_front();
    double fastest = 0;
    for (const Figures& figures : recent_)
        fastest = std::max(fastest, figures.frames / figures.deliveringSeconds);
    rate_ = std::clamp(fastest, nominalRate_ * (1 - largestClockError_), nominalRate_ * (1 + largestClockError_));
}
