#include "CardClockFit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double windowSeconds = 0.5;
// Two points closer than this say little about the rate: the figures' jitter is a few ms.
constexpr double shortestSpan = 1.0;
// Enough for the median over a long capture; older points are thinned out beyond it.
constexpr std::size_t mostPoints = 64;

double median(std::vector<double>& values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

CardClockFit::CardClockFit(int nominalRate, double largestClockError)
    : nominalRate_(nominalRate)
    , largestClockError_(largestClockError)
    , rate_(nominalRate)
{
}

void CardClockFit::add(double seconds, double frames)
{
    const long window = static_cast<long>(std::floor(seconds / windowSeconds));
    if (window != window_) {
        closeWindow();
        window_ = window;
    }
    ++windowFigures_;
    const Point point{seconds, frames};
    inWindow_.push_back(point);
    std::sort(inWindow_.begin(), inWindow_.end(),
              [this](const Point& a, const Point& b) { return residual(a) > residual(b); });
    if (inWindow_.size() > 2)
        inWindow_.pop_back();
}

void CardClockFit::closeWindow()
{
    // A window of one figure cannot tell an early one from the rest.
    if (windowFigures_ >= 2 && inWindow_.size() == 2) {
        points_.push_back(inWindow_[1]);
        thin();
        refit();
    }
    inWindow_.clear();
    windowFigures_ = 0;
}

void CardClockFit::thin()
{
    if (points_.size() <= mostPoints)
        return;
    // Every other point of the older half goes: the span stays, the recent half stays dense.
    const std::size_t half = points_.size() / 2;
    std::vector<Point> kept;
    kept.reserve(points_.size());
    for (std::size_t i = 0; i < points_.size(); ++i) {
        if (i >= half || i % 2 == 0)
            kept.push_back(points_[i]);
    }
    points_ = std::move(kept);
}

void CardClockFit::refit()
{
    std::vector<double> slopes;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        for (std::size_t j = i + 1; j < points_.size(); ++j) {
            const double span = points_[j].seconds - points_[i].seconds;
            if (span >= shortestSpan)
                slopes.push_back((points_[j].frames - points_[i].frames) / span);
        }
    }
    if (!slopes.empty())
        rate_ = std::clamp(median(slopes), nominalRate_ * (1 - largestClockError_), nominalRate_ * (1 + largestClockError_));
    std::vector<double> offsets;
    offsets.reserve(points_.size());
    for (const Point& point : points_)
        offsets.push_back(point.frames - rate_ * point.seconds);
    offset_ = median(offsets);
}
