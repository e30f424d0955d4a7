#include "MediaExaminer.h"
#include "PulsePipeMicrophone.h"
#include "RecordingProcessTest.h"
#include "StartStamp.h"

#include <QDirIterator>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct StallBeforeAKill {
    const char* name;
    std::chrono::milliseconds stall;
    std::chrono::milliseconds kill;
};

void PrintTo(const StallBeforeAKill& c, std::ostream* out)
{
    *out << c.name;
}

class RecordingStallTest : public RecordingProcessTest, public ::testing::WithParamInterface<StallBeforeAKill> {};

// A microphone that stops delivering for good without an error (a stalling headset), early or a
// few seconds before a kill: the next start saves every picture the kill left whole, at its real
// time, with the sound there is where it was played, and keeps nothing more.
TEST_P(RecordingStallTest, AKilledRecordingWhoseSoundStoppedEarlyKeepsItsPictures)
{
    const StallBeforeAKill c = GetParam();
    PulsePipeMicrophone microphone(c.stall, PulsePipeMicrophone::forGood);
    ASSERT_TRUE(microphone.isLoaded());
    QProcess killed;
    start(killed);
    std::this_thread::sleep_for(c.kill);
    const auto killedAt = std::chrono::steady_clock::now();
    signal(killed, SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    // Judged on the recording's own time line: on a busy machine the process takes its time to
    // start recording after the microphone began.
    const std::optional<std::chrono::steady_clock::time_point> picturesBegan =
        StartStamp::read(temp().filePath("video_0.mp4"));
    ASSERT_TRUE(picturesBegan.has_value());
    const double seconds = std::chrono::duration<double>(killedAt - *picturesBegan).count();
    const double stall = std::chrono::duration<double>(microphone.start() + c.stall - *picturesBegan).count();

    startAgainUntilAWorkIsSaved();

    ASSERT_EQ(works().size(), 1);
    const QString work = saved().filePath(works().first());
    const MediaFacts facts = MediaExaminer::inspect(work);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    // What a kill leaves whole: up to about 0.6 s short of it.
    EXPECT_GE(facts.first("video")->duration, seconds - 1.0);
    EXPECT_LE(facts.first("video")->duration, seconds + 0.1);
    // The sound until the stall, less the fragment the kill caught unwritten.
    EXPECT_GE(facts.first("audio")->duration, stall - 1.0);
    EXPECT_LE(facts.first("audio")->duration, stall + 0.1);
    // Each stream loses up to a fragment to the kill.
    const DecodedSound sound = MediaExaminer::decodeSound(work);
    ASSERT_GT(sound.sampleRate, 0);
    const double soundEnd = sound.start + static_cast<double>(sound.samples.size()) / sound.sampleRate;
    EXPECT_NEAR(facts.first("video")->duration - soundEnd, seconds - stall, 0.75)
        << "the sound ends before the pictures as it was played";
    QStringList left;
    for (QDirIterator files(temp().path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();)
        left << files.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stalls, RecordingStallTest,
                         ::testing::Values(StallBeforeAKill{"Early", 4000ms, 12s},
                                           StallBeforeAKill{"ShortlyBeforeTheKill", 57500ms, 60s}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
