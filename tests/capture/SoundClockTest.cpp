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
// its first and last loud sample: {start, length} in seconds of the decoded sound. The AAC
// encoder's priming (1024 samples, which a raw file does not mark to be skipped) and its last,
// padded frames are left out: the decoder gives an echo of the sound's ends there, with gaps that
// depend on the tone's phase.
QList<QPair<double, double>> silentRuns(const DecodedSound& sound, double shortest)
{
    QList<QPair<double, double>> runs;
    const auto loud = [&](std::size_t i) { return std::abs(sound.samples[i]) > 0.02; };
    std::size_t first = 1024;
    while (first < sound.samples.size() && !loud(first))
        ++first;
    std::size_t last = sound.samples.size() > 2048 ? sound.samples.size() - 2048 : 0;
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

double soundEnd(const DecodedSound& sound)
{
    return sound.start + static_cast<double>(sound.samples.size()) / sound.sampleRate;
}

// Where a recording's markers lie: seconds of the decoded sound, each the first sample above the
// markers' level after a tenth of a second below it.
QList<double> markersIn(const DecodedSound& sound)
{
    QList<double> markers;
    double last = -1;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        if (std::abs(sound.samples[i]) <= PulsePipeMicrophone::markerLevel)
            continue;
        const double at = sound.start + static_cast<double>(i) / sound.sampleRate;
        if (markers.isEmpty() || at - last > 0.1)
            markers.append(at);
        last = at;
    }
    return markers;
}

// Every marker the microphone played while the recording ran lies within `tolerance` of where it
// was played, and no other marker is in it. `fileStart`: when the sound file's time 0 was.
QStringList misplacedMarkers(const DecodedSound& sound, const PulsePipeMicrophone& microphone,
                             const PulsePipeMicrophone::Behaviour& behaviour, std::chrono::steady_clock::time_point fileStart,
                             double tolerance)
{
    const double period = std::chrono::duration<double>(behaviour.markerPeriod).count() / behaviour.clockRate;
    const double lostFrom = std::chrono::duration<double>(behaviour.dropoutAt).count();
    const double lostTo = lostFrom + std::chrono::duration<double>(behaviour.dropoutLength).count();
    const double offset = secondsBetween(fileStart, microphone.start());
    QList<double> found = markersIn(sound);
    QStringList problems;
    for (int k = 1; k * period + offset < soundEnd(sound) - 0.1; ++k) {
        const double played = k * period;
        const double expected = played + offset;
        if (expected < sound.start + 0.1 || (played >= lostFrom && played < lostTo))
            continue;
        const auto nearest = std::min_element(found.begin(), found.end(), [&](double a, double b) {
            return std::abs(a - expected) < std::abs(b - expected);
        });
        if (nearest == found.end() || std::abs(*nearest - expected) > tolerance) {
            problems << QStringLiteral("the marker played at %1 s is not within %2 s of %3 s in the recording")
                            .arg(played).arg(tolerance).arg(expected);
            continue;
        }
        found.erase(nearest);
    }
    // Markers at the recording's very ends may be cut into; they are neither asked for nor stray.
    for (const double stray : found) {
        if (stray > sound.start + 0.1 && stray < soundEnd(sound) - 0.1)
            problems << QStringLiteral("a marker lies at %1 s in the recording, where none was played").arg(stray);
    }
    return problems;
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

// A recording by the microphone recorder alone for the length, stopped at its own moment.
struct MicrophoneRecording {
    QString path;
    std::optional<std::chrono::steady_clock::time_point> fileStart;
    std::optional<double> rate; // of the card, over its nominal one
    DecodedSound sound;
};

MicrophoneRecording recordMicrophone(const QString& folder, RecordingOwner& owner, const PulsePipeMicrophone& microphone,
                                     std::chrono::milliseconds until)
{
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_until(microphone.start() + until);
    audio.stopRecording();
    MicrophoneRecording recording{audio.recordFilePath(), StartStamp::read(audio.recordFilePath()), std::nullopt, {}};
    if (const std::optional<double> rate = StartStamp::readClockRate(recording.path))
        recording.rate = *rate / 44100;
    recording.sound = MediaExaminer::decodeSound(recording.path);
    return recording;
}

struct SlowSource {
    const char* name;
    PulsePipeMicrophone::Behaviour behaviour;
    std::chrono::milliseconds waitBeforeRecording{};
};

void PrintTo(const SlowSource& source, std::ostream* out)
{
    *out << source.name;
}

class KeptWholeTest : public SoundClockTest, public ::testing::WithParamInterface<SlowSource> {};

// Sound that comes late for long and catches up slowly, a stretch handed over early, and a backlog
// handed over only after the recording began, all from a source on the system clock: no hole, no
// sound from before the start, every marker within a frame of where it was played, and the card's
// rate within 0.05 %.
TEST_P(KeptWholeTest, EverySampleIsKeptInPlaceAndTheRateIsTheCards)
{
    const SlowSource& source = GetParam();
    PulsePipeMicrophone microphone(source.behaviour);
    ASSERT_TRUE(microphone.isLoaded());
    std::this_thread::sleep_for(source.waitBeforeRecording);
    const MicrophoneRecording recording = recordMicrophone(folder, owner, microphone, source.waitBeforeRecording + 10s);
    ASSERT_TRUE(recording.fileStart && recording.rate);
    ASSERT_GT(recording.sound.samples.size(), 9u * 44100);

    for (const auto& [at, length] : silentRuns(recording.sound, 0.005))
        ADD_FAILURE() << "silent for " << length * 1000 << " ms at " << at << " s";
    for (const QString& problem : misplacedMarkers(recording.sound, microphone, source.behaviour, *recording.fileStart, 1.0 / 12))
        ADD_FAILURE() << problem.toStdString();
    EXPECT_NEAR(*recording.rate, 1.0, 0.0005) << "the card's rate";
}

PulsePipeMicrophone::Behaviour lateBy(std::chrono::milliseconds by, double catchUp)
{
    PulsePipeMicrophone::Behaviour behaviour;
    behaviour.lateDeliveries = {{3000ms, by, catchUp}};
    behaviour.markerPeriod = 250ms;
    return behaviour;
}

PulsePipeMicrophone::Behaviour early(std::chrono::milliseconds by)
{
    PulsePipeMicrophone::Behaviour behaviour;
    behaviour.earlyAt = 3000ms;
    behaviour.earlyBy = by;
    behaviour.markerPeriod = 250ms;
    return behaviour;
}

PulsePipeMicrophone::Behaviour onTime()
{
    PulsePipeMicrophone::Behaviour behaviour;
    behaviour.markerPeriod = 250ms;
    return behaviour;
}

INSTANTIATE_TEST_SUITE_P(Sources, KeptWholeTest,
                         ::testing::Values(SlowSource{"AThirdOfASecondLateCaughtUpAtOneAndAHalf", lateBy(350ms, 1.5)},
                                           SlowSource{"ASecondLateCaughtUpAtTwice", lateBy(1000ms, 2.0)},
                                           SlowSource{"AStretchHandedOverEarly", early(100ms)},
                                           // The pipe holds 1.5 s; the writer waits with the rest.
                                           SlowSource{"ABacklogHandedOverAfterTheStart", onTime(), 10s}),
                         [](const auto& info) { return std::string(info.param.name); });

PulsePipeMicrophone::Behaviour stalled(std::chrono::milliseconds at, std::chrono::milliseconds length)
{
    PulsePipeMicrophone::Behaviour behaviour;
    behaviour.dropoutAt = at;
    behaviour.dropoutLength = length;
    behaviour.markerPeriod = 250ms;
    return behaviour;
}

// A stall of two seconds midway: silence from where it began, as long as it lasted, and the sound
// after it after the silence (a marker came with the first sound after the stall).
TEST_F(SoundClockTest, ALongStallIsSilenceFromWhereItBeganAndTheSoundAfterItFollowsIt)
{
    const PulsePipeMicrophone::Behaviour behaviour = stalled(4000ms, 2000ms);
    PulsePipeMicrophone microphone(behaviour);
    ASSERT_TRUE(microphone.isLoaded());
    const MicrophoneRecording recording = recordMicrophone(folder, owner, microphone, 10s);
    ASSERT_TRUE(recording.fileStart);

    const double offset = secondsBetween(*recording.fileStart, microphone.start());
    const QList<QPair<double, double>> runs = silentRuns(recording.sound, 0.005);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_NEAR(runs.first().first, offset + 4.0, 1.0 / 12) << "the silence begins where the stall did";
    EXPECT_NEAR(runs.first().second, 2.0, 1.0 / 12) << "and lasts as long";
    for (const QString& problem : misplacedMarkers(recording.sound, microphone, behaviour, *recording.fileStart, 1.0 / 12))
        ADD_FAILURE() << problem.toStdString();
}

// A stall that began before the stop and ended after it: the recording is silent from where it
// began to the stop, and none of the sound the source made after the stop is in it.
TEST_F(SoundClockTest, AStallRunningPastTheStopIsSilenceFromWhereItBeganToTheEnd)
{
    const PulsePipeMicrophone::Behaviour behaviour = stalled(6000ms, 2000ms);
    PulsePipeMicrophone microphone(behaviour);
    ASSERT_TRUE(microphone.isLoaded());
    const MicrophoneRecording recording = recordMicrophone(folder, owner, microphone, 7500ms);
    ASSERT_TRUE(recording.fileStart);

    const double offset = secondsBetween(*recording.fileStart, microphone.start());
    std::size_t lastLoud = recording.sound.samples.size();
    while (lastLoud > 0 && std::abs(recording.sound.samples[lastLoud - 1]) <= 0.02)
        --lastLoud;
    ASSERT_GT(lastLoud, 0u);
    EXPECT_NEAR(recording.sound.start + static_cast<double>(lastLoud) / recording.sound.sampleRate, offset + 6.0, 1.0 / 12)
        << "the sound ends where the stall began";
    EXPECT_NEAR(soundEnd(recording.sound), offset + 7.5, 1.0 / 12) << "and the silence lasts until the stop";
    for (const QString& problem : misplacedMarkers(recording.sound, microphone, behaviour, *recording.fileStart, 1.0 / 12))
        ADD_FAILURE() << problem.toStdString();
}

struct LateAtTheStop {
    const char* name;
    PulsePipeMicrophone::LateDelivery late;
};

void PrintTo(const LateAtTheStop& source, std::ostream* out)
{
    *out << source.name;
}

class StopWithNoEndInstantTest : public SoundClockTest, public ::testing::WithParamInterface<LateAtTheStop> {};

// A stop with no end instant of its own (the microphone recorder stopped by itself) ends the
// sound at the stop's moment, also when the source is behind then: the late sound up to the stop
// is waited for, and none that the source goes on recording afterwards is kept.
TEST_P(StopWithNoEndInstantTest, TheSoundEndsAtTheStopsMoment)
{
    PulsePipeMicrophone::Behaviour behaviour;
    behaviour.lateDeliveries = {GetParam().late};
    PulsePipeMicrophone microphone(behaviour);
    ASSERT_TRUE(microphone.isLoaded());
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_until(microphone.start() + 2s);
    const auto stopped = std::chrono::steady_clock::now();
    audio.stopRecording();

    const auto fileStart = StartStamp::read(audio.recordFilePath());
    ASSERT_TRUE(fileStart);
    const DecodedSound sound = MediaExaminer::decodeSound(audio.recordFilePath());
    // The encoder pads its last frame: up to 1024 samples more.
    const double end = secondsBetween(*fileStart, stopped);
    EXPECT_GE(soundEnd(sound), end - 0.01) << "the sound up to the stop is all there";
    EXPECT_LE(soundEnd(sound), end + 1024.0 / 44100 + 0.01) << "and nothing after it";
    for (const auto& [at, length] : silentRuns(sound, 0.005))
        ADD_FAILURE() << "silent for " << length * 1000 << " ms at " << at << " s";
}

INSTANTIATE_TEST_SUITE_P(Sources, StopWithNoEndInstantTest,
                         ::testing::Values(LateAtTheStop{"SilentAtTheStop", {1800ms, 400ms, 1.5}},
                                           LateAtTheStop{"CatchingUpSlowlyAtTheStop", {1200ms, 300ms, 1.2}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
