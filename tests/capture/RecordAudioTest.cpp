/*
 * Runs the audio recorder against a test PulseAudio daemon and checks both the file it writes,
 * through MediaExaminer, and the events it sends to its RecordingOwner delegate. Each test starts
 * and stops a recorder in the fixture's fresh folder. The interruption tests unload a
 * PulseTestSource mid-recording so that the recorder sends event 1 off the main thread. Events are
 * only counted after the Qt event loop has been spun.
 */
#include "MediaExaminer.h"
#include "PulseTestSource.h"
#include "RecordAudio.h"
#include "RecordingOwner.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

class RecordAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test here needs the daemon, so the fixture is skipped rather than failed when it
        // is absent.
        if (!PulseTestSource::serverAvailable())
            GTEST_SKIP() << "no test PulseAudio daemon (run through scripts/test)";
        folder = testing_support::freshFolder("VideoTemp");
    }
    QString folder;
    RecordingOwner owner;
};

TEST_F(RecordAudioTest, RecordsStereoAacAt44100ForTheTimeItRan)
{
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    // The first recording in a fresh folder takes index 0 in its name.
    EXPECT_EQ(audio.recordFilePath(), QDir(folder).filePath("audio_0.m4a"));
    std::this_thread::sleep_for(2s);
    audio.stopRecording();
    EXPECT_TRUE(audio.isRecordCompleted());
    audio.stopRecording(); // a second stop finds no recorder

    const MediaFacts facts = MediaExaminer::inspect(audio.recordFilePath());
    const StreamFacts* stream = facts.first("audio");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->codecName, "aac");
    EXPECT_EQ(stream->sampleRate, 44100);
    EXPECT_EQ(stream->channels, 2);
    EXPECT_NEAR(facts.duration, 2.0, 0.15);
    EXPECT_GT(MediaExaminer::audioLevel(audio.recordFilePath()), 0.1) << "the sine source is heard";
    // The loop runs for 100 ms so that any event posted by the stop would be delivered before the
    // check.
    testing_support::spinEventLoop(100ms);
    EXPECT_TRUE(owner.events().isEmpty()) << "a normal stop sends no event";
}

TEST_F(RecordAudioTest, RemovingTheSourceGivesExactlyOneEvent1)
{
    PulseTestSource source;
    ASSERT_TRUE(source.isLoaded());
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(source.unload());
    // Up to 5 s is allowed for the unload to reach the recorder. The exact count of one is only
    // checked after the scheduled stop and an explicit stop, so a duplicate from either would
    // show.
    ASSERT_TRUE(waitUntil([&] { return owner.count(1) >= 1; }, 5s));
    testing_support::spinEventLoop(300ms); // the scheduled stop runs on the main queue
    audio.stopRecording();
    ASSERT_EQ(owner.events().size(), 1);
    EXPECT_EQ(owner.events().first().parameter, "audioRecorderBeginInterruption");
    EXPECT_FALSE(owner.events().first().onMainThread);
    const MediaFacts facts = MediaExaminer::inspect(audio.recordFilePath());
    EXPECT_NE(facts.first("audio"), nullptr) << "what was recorded until then is kept";
}

TEST_F(RecordAudioTest, StoppingFromInsideEvent1NeitherDeadlocksNorBlocksTheMainThread)
{
    PulseTestSource source;
    ASSERT_TRUE(source.isLoaded());
    RecordAudio audio(folder);
    std::atomic<bool> stoppedInsideEvent{false};
    // This answer runs as the event arrives, off the main thread, so its stop meets the stop the
    // interruption schedules on the main queue.
    owner.answer = [&](int code) {
        if (code == 1) {
            audio.stopRecording();
            stoppedInsideEvent = true;
        }
        return true;
    };
    audio.setDelegate(&owner);
    audio.startRecording();
    std::this_thread::sleep_for(500ms);

    // A deadlock would hang the main thread in the scheduled stop; the watchdog ends the test.
    std::atomic<bool> finished{false};
    // The watchdog allows 200 × 50 ms = 10 s. _exit ends the process at once without unwinding, so
    // a hung main thread cannot keep the run alive.
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !finished; ++i)
            std::this_thread::sleep_for(50ms);
        if (!finished) {
            std::fprintf(stderr, "stop() inside event 1 deadlocked\n");
            ::_exit(1);
        }
    });
    ASSERT_TRUE(source.unload());
    const bool stopped = waitUntil([&] { return stoppedInsideEvent.load(); }, 5s);
    testing_support::spinEventLoop(300ms); // the stop scheduled by the interruption runs here
    audio.stopRecording();
    finished = true;
    watchdog.join();

    EXPECT_TRUE(stopped);
    EXPECT_EQ(owner.count(1), 1);
    EXPECT_TRUE(audio.isRecordCompleted());
    const MediaFacts facts = MediaExaminer::inspect(audio.recordFilePath());
    EXPECT_NE(facts.first("audio"), nullptr) << "the file was finished once";
}

TEST_F(RecordAudioTest, WithoutASoundServerNoFileIsLeft)
{
    // qgetenv returns a null array for an unset variable, which lets the restore below tell unset
    // from empty.
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    RecordAudio audio(folder);
    audio.setDelegate(&owner);
    audio.startRecording();
    audio.stopRecording();
    // The variable is restored before any check, so later tests in this process reach the test
    // daemon again.
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
    EXPECT_FALSE(QFile::exists(audio.recordFilePath()));
    EXPECT_TRUE(owner.events().isEmpty());
}

} // namespace
