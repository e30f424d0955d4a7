#include "MediaExaminer.h"
#include "PulsePipeMicrophone.h"
#include "PulseTestSource.h"
#include "RecordAndMerge.h"
#include "RecordAudio.h"
#include "RecordingOwner.h"
#include "StartStamp.h"
#include "SyntheticFrameSource.h"
#include "TestHelpers.h"
#include "UnsavedRecordings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Stretches of at least `shortest` seconds where the tone of a recording falls silent, between
// its first and last loud sample: {start, length} in seconds of the decoded sound.
QList<QPair<double, double>> silentRuns(const DecodedSound& sound, double shortest)
{
    QList<QPair<double, double>> runs;
    const auto loud = [&](std::size_t i) { return std::abs(sound.samples[i]) > 0.02; };
    std::size_t first = 0;
    while (first < sound.samples.size() && !loud(first))
        ++first;
    std::size_t last = sound.samples.size();
    while (last > first && !loud(last - 1))
        --last;
    std::size_t quietFrom = first;
    for (std::size_t i = first; i < last; ++i) {
        if (!loud(i))
            continue;
        // A 440 Hz tone at half scale is quiet only around its zero crossings, far below 5 ms.
        const double length = static_cast<double>(i - quietFrom) / sound.sampleRate;
        if (length >= shortest)
            runs.append({static_cast<double>(quietFrom) / sound.sampleRate, length});
        quietFrom = i + 1;
    }
    return runs;
}

double secondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

class SoundClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PulseTestSource::serverAvailable())
            GTEST_SKIP() << "no test PulseAudio daemon (run through scripts/test)";
        folder = testing_support::freshFolder("VideoTemp");
    }

    // A recording of synthetic pictures at preset 0 and the microphone, saved without a store.
    RecordingSetup syntheticRecording() const
    {
        RecordingSetup setup;
        setup.videoTempDirectory = folder;
        setup.videoSaveDirectory = testing_support::freshFolder("我的视频");
        setup.preset = 0;
        setup.encoderThreads = 2;
        setup.frameSourceFactory = [] { return std::make_unique<SyntheticFrameSource>(QSize(320, 568)); };
        setup.registerVideo = [](const QString&) { return true; };
        return setup;
    }

    // Records for the length, stops and waits for the save: the seconds recorded, 0 when nothing
    // was saved.
    double recordAndSave(RecordAndMerge& recorder, std::chrono::milliseconds length)
    {
        recorder.setDelegate(&owner);
        recorder.startRecording();
        std::this_thread::sleep_for(length);
        recorder.stopRecording();
        const auto stopped = std::chrono::steady_clock::now();
        if (!testing_support::waitUntil([&] { return owner.count(7) == 1 || owner.count(5) == 1; }, 30s)
            || owner.count(7) != 1)
            return 0.0;
        return secondsBetween(recorder.recordScreen()->recordStartTime(), stopped);
    }

    QString folder;
    RecordingOwner owner;
};

struct CardClock {
    const char* name;
    double clockRate;
};

void PrintTo(const CardClock& clock, std::ostream* out)
{
    *out << clock.name << " (" << clock.clockRate << ")";
}

class CardClockTest : public SoundClockTest, public ::testing::WithParamInterface<CardClock> {};

// A card whose clock runs off the system's gives its samples at a steady rate of its own: that is
// no lost sound, and the tone is recorded without a hole.
TEST_P(CardClockTest, AToneFromACardOffTheSystemClockIsRecordedWithoutHoles)
{
    PulsePipeMicrophone microphone({}, {}, GetParam().clockRate);
    ASSERT_TRUE(microphone.isLoaded());
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_for(30s);
    audio.stopRecording();

    const DecodedSound sound = MediaExaminer::decodeSound(audio.recordFilePath());
    ASSERT_GT(sound.samples.size(), 29u * 44100);
    for (const auto& [at, length] : silentRuns(sound, 0.005))
        ADD_FAILURE() << "silent for " << length * 1000 << " ms at " << at << " s";
}

INSTANTIATE_TEST_SUITE_P(Clocks, CardClockTest,
                         ::testing::Values(CardClock{"Slow", 0.997}, CardClock{"Fast", 1.003}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound a slow card really lost (its source stalled for 300 ms) is made up with silence, so the
// tone after it stays where it was played.
TEST_F(SoundClockTest, SoundLostFromASlowCardKeepsTheToneAfterItInPlace)
{
    PulsePipeMicrophone microphone(5000ms, 300ms, 0.997);
    ASSERT_TRUE(microphone.isLoaded());
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_for(9s);
    audio.stopRecording();

    const auto start = StartStamp::read(audio.recordFilePath());
    ASSERT_TRUE(start);
    const DecodedSound sound = MediaExaminer::decodeSound(audio.recordFilePath());
    const QList<QPair<double, double>> runs = silentRuns(sound, 0.005);
    ASSERT_EQ(runs.size(), 1);
    // The tone resumes 0.3 s after it stopped, within a frame: the lost sound was made up, and
    // nothing more.
    EXPECT_NEAR(runs.first().second, 0.3, 1.0 / 15) << "the tone resumes in place";
    // Played 5.0 s to 5.3 s after the microphone's start, on its own clock. Where that lies in the
    // file rests on the start stamp too, which the sync bench holds to within a frame on its own.
    const double pauseEnd = secondsBetween(*start, microphone.start()) + 5.3;
    EXPECT_NEAR(runs.first().first + runs.first().second, pauseEnd, 2.0 / 15) << "the tone resumes where it was played";
}

// A busy machine holds the sound up on its way now and then, and hands it over faster than real
// time afterwards: every sample comes, so none of it is made up with silence, the card's rate is
// the source's, and a real stall afterwards lies where it was played.
TEST_F(SoundClockTest, SoundThatComesLateIsNotCutAndTheToneAfterItStaysInPlace)
{
    using Late = PulsePipeMicrophone::LateDelivery;
    PulsePipeMicrophone microphone(11000ms, 300ms, 1.0,
                                   {Late{2000ms, 60ms, 1.5}, Late{4000ms, 150ms, 1.5}, Late{6000ms, 300ms, 2},
                                    Late{8500ms, 40ms, 1.2}, Late{9500ms, 100ms, 3}});
    ASSERT_TRUE(microphone.isLoaded());
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_for(14s);
    audio.stopRecording();

    const auto start = StartStamp::read(audio.recordFilePath());
    ASSERT_TRUE(start);
    const DecodedSound sound = MediaExaminer::decodeSound(audio.recordFilePath());
    const QList<QPair<double, double>> runs = silentRuns(sound, 0.005);
    for (const auto& [at, length] : runs.mid(0, runs.size() - 1))
        ADD_FAILURE() << "silent for " << length * 1000 << " ms at " << at << " s";
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_NEAR(runs.last().second, 0.3, 1.0 / 15) << "the stall is made up, and nothing more";
    const double stallEnd = secondsBetween(*start, microphone.start()) + 11.3;
    EXPECT_NEAR(runs.last().first + runs.last().second, stallEnd, 2.0 / 15) << "the tone resumes where it was played";
    const std::optional<double> rate = StartStamp::readClockRate(audio.recordFilePath());
    ASSERT_TRUE(rate);
    EXPECT_NEAR(*rate / 44100, 1.0, 0.0005) << "the card's rate";
}

// A source hands over what it held when the recording began (here the sound written while nobody
// read it): that sound is from before the recording and is not part of it, so the work's sound and
// pictures span the same time and the tone lies where it was played.
TEST_F(SoundClockTest, SoundASourceHeldFromBeforeTheRecordingIsLeftOut)
{
    PulsePipeMicrophone microphone(3000ms, 300ms);
    ASSERT_TRUE(microphone.isLoaded());
    std::this_thread::sleep_for(1500ms);
    RecordAndMerge recorder(syntheticRecording());
    ASSERT_GT(recordAndSave(recorder, 6s), 0.0) << "saved";

    const MediaFacts facts = MediaExaminer::inspect(recorder.recordFilePath());
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    const DecodedSound sound = MediaExaminer::decodeSound(recorder.recordFilePath());
    const double soundEnd = sound.start + static_cast<double>(sound.samples.size()) / sound.sampleRate;
    EXPECT_NEAR(soundEnd, facts.first("video")->duration, 0.1) << "the sound ends with the pictures";
    const QList<QPair<double, double>> runs = silentRuns(sound, 0.005);
    ASSERT_EQ(runs.size(), 1);
    const double played = secondsBetween(recorder.recordScreen()->recordStartTime(), microphone.start()) + 3.3;
    EXPECT_NEAR(sound.start + runs.first().first + runs.first().second, played, 2.0 / 12)
        << "the tone resumes where it was played";
}

struct LateSource {
    const char* name;
    std::chrono::milliseconds late;
    std::chrono::milliseconds recording;
    double clockRate = 1.0; // the card's
};

void PrintTo(const LateSource& source, std::ostream* out)
{
    *out << source.name;
}

class LateSourceTest : public SoundClockTest, public ::testing::WithParamInterface<LateSource> {};

// A source that starts after the recording (a wireless headset switching its profile takes
// seconds): every picture is kept, and the sound is silent until the tone, which lies where it
// was played, also on a long recording from a card whose clock runs fast (its sound, counted at
// the nominal rate, lasts longer than the recording).
TEST_P(LateSourceTest, SoundThatStartsLateKeepsEveryPictureAndLeadsWithSilence)
{
    PulsePipeMicrophone microphone(0ms, GetParam().late, GetParam().clockRate);
    ASSERT_TRUE(microphone.isLoaded());
    RecordAndMerge recorder(syntheticRecording());
    const double recorded = recordAndSave(recorder, GetParam().recording);
    ASSERT_GT(recorded, 0.0) << "saved";

    const MediaFacts facts = MediaExaminer::inspect(recorder.recordFilePath());
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    // The work runs on the card's clock.
    EXPECT_NEAR(facts.first("video")->duration, recorded * GetParam().clockRate, 0.2) << "every picture is kept";
    const DecodedSound sound = MediaExaminer::decodeSound(recorder.recordFilePath());
    std::size_t firstLoud = 0;
    while (firstLoud < sound.samples.size() && std::abs(sound.samples[firstLoud]) <= 0.02)
        ++firstLoud;
    ASSERT_LT(firstLoud, sound.samples.size());
    const double toneAt = sound.start + static_cast<double>(firstLoud) / sound.sampleRate;
    const double played = secondsBetween(recorder.recordScreen()->recordStartTime(), microphone.start())
        + std::chrono::duration<double>(GetParam().late).count();
    EXPECT_NEAR(toneAt, played, 1.0 / 12) << "the tone lies where it was played";
    EXPECT_FALSE(QDir(UnsavedRecordings::failedFolder(folder)).exists()) << "nothing is set aside";
}

INSTANTIATE_TEST_SUITE_P(Sources, LateSourceTest,
                         ::testing::Values(LateSource{"ASecondLate", 1200ms, 6s},
                                           LateSource{"ThreeSecondsLate", 3200ms, 12s},
                                           LateSource{"ThreeSecondsLateOnALongRecordingFromAFastCard", 3200ms, 100s,
                                                      1.003}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Stall {
    const char* name;
    std::chrono::milliseconds at;
    std::chrono::milliseconds recording;
};

void PrintTo(const Stall& stall, std::ostream* out)
{
    *out << stall.name;
}

class StallTest : public SoundClockTest, public ::testing::WithParamInterface<Stall> {};

// A microphone that stops delivering for good without an error (a stalling headset), early or
// shortly before the stop: a recording stopped afterwards keeps every picture at its real time and
// the sound it has where it was played, and its raw files go with the save.
TEST_P(StallTest, SoundThatStopsEarlyKeepsEveryPictureAndSetsNothingAside)
{
    PulsePipeMicrophone microphone(GetParam().at, PulsePipeMicrophone::forGood);
    ASSERT_TRUE(microphone.isLoaded());
    RecordAndMerge recorder(syntheticRecording());
    const double recorded = recordAndSave(recorder, GetParam().recording);
    ASSERT_GT(recorded, 0.0) << "saved";

    const MediaFacts facts = MediaExaminer::inspect(recorder.recordFilePath());
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("video")->duration, recorded, 0.1) << "every picture is kept";
    const double stalled = secondsBetween(recorder.recordScreen()->recordStartTime(), microphone.start())
        + std::chrono::duration<double>(GetParam().at).count();
    const DecodedSound sound = MediaExaminer::decodeSound(recorder.recordFilePath());
    std::size_t lastLoud = sound.samples.size();
    while (lastLoud > 0 && std::abs(sound.samples[lastLoud - 1]) <= 0.02)
        --lastLoud;
    ASSERT_GT(lastLoud, 0u);
    // The tone is handed over in 10 ms pieces and written in whole AAC packets.
    EXPECT_NEAR(sound.start + static_cast<double>(lastLoud) / sound.sampleRate, stalled, 1.0 / 12)
        << "the tone ends where it stopped";
    EXPECT_TRUE(recorder.rawFilesSetAside().isEmpty());
    EXPECT_FALSE(QDir(UnsavedRecordings::failedFolder(folder)).exists());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << "the raw files went with the save";
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallTest,
                         ::testing::Values(Stall{"Early", 4000ms, 12s}, Stall{"ASecondBeforeTheStop", 29000ms, 30s}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop marks one instant, the end of the frame slot it falls in, for both streams: the saved
// work's pictures and sound both end there, not a few fragments of either early or late.
TEST_F(SoundClockTest, AStopEndsThePicturesAndTheSoundAtOneInstant)
{
    PulsePipeMicrophone microphone;
    ASSERT_TRUE(microphone.isLoaded());
    RecordAndMerge recorder(syntheticRecording());
    recorder.setDelegate(&owner);
    recorder.startRecording();
    std::this_thread::sleep_for(5s);
    const RecordScreen* screen = recorder.recordScreen();
    const auto earliest = screen->frameSlotEnd(std::chrono::steady_clock::now());
    recorder.stopRecording();
    const auto latest = screen->frameSlotEnd(std::chrono::steady_clock::now());
    ASSERT_TRUE(testing_support::waitUntil([&] { return owner.count(7) == 1 || owner.count(5) == 1; }, 30s));
    ASSERT_EQ(owner.count(7), 1);

    // The saved work's time 0 is the first picture, captured at the recording's start.
    const double frame = 1.0 / 12;
    const double from = secondsBetween(screen->recordStartTime(), earliest) - frame;
    const double to = secondsBetween(screen->recordStartTime(), latest) + frame;
    const MediaFacts facts = MediaExaminer::inspect(recorder.recordFilePath());
    const StreamFacts* video = facts.first("video");
    ASSERT_TRUE(video && facts.first("audio"));
    const DecodedSound sound = MediaExaminer::decodeSound(recorder.recordFilePath());
    const double soundEnd = sound.start + static_cast<double>(sound.samples.size()) / sound.sampleRate;
    EXPECT_TRUE(video->duration >= from && video->duration <= to)
        << "pictures end at " << video->duration << " s, the stop at " << from + frame << " … " << to - frame << " s";
    EXPECT_TRUE(soundEnd >= from && soundEnd <= to)
        << "sound ends at " << soundEnd << " s, the stop at " << from + frame << " … " << to - frame << " s";
    EXPECT_NEAR(soundEnd, video->duration, 1024.0 / 44100);
}

} // namespace
