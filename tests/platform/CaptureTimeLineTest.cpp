#include "CaptureTimeLine.h"
#include "HeldSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr int nominal = 44100;
constexpr int chunkFrames = nominal / 100; // a source hands its sound over 10 ms at a time

CaptureTimeLine::Settings settings()
{
    return {nominal, 0.020, 0.5, 0.005, 8.0, 0.01};
}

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
    double jitter = 0;     // figures up to this many seconds late, at random
    double seconds = 20;
    double earlyFiguresAt = -1; // one set of figures 25 ms early then
    double backlog = 0;    // seconds of sound from before the start, handed over from 0.1 s on
};

void PrintTo(const Source& source, std::ostream* out)
{
    *out << source.name;
}

// The source's stream, 10 ms pieces in its order: when each was captured (on the time line of
// the first sample after the start) and when it was handed over.
struct Piece {
    double captured;
    double handedOver;
};

std::vector<Piece> piecesOf(const Source& source)
{
    std::vector<Piece> pieces;
    const double length = 0.01 / source.clockRate;
    const int backlog = static_cast<int>(std::lround(source.backlog * 100));
    for (int i = 0; i < backlog; ++i) // the whole backlog in 0.3 s: a writer let go
        pieces.push_back({(i - backlog) * length, 0.1 + 0.3 * i / backlog});
    for (double at = 0; at < source.seconds + 5; at += length) {
        bool lost = false;
        double handedOver = at + length;
        for (const Episode& episode : source.episodes) {
            if (episode.catchUp == 0 && at >= episode.at - 1e-9 && at < episode.at + episode.by - 1e-9)
                lost = true;
            if (episode.catchUp != 0 && at + length > episode.at)
                handedOver = std::max(handedOver, episode.at + episode.by + (at + length - episode.at) / episode.catchUp);
        }
        // A stream hands its pieces over in their order.
        if (!lost)
            pieces.push_back({at, std::max(handedOver, pieces.empty() ? 0.0 : pieces.back().handedOver)});
    }
    return pieces;
}

struct Outcome {
    double rate = 0;
    std::vector<std::pair<double, double>> silences; // where in the recording, how long: seconds
    std::int64_t cutFrames = 0;
    double worstPlacement = 0; // seconds between where a sample lies and when it was captured
    std::int64_t lengthFrames = 0;
};

// A sample pair of the recording names the piece it came from: 1 + its index, in two halves.
std::int64_t pieceOf(const std::int16_t* frame)
{
    return (static_cast<std::int64_t>(frame[1]) << 15 | frame[0]) - 1;
}

// Runs a capture of the source: each read, every 10 ms, asks for figures, and so does a timer
// every 50 ms. A read after a pause tells the time line where the sound resumed.
Outcome run(const Source& source)
{
    const std::vector<Piece> pieces = piecesOf(source);
    std::vector<std::int64_t> recording; // per frame: the piece it came from, -1 for silence
    HeldSound held(2, [&](const std::int16_t* samples, std::int64_t frames) {
        for (std::int64_t i = 0; i < frames; ++i)
            recording.push_back(pieceOf(samples + 2 * i));
    });
    CaptureTimeLine line(settings());
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0, source.jitter);
    const auto position = [&](double t) {
        std::int64_t frames = 0;
        for (const Piece& piece : pieces)
            frames += piece.handedOver <= t ? chunkFrames : 0;
        return static_cast<double>(frames);
    };
    Outcome outcome;
    const auto apply = [&](const CaptureTimeLine::Decision& decision) {
        for (const CaptureTimeLine::Edit& edit : decision.edits) {
            if (edit.kind == CaptureTimeLine::Edit::Kind::Silence) {
                held.addSilence(edit.at, edit.frames);
            } else {
                held.addCut(edit.at, edit.frames);
                outcome.cutFrames += edit.frames;
            }
        }
        held.release(decision.placedUpTo);
    };
    std::size_t read = 0;
    double lastRead = 0;
    bool earlyGiven = false;
    std::vector<std::int16_t> chunk(2 * chunkFrames);
    for (int step = 1; step <= std::lround(source.seconds * 100); ++step) {
        const double t = step / 100.0;
        const std::size_t before = read;
        for (; read < pieces.size() && pieces[read].handedOver <= t; ++read) {
            for (int i = 0; i < chunkFrames; ++i) {
                chunk[2 * i] = static_cast<std::int16_t>((read + 1) & 0x7fff);
                chunk[2 * i + 1] = static_cast<std::int16_t>((read + 1) >> 15);
            }
            held.append(chunk.data(), chunkFrames);
        }
        if (read > before && t - lastRead > 0.05)
            line.noteResumption(static_cast<std::int64_t>(before) * chunkFrames);
        if (read > before)
            lastRead = t;
        if (read == before && step % 5 != 0)
            continue;
        double figuresAt = t - late(random);
        if (source.earlyFiguresAt >= 0 && !earlyGiven && t >= source.earlyFiguresAt) {
            figuresAt = t + 0.025;
            earlyGiven = true;
        }
        apply(line.addFigures(t, position(figuresAt)));
    }
    apply(line.settle(position(source.seconds), std::numeric_limits<double>::infinity()));
    held.releaseAll();

    outcome.rate = line.rate() / nominal;
    outcome.lengthFrames = static_cast<std::int64_t>(recording.size());
    // Where each piece's first sample lies against when it was captured; the silent runs.
    std::int64_t runStart = -1;
    for (std::size_t f = 0; f <= recording.size(); ++f) {
        const bool silent = f < recording.size() && recording[f] < 0;
        if (silent && runStart < 0)
            runStart = static_cast<std::int64_t>(f);
        if (!silent && runStart >= 0) {
            outcome.silences.emplace_back(static_cast<double>(runStart) / line.rate(),
                                          static_cast<double>(static_cast<std::int64_t>(f) - runStart) / line.rate());
            runStart = -1;
        }
        if (f == recording.size() || silent || (f > 0 && recording[f - 1] == recording[f]))
            continue;
        const double at = (static_cast<double>(f) - line.framesAt(0)) / line.rate();
        const double captured = pieces[static_cast<std::size_t>(recording[f])].captured;
        outcome.worstPlacement = std::max(outcome.worstPlacement, std::abs(at - captured));
    }
    return outcome;
}

double stalled(const Source& source)
{
    double seconds = 0;
    for (const Episode& episode : source.episodes)
        seconds += episode.catchUp == 0 ? std::min(episode.by, source.seconds - episode.at) : 0;
    return seconds;
}

class CaptureTimeLineTest : public ::testing::TestWithParam<Source> {};

// Sound that only came late, however slowly it caught up, is no loss: nothing is made up or left
// out, every sample lies where it was captured, and the card's rate is the source's. A stall is
// made up with silence of its length where it began; sound from before the start is left out.
TEST_P(CaptureTimeLineTest, EverySampleLiesWhereItWasCapturedAndOnlyWhatNeverCameIsSilence)
{
    const Source& source = GetParam();
    const Outcome outcome = run(source);
    double silent = 0;
    for (const auto& [at, length] : outcome.silences)
        silent += length;
    EXPECT_NEAR(silent, stalled(source), 0.003) << "seconds made up with silence";
    for (const Episode& episode : source.episodes) {
        if (episode.catchUp != 0)
            continue;
        const auto found = std::find_if(outcome.silences.begin(), outcome.silences.end(),
                                        [&](const auto& run) { return std::abs(run.first - episode.at) < 0.03; });
        EXPECT_NE(found, outcome.silences.end()) << "silence where the stall at " << episode.at << " s began";
    }
    // The source hands its sound over at the end of each 10 ms piece.
    EXPECT_NEAR(static_cast<double>(outcome.cutFrames) / nominal, source.backlog, 0.011) << "seconds left out";
    EXPECT_LT(outcome.worstPlacement, source.jitter + 0.010) << "seconds off where the sound was captured";
    EXPECT_NEAR(outcome.rate, source.clockRate, 0.0005) << "the card's rate, within 0.05 %";
    EXPECT_NEAR(static_cast<double>(outcome.lengthFrames) / (nominal * source.clockRate), source.seconds, 0.1)
        << "the recording's length";
}

INSTANTIATE_TEST_SUITE_P(
    Sources, CaptureTimeLineTest,
    ::testing::Values(
        Source{"OnTimeFromAFastCard", 1.003, {}},
        Source{"OnTimeFromASlowCardWithJitter", 0.997, {}, 0.009},
        Source{"LateInBurstsThatCatchUp", 1.0, {{2, 0.06, 1.5}, {5, 0.15, 1.5}, {8, 0.3, 2}, {12, 0.03, 3}}},
        Source{"LateByAThirdOfASecondCaughtUpSlowly", 1.0, {{3, 0.35, 1.5}}},
        Source{"LateByASecondCaughtUpAtTwice", 1.0, {{3, 1.0, 2}}},
        Source{"LateByTwoSecondsCaughtUpAtOneAndAHalf", 1.0, {{3, 2.0, 1.5}}},
        Source{"StalledAndResumedOnASlowCard", 0.997, {{5, 0.3}}},
        Source{"StalledForTwoSeconds", 1.0, {{5, 2.0}}},
        Source{"StalledPastTheEnd", 1.0, {{18.5, 5}}},
        Source{"StallsBesideLateSoundAndJitter", 1.0, {{3, 0.1, 1.5}, {6, 0.4}, {9, 0.12, 2}, {14, 1.5}}, 0.015},
        Source{"OneEarlySetOfFigures", 1.0, {}, 0.002, 20, 1.0},
        Source{"ABacklogHandedOverAfterTheStart", 1.0, {}, 0.002, 20, -1, 8.5}),
    [](const auto& info) { return std::string(info.param.name); });

// Five hours of figures from a card 0.03 % fast, up to 9 ms late at random, with a stall of a second
// four hours in: the line, thinned as it grows, keeps the card's rate within a few parts per
// million, and the stall is silence of its length where it began.
TEST(CaptureTimeLine, AFiveHourRecordingKeepsTheCardsRateAndItsStallInPlace)
{
    const double card = 1.0003;
    const double stallAt = 4 * 3600.0;
    const double stallFor = 1.0;
    CaptureTimeLine line(settings());
    std::mt19937 random(3);
    std::uniform_real_distribution<double> late(0, 0.009);
    std::vector<CaptureTimeLine::Edit> edits;
    for (long step = 1; step <= 5L * 3600 * 100; ++step) {
        const double t = step / 100.0;
        const double taken = t - late(random);
        const double captured = taken < stallAt ? taken : std::max(stallAt, taken - stallFor);
        for (const CaptureTimeLine::Edit& edit : line.addFigures(t, captured * nominal * card).edits)
            edits.push_back(edit);
    }
    EXPECT_NEAR(line.rate() / nominal, card, 5e-6);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits.front().kind, CaptureTimeLine::Edit::Kind::Silence);
    EXPECT_NEAR(static_cast<double>(edits.front().at) / (nominal * card), stallAt, 0.01);
    EXPECT_NEAR(static_cast<double>(edits.front().frames) / (nominal * card), stallFor, 0.003);
}

// Frames wait until figures taken after they came place them: the first sound after a stall is
// not handed on before the figures show the stall.
TEST(CaptureTimeLine, SoundAfterAPauseWaitsForFiguresThatPlaceIt)
{
    CaptureTimeLine line(settings());
    double t = 0;
    for (; t < 3; t += 0.02)
        EXPECT_EQ(line.addFigures(t, t * nominal).placedUpTo, static_cast<std::int64_t>(t * nominal));
    // Nothing for a second, then sound again: frames up to the stall stay placed, none after it.
    const std::int64_t stalledAt = static_cast<std::int64_t>(t * nominal);
    line.noteResumption(stalledAt);
    const CaptureTimeLine::Decision decision = line.addFigures(t + 1.0, stalledAt + 0.02 * nominal);
    EXPECT_TRUE(line.isWaiting());
    EXPECT_EQ(decision.placedUpTo, stalledAt);
    EXPECT_TRUE(decision.edits.empty());
}

struct AtTheEnd {
    const char* name;
    double lastFiguresOff; // seconds behind the line (negative: ahead) of the last two figures
    double missing;        // seconds of sound up to the end that had not come
    double silence;        // seconds made up with silence
};

void PrintTo(const AtTheEnd& end, std::ostream* out)
{
    *out << end.name;
}

class CaptureTimeLineEndTest : public ::testing::TestWithParam<AtTheEnd> {};

// At the end, what is missing is judged by the sound that came: figures that came late while every
// sample did make up nothing, one early set of figures leaves nothing out, and a source that
// stopped delivering is silent from where it stopped.
TEST_P(CaptureTimeLineEndTest, TheEndJudgesByTheSoundThatCame)
{
    const AtTheEnd end = GetParam();
    CaptureTimeLine line(settings());
    double t = 0.02;
    for (; t < 5; t += 0.02)
        line.addFigures(t, t * nominal);
    line.addFigures(t, t * nominal - end.lastFiguresOff * nominal);
    line.addFigures(t + 0.01, (t + 0.01) * nominal - end.lastFiguresOff * nominal);
    const double endFrames = (t + 0.01) * nominal;
    const CaptureTimeLine::Decision decision = line.settle(endFrames - end.missing * nominal, endFrames);
    double silence = 0;
    for (const CaptureTimeLine::Edit& edit : decision.edits) {
        EXPECT_EQ(edit.kind, CaptureTimeLine::Edit::Kind::Silence) << "nothing is left out";
        silence += static_cast<double>(edit.frames) / nominal;
    }
    EXPECT_NEAR(silence, end.silence, 0.002);
    EXPECT_EQ(decision.placedUpTo, std::numeric_limits<std::int64_t>::max());
}

INSTANTIATE_TEST_SUITE_P(Ends, CaptureTimeLineEndTest,
                         ::testing::Values(AtTheEnd{"LateFiguresWhileEverySampleCame", 0.030, 0, 0},
                                           AtTheEnd{"OneEarlySetOfFigures", -0.040, 0, 0},
                                           AtTheEnd{"AStallAtTheEnd", 0.080, 0.080, 0.080}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
