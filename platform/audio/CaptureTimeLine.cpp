#include "CaptureTimeLine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A steady distance is judged over this many parts of the steady stretch: a source that first fell
// behind and then gained on its clock is not steady, though both ends of the stretch agree.
constexpr int steadyParts = 4;

} // namespace

CaptureTimeLine::CaptureTimeLine(Settings settings, std::int64_t firstFrame)
    : settings_(settings)
    , gapFrames_(settings.gapSeconds * settings.nominalRate)
    , clock_(settings.nominalRate, settings.largestClockError)
    , placed_(firstFrame)
{
}

CaptureTimeLine::Decision CaptureTimeLine::addFigures(double seconds, double position)
{
    const double frames = lineFrames(position);
    const double behind = clock_.framesAt(seconds) - frames;
    Decision decision;
    if (!episode_) {
        if (std::abs(behind) < gapFrames_)
            onTime(seconds, position, frames);
        else
            open(behind > 0 ? 1 : -1, seconds, position, behind);
        decision.placedUpTo = placed_;
        return decision;
    }
    episode_->figures.push_back({seconds, behind, position});
    // Only the steady stretch is ever looked back on.
    while (episode_->figures.size() > 2 && episode_->figures.front().seconds < seconds - settings_.steadySeconds)
        episode_->figures.pop_front();
    if (!episode_->holdingSince && position >= static_cast<double>(episode_->fellAt) + gapFrames_)
        episode_->holdingSince = seconds;
    const std::optional<int> side = sideOfLastTwo();
    if (side == 0) {
        episode_.reset();
        onTime(seconds, position, frames);
    } else if (side && *side != episode_->sign) {
        open(*side, seconds, position, behind);
    } else if (const std::optional<double> distance = steadyDistance()) {
        judge(*distance, decision);
    } else if (episode_->holdingSince && seconds - *episode_->holdingSince >= settings_.longestWaitSeconds) {
        // Still moving when the sound has waited as long as it may: what is missing or ahead now
        // is taken as it stands. A source that delivers nothing holds nothing up.
        const double lastPart = settings_.steadySeconds / steadyParts;
        judge(leastBehind(seconds - lastPart, seconds).value_or(behind), decision);
    }
    if (!episode_) {
        // After a verdict, what is left off the line opens a stretch of its own.
        const double rest = clock_.framesAt(seconds) - lineFrames(position);
        if (std::abs(rest) < gapFrames_)
            placed_ = std::max<std::int64_t>(placed_, static_cast<std::int64_t>(position));
        else
            open(rest > 0 ? 1 : -1, seconds, position, rest);
    }
    decision.placedUpTo = placed_;
    return decision;
}

void CaptureTimeLine::onTime(double seconds, double position, double frames)
{
    clock_.add(seconds, frames);
    placed_ = std::max<std::int64_t>(placed_, static_cast<std::int64_t>(position));
    placedAny_ = true;
}

void CaptureTimeLine::open(int sign, double seconds, double position, double behind)
{
    Episode episode{sign, seconds, placed_, std::nullopt, {}};
    if (sign > 0 && placedAny_) {
        // What the source captured before it fell behind is in place. Off the line from the very
        // first figures, the first sample's moment was misjudged: silence goes before everything.
        episode.fellAt = std::max<std::int64_t>(placed_, static_cast<std::int64_t>(position));
        if (resumedAt_ > placed_)
            episode.fellAt = std::min(episode.fellAt, resumedAt_);
        placed_ = episode.fellAt;
    }
    episode.figures.push_back({seconds, behind, position});
    if (sign < 0)
        episode.holdingSince = seconds;
    episode_ = std::move(episode);
}

std::optional<int> CaptureTimeLine::sideOfLastTwo() const
{
    const std::deque<Figures>& figures = episode_->figures;
    if (figures.size() < 2)
        return std::nullopt;
    const auto side = [this](double behind) { return behind >= gapFrames_ ? 1 : behind <= -gapFrames_ ? -1 : 0; };
    const int last = side(figures.back().behind);
    return last == side(figures[figures.size() - 2].behind) ? std::optional(last) : std::nullopt;
}

std::optional<double> CaptureTimeLine::leastBehind(double from, double to) const
{
    double least = std::numeric_limits<double>::infinity();
    double second = least;
    int count = 0;
    for (const Figures& figures : episode_->figures) {
        if (figures.seconds < from || figures.seconds > to)
            continue;
        ++count;
        if (figures.behind < least) {
            second = least;
            least = figures.behind;
        } else if (figures.behind < second) {
            second = figures.behind;
        }
    }
    if (count == 0)
        return std::nullopt;
    return count == 1 ? least : second;
}

std::optional<double> CaptureTimeLine::steadyDistance() const
{
    const double now = episode_->figures.back().seconds;
    const double from = now - settings_.steadySeconds;
    if (episode_->since > from)
        return std::nullopt;
    const double part = settings_.steadySeconds / steadyParts;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    double last = 0;
    for (int i = 0; i < steadyParts; ++i) {
        const std::optional<double> least = leastBehind(from + i * part, from + (i + 1) * part);
        if (!least)
            return std::nullopt;
        lowest = std::min(lowest, *least);
        highest = std::max(highest, *least);
        last = *least;
    }
    if (highest - lowest > settings_.steadyJitterSeconds * settings_.nominalRate)
        return std::nullopt;
    return last;
}

void CaptureTimeLine::judge(double behind, Decision& decision)
{
    const std::int64_t frames = std::llround(std::abs(behind));
    if (frames >= gapFrames_ && behind > 0) {
        decision.edits.push_back({Edit::Kind::Silence, episode_->fellAt, frames});
        silence_ += static_cast<double>(frames);
    } else if (frames >= gapFrames_) {
        decision.edits.push_back({Edit::Kind::Cut, placed_, frames});
        cut_ += static_cast<double>(frames);
    }
    episode_.reset();
}

bool CaptureTimeLine::isCatchingUp() const
{
    if (!episode_ || episode_->sign < 0)
        return false;
    const double now = episode_->figures.back().seconds;
    const double part = settings_.steadySeconds / steadyParts;
    const std::optional<double> recent = leastBehind(now - part, now);
    const std::optional<double> before = leastBehind(now - 2 * part, now - part);
    return recent && before && *recent < *before - settings_.steadyJitterSeconds * settings_.nominalRate;
}

CaptureTimeLine::Decision CaptureTimeLine::settle(double taken, double endFrames)
{
    Decision decision;
    decision.placedUpTo = std::numeric_limits<std::int64_t>::max();
    if (!episode_)
        return decision;
    if (episode_->sign < 0 || lineFrames(taken) >= endFrames) {
        // Ahead but not yet steadily, or behind though every sample up to the end has come: the
        // figures, not the sound, were off.
        if (const std::optional<double> distance = episode_->sign < 0 ? steadyDistance() : std::nullopt)
            judge(*distance, decision);
        episode_.reset();
        return decision;
    }
    const Figures& last = episode_->figures.back();
    const double lastPart = settings_.steadySeconds / steadyParts;
    double behind = leastBehind(last.seconds - lastPart, last.seconds).value_or(last.behind);
    // A source that has delivered nothing since it fell behind is missing all the way to now.
    if (last.position < static_cast<double>(episode_->fellAt) + gapFrames_)
        behind = last.behind;
    if (isCatchingUp()) {
        // Late sound that had not all come: what came is kept in place, the rest is missing at the end.
        const std::int64_t frames = std::llround(behind);
        if (frames >= gapFrames_)
            decision.edits.push_back({Edit::Kind::Silence, std::numeric_limits<std::int64_t>::max(), frames});
        episode_.reset();
        return decision;
    }
    judge(behind, decision);
    return decision;
}
