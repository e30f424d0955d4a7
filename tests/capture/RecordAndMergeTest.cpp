/*
 * Runs RecordAndMerge end to end with a synthetic screen and a RecordingOwner delegate, which logs
 * each event's code, sender, parameter and thread and answers it through `owner.answer`. The tests
 * check event order and threads, the merged file and its XML, registration and the removal of raw
 * files. They also cover failing starts and displays, a cut screen file, full disks while
 * recording or merging, a missing microphone, vetoes, and destroying the recorder midway. Tests
 * that need the test PulseAudio daemon or a scratch mount skip without it.
 */
#include "MediaExaminer.h"
#include "PulseTestSource.h"
#include "RecordAndMerge.h"
#include "RecordingOwner.h"
#include "ScratchMount.h"
#include "SyntheticFrameSource.h"
#include "TestHelpers.h"
#include "UnsavedRecordings.h"
#include "UserDefaults.h"
#include "X11ShmFrameSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

class RecordAndMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup.videoTempDirectory = testing_support::freshFolder("VideoTemp");
        // The save folder has a non-ASCII name, so saving and registering go through such a path.
        setup.videoSaveDirectory = testing_support::freshFolder("我的视频");
        setup.preset = 0;
        setup.encoderThreads = 2;
        setup.frameSourceFactory = [] { return std::make_unique<SyntheticFrameSource>(QSize(320, 568)); };
        // Besides logging the name, this records whether the XML was already saved when
        // registration happened.
        setup.registerVideo = [this](const QString& name) {
            registered << name;
            xmlBeforeRow = QFile::exists(QDir(setup.videoSaveDirectory).filePath(name + ".xml"));
            return true;
        };
        // Clears the stored orientation so one test's setting cannot leak into the next.
        UserDefaults::standard().removeObjectForKey("videoOrientation");
    }

    void record(RecordAndMerge& recorder, std::chrono::milliseconds length)
    {
        recorder.setDelegate(&owner);
        recorder.startRecording();
        std::this_thread::sleep_for(length);
        recorder.stopRecording();
    }

    bool waitForEnd()
    {
        // The recording is over once one of events 7, 5 or 8 has come, whichever the test leads
        // to.
        return waitUntil([&] { return owner.count(7) == 1 || owner.count(5) == 1 || owner.count(8) == 1; }, 15s);
    }

    // Hidden entries are listed too, so a leftover dot-named part file would show up.
    QStringList saved() const { return QDir(setup.videoSaveDirectory).entryList(QDir::Files | QDir::Hidden); }

    RecordingSetup setup;
    RecordingOwner owner;
    QStringList registered;
    bool xmlBeforeRow = false;
};

TEST_F(RecordAndMergeTest, KeptRecordingIsMergedSavedAndRegistered)
{
    if (!PulseTestSource::serverAvailable())
        GTEST_SKIP() << "no test PulseAudio daemon (run through scripts/test)";
    // Stored as 90, this setting must come back as a rotation of -90 in the merged video.
    UserDefaults::standard().setObject("videoOrientation", 90.0);
    bool xmlBeforeEvent6 = false;
    RecordAndMerge recorder(setup);
    owner.answer = [&](int code) {
        // Checked at the moment event 6 arrives: the XML beside the merged file and the
        // registration must both already exist.
        if (code == 6)
            xmlBeforeEvent6 = QFile::exists(recorder.recordFilePath() + ".xml") && registered.size() == 1;
        return false;
    };
    record(recorder, 2500ms);
    ASSERT_TRUE(waitForEnd());
    // Lets events queued for the main thread be delivered before they are counted.
    testing_support::spinEventLoop(100ms);

    const QList<RecordingOwner::Event> events = owner.events();
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first().code, 2);
    EXPECT_EQ(events.first().sender, &recorder) << "forwarded with the merge recorder as sender";
    EXPECT_FALSE(events.first().onMainThread);
    for (const auto& e : events) {
        if (e.code == 4) {
            EXPECT_FALSE(e.onMainThread);
            // Progress values are 0 or 1 followed by exactly six decimals.
            EXPECT_TRUE(QRegularExpression("^[01]\\.\\d{6}$").match(e.parameter).hasMatch()) << e.parameter.toStdString();
        }
        if (e.code >= 5) {
            EXPECT_TRUE(e.onMainThread) << e.code;
        }
    }
    // The last two events are 6 and then 7.
    EXPECT_EQ(events[events.size() - 2].code, 6);
    EXPECT_EQ(events.last().code, 7);
    EXPECT_EQ(owner.count(5), 0);
    EXPECT_TRUE(xmlBeforeEvent6);
    EXPECT_TRUE(xmlBeforeRow);

    const QString path = recorder.recordFilePath();
    const QString name = QFileInfo(path).fileName();
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}\\.mp4$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(name, recorder.recordScreen()->recordStartDate().toString("yyyyMMdd_HHmmss") + ".mp4");
    EXPECT_EQ(registered, QStringList{name});
    EXPECT_EQ(saved(), (QStringList{name, name + ".xml"}));
    EXPECT_FALSE(QFile::exists(recorder.recordScreen()->recordFilePath())) << "raw files are deleted";
    EXPECT_FALSE(QFile::exists(recorder.recordAudio()->recordFilePath()));

    const MediaFacts facts = MediaExaminer::inspect(path);
    const StreamFacts* video = facts.first("video");
    const StreamFacts* audio = facts.first("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(facts.duration, 2.5, 0.25);
    EXPECT_NEAR(video->duration, audio->duration, 0.05) << "the picture lasts as long as the sound";
    EXPECT_TRUE(video->dtsStrictlyIncreasing);
    ASSERT_TRUE(video->rotation.has_value());
    EXPECT_NEAR(*video->rotation, -90, 0.01);
    // "moov" ahead of "mdat" puts the index at the front of the file.
    EXPECT_LT(facts.topLevelBoxes.indexOf("moov"), facts.topLevelBoxes.indexOf("mdat"));

    QFile xml(path + ".xml");
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    const auto match = QRegularExpression(
        "^<\\?xml version=\"1.0\" encoding=\"UTF-8\"\\?>\n<orientation start=\"0\" end=\"(\\d+)\" normal=\"80\" type=\"0\" "
        "width=\"270.000000\" height=\"480.000000\"><item time=\"0\" ori=\"80\"/></orientation>\n$").match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // The end time, in milliseconds, covers at least the 2.5 s recorded.
    EXPECT_GE(match.captured(1).toInt(), 2500);
}

TEST_F(RecordAndMergeTest, AVetoOfEvent2LeavesNoVideoNoRowAndNoFurtherEvents)
{
    owner.answer = [](int code) { return code == 2; };
    RecordAndMerge recorder(setup);
    record(recorder, 600ms);
    ASSERT_TRUE(waitUntil([&] { return owner.count(2) == 1; }, 10s));
    // The wait leaves time for any event that should not come after the veto.
    testing_support::spinEventLoop(500ms);
    EXPECT_EQ(owner.codes(), QList<int>{2});
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(registered.isEmpty());
}

// A display that opens but whose every grab fails, as one that went away after the start.
struct LostDisplay : FrameSource {
    bool open() override { return true; }
    QSize size() const override { return {320, 568}; }
    // Every grab fails, so the screen file ends without a single picture.
    bool grab(BgraFrame&) override { return false; }
    QString name() const override { return "lost"; }
};

TEST_F(RecordAndMergeTest, WithoutADisplayNothingIsRecordedAndNoEventComes)
{
    // The test relies on no X display answering at ":4997", so the frame source cannot open.
    setup.frameSourceFactory = [] { return std::make_unique<X11ShmFrameSource>(":4997"); };
    RecordAndMerge recorder(setup);
    recorder.setDelegate(&owner);
    recorder.startRecording();
    // The start fails at once: nothing is recording and the reason is NoDisplay.
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.startFailure(), RecordScreen::StartFailure::NoDisplay);
    testing_support::spinEventLoop(300ms);
    EXPECT_TRUE(owner.events().isEmpty());
    // An empty temp folder shows that the audio recording was never started either.
    EXPECT_TRUE(QDir(setup.videoTempDirectory).entryList(QDir::Files).isEmpty()) << "the microphone did not start";
}

TEST_F(RecordAndMergeTest, AScreenFileWithoutPicturesGivesEvent5AndNothingIsSaved)
{
    setup.frameSourceFactory = [] { return std::make_unique<LostDisplay>(); };
    owner.answer = [](int code) { return code == 5; };
    RecordAndMerge recorder(setup);
    record(recorder, 400ms);
    ASSERT_TRUE(waitForEnd());
    testing_support::spinEventLoop(100ms);
    EXPECT_EQ(owner.count(5), 1);
    EXPECT_EQ(owner.count(6), 0);
    // The final event carries a reason and is sent on the main thread.
    EXPECT_FALSE(owner.events().last().parameter.isEmpty());
    EXPECT_TRUE(owner.events().last().onMainThread);
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(registered.isEmpty());
}

TEST_F(RecordAndMergeTest, AScreenFileCutInsideItsHeaderGivesEvent5AndLeavesNothingBehind)
{
    RecordAndMerge recorder(setup);
    owner.answer = [&](int code) {
        if (code == 2) {
            // The merge starts after this answer: cut the finished screen file first. (Cut
            // behind its header, the fragmented file keeps what lies before the cut.)
            QFile file(recorder.recordScreen()->recordFilePath());
            if (file.open(QIODevice::ReadWrite))
                file.resize(64);
        }
        return code == 5;
    };
    record(recorder, 800ms);
    ASSERT_TRUE(waitForEnd());
    testing_support::spinEventLoop(100ms);
    EXPECT_EQ(owner.count(5), 1);
    EXPECT_EQ(owner.count(6), 0);
    EXPECT_TRUE(saved().isEmpty()) << saved().join(", ").toStdString();
    EXPECT_TRUE(registered.isEmpty());
}

TEST_F(RecordAndMergeTest, AFullDiskStopsTheRecordingAtTheFirstFailedWriteWithEvent5)
{
    // A 96 KiB scratch disk under the temp folder fills within the first moments of recording.
    ScratchMount disk(setup.videoTempDirectory, 96 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << "no full disk to record on: " << disk.whyNot().toStdString();
    RecordAndMerge recorder(setup);
    recorder.setDelegate(&owner);
    recorder.startRecording();
    // No stop: the full disk alone must end the recording.
    const bool failed = waitUntil([&] { return owner.count(5) == 1; }, 20s);
    // Stopped whatever the outcome, so a failed wait does not leave the recorder running.
    recorder.stopRecording();
    ASSERT_TRUE(failed) << "the recording ran on with nothing written";
    ASSERT_TRUE(waitUntil([&] { return !recorder.isRecording(); }, 1s));
    EXPECT_TRUE(recorder.recordScreen()->writeFailed());
    // The recording must end well before the 20 s wait runs out.
    EXPECT_LT(recorder.recordDuration(), 15);
    EXPECT_EQ(owner.count(2), 0) << "nothing to keep or veto: the failure is reported at once";
    EXPECT_TRUE(owner.events().last().onMainThread);
    EXPECT_TRUE(owner.events().last().parameter.contains("No space left on device"))
        << owner.events().last().parameter.toStdString();
    EXPECT_TRUE(saved().isEmpty());
    EXPECT_TRUE(registered.isEmpty());
    // Too short to keep: announced as thrown away, and gone at once.
    EXPECT_FALSE(QFile::exists(recorder.recordScreen()->recordFilePath()));
    EXPECT_FALSE(QDir(setup.videoTempDirectory).exists("audio_0.m4a"));
    EXPECT_TRUE(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory))
                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST_F(RecordAndMergeTest, AMergeThatMeetsAFullDiskKeepsTheRecordingForTheNextStart)
{
    // A 4096-byte disk under the save folder lets recording succeed and the merge fail.
    auto disk = std::make_unique<ScratchMount>(setup.videoSaveDirectory, 4096);
    if (!disk->isMounted())
        GTEST_SKIP() << "no full disk to merge onto: " << disk->whyNot().toStdString();
    RecordAndMerge recorder(setup);
    owner.answer = [](int code) { return code == 5; };
    // Long enough to keep (8 s or more).
    record(recorder, 8500ms);
    ASSERT_TRUE(waitForEnd());
    ASSERT_EQ(owner.count(8), 1) << "kept, not announced as thrown away";
    EXPECT_EQ(owner.count(5), 0);
    EXPECT_EQ(owner.events().last().parameter, RecordProcessDelegate::diskFullParameter);
    EXPECT_TRUE(owner.events().last().onMainThread);
    const QString start = recorder.recordScreen()->recordStartDate().toString("yyyyMMdd_HHmmss");
    EXPECT_TRUE(saved().isEmpty()) << "no part file is left: " << saved().join(", ").toStdString();
    // The kept recording lies in a folder named after its start time.
    const QDir kept(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).filePath(start));
    EXPECT_TRUE(kept.exists("video_0.mp4"));

    // A later recording in the same session leaves the kept one alone.
    RecordingOwner other;
    // This recorder vetoes every event, and is started and stopped at once, so it ends after event
    // 2.
    other.answer = [](int) { return true; };
    RecordAndMerge next(setup);
    next.setDelegate(&other);
    next.startRecording();
    next.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return other.count(2) == 1; }, 5s));
    EXPECT_TRUE(kept.exists("video_0.mp4"));

    // The next start, with room on the disk again.
    disk.reset();
    // An empty leftover part file that recovery must not leave behind in the save folder.
    QFile part(QDir(setup.videoSaveDirectory).filePath(".20140101_000000.mp4.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.close();
    UnsavedRecordings unsaved(setup);
    QStringList recovered;
    bool done = false;
    unsaved.recover([&](const QStringList& paths) {
        recovered = paths;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }, 15s));
    testing_support::spinEventLoop(100ms);
    EXPECT_EQ(saved(), (QStringList{start + ".mp4", start + ".mp4.xml"}));
    EXPECT_EQ(recovered, QStringList{QDir(setup.videoSaveDirectory).filePath(start + ".mp4")});
    EXPECT_EQ(registered, QStringList{start + ".mp4"});
    // More than 8 * 12 = 96 pictures must decode from the recovered file.
    EXPECT_GT(MediaExaminer::decodedFrameCount(QDir(setup.videoSaveDirectory).filePath(start + ".mp4")), 8 * 12);
    // Once recovered, the kept folder is removed.
    EXPECT_FALSE(kept.exists());
}

TEST_F(RecordAndMergeTest, WithoutMicrophoneTheVideoIsSavedAlone)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    // PULSE_SERVER points at a socket that does not exist, so no microphone can be opened.
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
    RecordAndMerge recorder(setup);
    record(recorder, 1000ms);
    ASSERT_TRUE(waitForEnd());
    // The variable is restored before any assertion can end the test; isNull tells an unset
    // variable apart from an empty one.
    if (previous.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", previous);
    ASSERT_EQ(owner.count(7), 1);
    const MediaFacts facts = MediaExaminer::inspect(recorder.recordFilePath());
    EXPECT_EQ(facts.first("audio"), nullptr);
    ASSERT_NE(facts.first("video"), nullptr);
    EXPECT_NEAR(facts.duration, 1.0, 0.2);
}

TEST_F(RecordAndMergeTest, AVetoOfEvent1StopsTheScreenAndDropsItsEvent2)
{
    if (!PulseTestSource::serverAvailable())
        GTEST_SKIP() << "no test PulseAudio daemon (run through scripts/test)";
    PulseTestSource source;
    ASSERT_TRUE(source.isLoaded());
    owner.answer = [](int code) { return code == 1; };
    RecordAndMerge recorder(setup);
    recorder.setDelegate(&owner);
    recorder.startRecording();
    std::this_thread::sleep_for(600ms);
    // Unloading the source kills the recording stream, which leads to event 1.
    ASSERT_TRUE(source.unload());
    ASSERT_TRUE(waitUntil([&] { return owner.count(1) == 1; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return !recorder.isRecording(); }, 2s)) << "the screen recorder is stopped too";
    testing_support::spinEventLoop(800ms);
    // After the veto of event 1, event 2 never comes, and neither does any other event.
    EXPECT_EQ(owner.codes(), QList<int>{1});
    EXPECT_EQ(owner.events().first().sender, &recorder);
    EXPECT_TRUE(saved().isEmpty());
}

TEST_F(RecordAndMergeTest, DestroyingTheRecorderMidwaySendsNothingMore)
{
    for (const auto length : {300ms, 1200ms}) {
        auto recorder = std::make_unique<RecordAndMerge>(setup);
        record(*recorder, length);
        // Destroyed while the screen file is being finished or the merge runs.
        std::this_thread::sleep_for(length == 300ms ? 0ms : 150ms);
        recorder.reset();
        // Events counted right after the destruction; none may arrive while the event loop spins.
        const int before = owner.events().size();
        testing_support::spinEventLoop(300ms);
        EXPECT_EQ(owner.events().size(), before);
    }
}

} // namespace
