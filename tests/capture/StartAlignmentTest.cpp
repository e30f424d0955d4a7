#include "AacFileWriter.h"
#include "BgraFrame.h"
#include "H264FileWriter.h"
#include "LoggedWarnings.h"
#include "MediaExaminer.h"
#include "OnsetFinder.h"
#include "RecordAudio.h"
#include "RecordScreen.h"
#include "ScratchMount.h"
#include "SoundOffset.h"
#include "StartStamp.h"
#include "TestHelpers.h"
#include "UnsavedRecordings.h"
#include "VideoFrameConverter.h"

#include <QDir>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The raw files of a flash-and-beep recording as the two recorders leave them: pictures paced
// every 66 ms but numbered at 15 fps (the screen file runs about 1 % fast), the sound on its
// card's clock, and each file's start stamp. Flashes and beeps happen together in real time.
struct Recording {
    double audioOffset = 0;  // seconds from the first picture slot to the first sample
    double seconds = 9.0;    // real length, from the first picture slot to the stop
    QList<double> flashes{1.0, 2.5, 4.0, 5.5, 7.0, 8.5}; // real seconds after the first slot
    double cardRate = 1.0;   // the sound card's samples per real second over its nominal rate

    // Every 1.5 s from 1 s on.
    void flashThroughout()
    {
        flashes.clear();
        for (double at = 1.0; at < seconds - 0.3; at += 1.5)
            flashes << at;
    }
};

constexpr double slot = 0.066;
constexpr int rate = 44100;

void writePictures(const QString& path, const Recording& recording)
{
    H264FileWriter writer;
    ASSERT_TRUE(writer.open(path, {96, 64, 15, 200000, 1, true}));
    VideoFrameConverter converter;
    BgraFrame frame;
    frame.reshape(96, 64);
    AVFrame* picture = writer.allocateFrame();
    const int frames = static_cast<int>(std::ceil(recording.seconds / slot));
    for (int n = 0; n < frames; ++n) {
        // A picture shows a flash from the first slot at or after it, for 200 ms.
        const double t = n * slot;
        const bool lit = std::any_of(recording.flashes.begin(), recording.flashes.end(),
                                     [t](double flash) { return t >= flash && t < flash + 0.2; });
        std::fill(frame.pixels.begin(), frame.pixels.end(), lit ? 255 : 16);
        av_frame_make_writable(picture);
        converter.convert(frame, picture);
        ASSERT_TRUE(writer.write(picture, n));
    }
    av_frame_free(&picture);
    ASSERT_TRUE(writer.finish());
}

void writeSound(const QString& path, const Recording& recording)
{
    AacFileWriter writer;
    ASSERT_TRUE(writer.open(path, {rate, 2, 64000, true}));
    const double cardRate = rate * recording.cardRate;
    const int total = static_cast<int>((recording.seconds - recording.audioOffset) * cardRate);
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(total));
    for (const double flash : recording.flashes) {
        // A 100 ms beep from the flash's moment on the sound's own time line.
        const int first = static_cast<int>(std::lround((flash - recording.audioOffset) * cardRate));
        for (int i = std::max(first, 0); i < std::min(first + rate / 10, total); ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(16000 * std::sin(2 * M_PI * 1000 * (i - first) / rate));
    }
    ASSERT_TRUE(writer.write(samples.data(), total));
    ASSERT_TRUE(writer.finish());
}

class KeptRecordingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup.videoTempDirectory = testing_support::freshFolder("VideoTemp");
        setup.videoSaveDirectory = testing_support::freshFolder("我的视频");
    }

    RecordingSetup setup;
};

struct AlignmentCase {
    const char* name;
    double offset;
    double seconds = 9.0;
    double cardRate = 1.0;
    bool keepsRate = false; // the card's measured rate lies beside the sound (older versions did not keep it)
};

void PrintTo(const AlignmentCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartAlignmentTest : public KeptRecordingFixture, public ::testing::WithParamInterface<AlignmentCase> {};

// A kept recording with the start stamps given (seconds from the first picture slot to the first
// sample) merged at the next start: the saved work, empty when none was saved.
QString mergeKept(const RecordingSetup& setup, const Recording& recording, double stampedOffset,
                  bool stampsRequest = false, std::optional<double> stampedStop = std::nullopt,
                  std::optional<double> keptRate = std::nullopt)
{
    const QDir kept(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).filePath("20261213_010203"));
    EXPECT_TRUE(kept.mkpath("."));
    const QString video = kept.filePath(RecordScreen::rawFileName);
    const QString audio = kept.filePath(RecordAudio::rawFileName);
    writePictures(video, recording);
    writeSound(audio, recording);
    const StartStamp::Clock::time_point pictureStart(123456789s);
    EXPECT_TRUE(StartStamp::write(video, pictureStart));
    const auto after = [&](double seconds) {
        return pictureStart + std::chrono::duration_cast<StartStamp::Clock::duration>(std::chrono::duration<double>(seconds));
    };
    EXPECT_TRUE(StartStamp::write(audio, after(stampedOffset)));
    // The recording was asked to start just before its first picture.
    if (stampsRequest) {
        EXPECT_TRUE(StartStamp::write(video, after(-0.01), StartStamp::Moment::StartRequested));
    }
    if (stampedStop) {
        EXPECT_TRUE(StartStamp::write(video, after(*stampedStop), StartStamp::Moment::StopRequested));
    }
    if (keptRate) {
        EXPECT_TRUE(StartStamp::writeClockRate(audio, *keptRate));
    }

    UnsavedRecordings unsaved(setup);
    QStringList savedPaths;
    bool done = false;
    unsaved.recover([&](const QStringList& paths) {
        savedPaths = paths;
        done = true;
    });
    EXPECT_TRUE(testing_support::waitUntil([&] { return done; }, 20s));
    return savedPaths.size() == 1 ? savedPaths.first() : QString();
}

// Where the saved work's sound ends, seconds on its presentation time line.
double soundEnd(const QString& path)
{
    const DecodedSound sound = MediaExaminer::decodeSound(path);
    return sound.sampleRate ? sound.start + static_cast<double>(sound.samples.size()) / sound.sampleRate : 0.0;
}

TEST_P(StartAlignmentTest, AKeptRecordingIsMergedWithItsStreamsLinedUpByTheirStartStamps)
{
    const AlignmentCase c = GetParam();
    Recording recording;
    recording.audioOffset = c.offset;
    recording.seconds = c.seconds;
    recording.cardRate = c.cardRate;
    recording.flashThroughout();
    // Flashes before the sound began are seen, not heard.
    recording.flashes.removeIf([&](double flash) { return flash < recording.audioOffset; });
    const QString saved = mergeKept(setup, recording, recording.audioOffset, true, recording.seconds,
                                    c.keepsRate ? std::optional(44100 * c.cardRate) : std::nullopt);
    ASSERT_FALSE(saved.isEmpty());

    const OnsetFinder::Onsets onsets = OnsetFinder::find(saved);
    ASSERT_TRUE(onsets.opened);
    ASSERT_EQ(onsets.pictures.size(), recording.flashes.size());
    ASSERT_EQ(onsets.sounds.size(), recording.flashes.size());
    // Raw files cut off together (as a kill leaves them) that do not say how fast their card ran
    // end together on the system's clock: the sound drifts by what the card ran off it.
    const double drift = c.keepsRate ? 0.0 : c.cardRate - 1.0;
    const QList<double> offsets = OnsetFinder::offsets(onsets);
    for (qsizetype i = 0; i < offsets.size(); ++i)
        EXPECT_NEAR(offsets[i], 0.0, 1.0 / 15 + drift * recording.flashes[i]) << "sound minus picture, seconds";

    // Every picture is kept, on the sound card's clock; sound that began first loses its lead, and
    // both end together.
    const double length = recording.seconds * (c.keepsRate ? c.cardRate : 1.0);
    const MediaFacts facts = MediaExaminer::inspect(saved);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("video")->duration, length, 0.1);
    EXPECT_NEAR(soundEnd(saved), facts.first("video")->duration, 0.05);
    EXPECT_NEAR(facts.duration, length, 0.1);
}

// The sound began 300 ms after the first picture (the usual case: the microphone starts second),
// 200 ms before it (its first samples were captured as the pictures were asked for), and 3.2 s
// after it (a wireless headset switching its profile); on a 100 s recording (a whole number of
// frame slots, as a stop leaves it) from a card 0.3 % fast its sound lasts 0.3 s longer than the
// recording on the card's nominal rate, with the card's measured rate kept beside it and, as older
// versions left it, without.
INSTANTIATE_TEST_SUITE_P(Offsets, StartAlignmentTest,
                         ::testing::Values(AlignmentCase{"Late", 0.3}, AlignmentCase{"Early", -0.2},
                                           AlignmentCase{"ThreeSecondsLate", 3.2},
                                           AlignmentCase{"ThreeSecondsLateOnALongRecordingFromAFastCard", 3.2,
                                                         1515 * slot, 1.003, true},
                                           AlignmentCase{"ThreeSecondsLateOnALongRecordingFromAFastCardUnmeasured",
                                                         3.2, 1515 * slot, 1.003, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct StampCase {
    const char* name;
    double offset;
    bool stampsRequest;               // the recording's start request was stamped (older versions did not)
    std::optional<double> stampedStop; // seconds after the first picture
};

void PrintTo(const StampCase& c, std::ostream* out)
{
    *out << c.name;
}

class WrongStampTest : public KeptRecordingFixture, public ::testing::WithParamInterface<StampCase> {};

// A start stamp that cannot be true (sound from before the recording was asked to start, or past
// its stop or its pictures' end) shifts nothing: the starts are lined up, nothing is cut, and the
// raw files go once the saved work holds them whole.
TEST_P(WrongStampTest, AStampThatCannotBeTrueCutsNothing)
{
    const Recording recording;
    const StampCase c = GetParam();
    const QString saved = mergeKept(setup, recording, c.offset, c.stampsRequest, c.stampedStop);
    ASSERT_FALSE(saved.isEmpty());
    const MediaFacts facts = MediaExaminer::inspect(saved);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("video")->duration, recording.seconds, 0.1) << "no picture is cut";
    EXPECT_NEAR(facts.first("audio")->duration, recording.seconds, 0.1) << "no sound is cut";
    EXPECT_NEAR(soundEnd(saved), facts.first("video")->duration, 0.05);
    EXPECT_TRUE(QDir(UnsavedRecordings::failedFolder(setup.videoTempDirectory)).isEmpty());
    EXPECT_FALSE(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).exists("20261213_010203"));
}

INSTANTIATE_TEST_SUITE_P(Stamps, WrongStampTest,
                         ::testing::Values(StampCase{"SoundBeforeTheRequest", -1.9, true, std::nullopt},
                                           StampCase{"SoundPastTheStop", 1.0, true, 9.0},
                                           StampCase{"Late", 3.0, false, std::nullopt},
                                           StampCase{"Early", -3.0, false, std::nullopt},
                                           StampCase{"FarLate", 20.0, false, std::nullopt},
                                           StampCase{"FarEarly", -20.0, false, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sound laid from the first picture for want of a usable stamp says why in the log.
TEST_F(KeptRecordingFixture, AMissingOrGarbledStampIsLoggedAndTheStartsAreLinedUp)
{
    const QDir folder(setup.videoTempDirectory);
    const QString video = folder.filePath(RecordScreen::rawFileName);
    const QString audio = folder.filePath(RecordAudio::rawFileName);
    writePictures(video, Recording{});
    writeSound(audio, Recording{});
    ASSERT_TRUE(StartStamp::write(video, StartStamp::Clock::time_point(100s)));
    const struct {
        const char* name;
        QByteArray stamp; // empty: none
        QString logged;
    } cases[] = {{"missing", {}, "No start stamp of the sound"}, {"garbled", "12a4\n", "cannot be read"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(StartStamp::pathFor(audio));
        if (!c.stamp.isEmpty()) {
            QFile stamp(StartStamp::pathFor(audio));
            ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
            stamp.write(c.stamp);
        }
        const testing_support::LoggedWarnings log;
        EXPECT_EQ(SoundOffset::fromStamps(video, audio, 0.99), 0.0);
        EXPECT_FALSE(log.containing(c.logged).isEmpty()) << log.lines().join('\n').toStdString();
    }
}

// The pictures' time-zero stamp is rewritten every second for two minutes, the card's rate beside
// the sound too: a rewrite on a disk that has filled up leaves the last good stamp, and nothing
// half-written beside it.
TEST(StartStampOnAFullDisk, ARewriteThatCannotBeWrittenWholeKeepsTheLastGoodStamp)
{
    ScratchMount disk(testing_support::freshFolder("stamp-disk"), 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    const QString raw = QDir(disk.path()).filePath(RecordScreen::rawFileName);
    const StartStamp::Clock::time_point good(100s);
    ASSERT_TRUE(StartStamp::write(raw, good));
    ASSERT_TRUE(StartStamp::writeClockRate(raw, 44232.3));
    const QString filler = disk.fillUp();
    ASSERT_FALSE(filler.isEmpty());

    EXPECT_FALSE(StartStamp::write(raw, good + 1s));
    EXPECT_FALSE(StartStamp::writeClockRate(raw, 44100.0));
    EXPECT_EQ(StartStamp::read(raw), good);
    EXPECT_EQ(StartStamp::readClockRate(raw), 44232.3);
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QFileInfo(filler).fileName(), "video_0.mp4.rate", "video_0.mp4.start"}));
}

} // namespace
