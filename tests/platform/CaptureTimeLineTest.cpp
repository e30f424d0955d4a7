#include "CaptureTimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int nominal = 44100;

// A source whose sound comes late for a while (nothing for `by` seconds, then `catchUp` times
// faster than real time until it is on time again), or stalls (nothing for `by` seconds, and the
// sound of that stretch never comes).
struct Episode {
    double at;
    double by;
    double catchUp = 0; // 0: a stall
};

struct Source {
    const char* name;
    double clockRate = 1.0;
    std::vector<Episode> episodes;
    double jitter = 0;    // figures up to this many seconds late, at random
    double seconds = 20;
};

void PrintTo(const Source& source, std::ostream* out)
{
    *out << source.name;
}

// Frames the source has delivered by a moment.
double delivered(const Source& source, double t)
{
    double lostOrLate = 0; // seconds behind the card's own time line
    for (const Episode& episode : source.episodes) {
        if (t < episode.at)
            break;
        const double into = t - episode.at;
        if (episode.catchUp == 0) {
            lostOrLate += std::min(into, episode.by);
        } else if (into < episode.by) {
            lostOrLate += into;
        } else {
            lostOrLate += std::max(0.0, episode.by - (into - episode.by) * (episode.catchUp - 1));
        }
    }
    return std::max(0.0, t - lostOrLate) * nominal * source.clockRate;
}

double stalled(const Source& source)
{
    double seconds = 0;
    for (const Episode& episode : source.episodes)
        seconds += episode.catchUp == 0 ? episode.by : 0;
    return seconds;
}

struct Outcome {
    std::vector<std::pair<double, std::int64_t>> losses; // when judged, frames
    double rate = 0;
};

// Figures every 20 ms while the source delivers, as a reader that asks at each fragment gets them.
Outcome run(const Source& source)
{
    CaptureTimeLine line(nominal, 0.020, 0.5, 0.01);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0, source.jitter);
    Outcome outcome;
    double previous = -1;
    for (double t = 0.02; t < source.seconds; t += 0.02) {
        const double frames = delivered(source, t);
        if (frames == previous)
            continue; // nothing read, nothing asked
        previous = frames;
        const double figures = source.jitter > 0 ? delivered(source, t - late(random)) : frames;
        if (const std::int64_t lost = line.addFigures(t, figures))
            outcome.losses.emplace_back(t, lost);
    }
    if (const std::int64_t lost = line.settle())
        outcome.losses.emplace_back(source.seconds, lost);
    outcome.rate = line.rate() / nominal;
    return outcome;
}

class CaptureTimeLineTest : public ::testing::TestWithParam<Source> {};

// Sound that only came late is no loss and leaves the card's rate alone; a stall is lost by its
// length, judged within the horizon after the source resumed.
TEST_P(CaptureTimeLineTest, OnlyWhatNeverComesIsLostAndTheRateIsTheCards)
{
    const Source& source = GetParam();
    const Outcome outcome = run(source);
    std::int64_t lost = 0;
    for (const auto& [at, frames] : outcome.losses)
        lost += frames;
    EXPECT_NEAR(static_cast<double>(lost) / (nominal * source.clockRate), stalled(source), 0.003) << "seconds lost";
    for (const Episode& episode : source.episodes) {
        if (episode.catchUp != 0)
            continue;
        const auto judged = std::find_if(outcome.losses.begin(), outcome.losses.end(),
                                         [&](const auto& loss) { return loss.first >= episode.at; });
        ASSERT_NE(judged, outcome.losses.end());
        EXPECT_LE(judged->first, episode.at + episode.by + 0.5 + 0.05) << "judged within the horizon";
    }
    EXPECT_NEAR(outcome.rate, source.clockRate, 0.0002) << "the card's rate, within 0.02 %";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureTimeLineTest,
    ::testing::Values(
        Source{"OnTimeFromAFastCard", 1.003, {}},
        Source{"LateInBurstsThatCatchUp", 1.0, {{2, 0.06, 1.5}, {5, 0.15, 1.5}, {8, 0.3, 2}, {12, 0.03, 3}}},
        Source{"StalledAndResumedOnASlowCard", 0.997, {{5, 0.3}}},
        Source{"LateBeyondTheHorizon", 1.0, {{4, 0.8, 2}, {10, 0.3}}},
        Source{"StallsBesideLateSoundAndJitter", 1.0, {{3, 0.1, 1.5}, {6, 0.4}, {9, 0.12, 2}, {14, 1.5}},
               0.015}),
    [](const auto& info) { return std::string(info.param.name); });

// A source still behind when the capture ends has lost what it never delivered.
TEST(CaptureTimeLine, WhatIsStillMissingAtTheEndIsLost)
{
    Source source{"StalledAtTheEnd", 1.0, {{9.8, 10}}, 0, 10};
    CaptureTimeLine line(nominal, 0.020, 0.5, 0.01);
    for (double t = 0.02; t < 9.8; t += 0.02)
        line.addFigures(t, delivered(source, t));
    line.addFigures(9.9, delivered(source, 9.8) + 1);
    ASSERT_TRUE(line.isBehind());
    EXPECT_NEAR(static_cast<double>(line.settle()) / nominal, 0.1, 0.021);
    EXPECT_FALSE(line.isBehind());
}

} // namespace
