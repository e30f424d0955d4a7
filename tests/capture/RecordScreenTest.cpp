/*
 * Checks the screen recorder's size and preset rules as plain functions, then records from a
 * synthetic display the fixture keeps and resizes, and last from a real X display painted in two
 * colours. Recordings are driven through a RecordingSetup whose frame-source factory, and the
 * process-wide accelerometer factory, hand out test doubles. The RecordingOwner delegate collects
 * events, and event 2 marks the end of a recording. Results are read from the recorder's
 * statistics (ticks, written and dropped frames) and from MediaExaminer's view of the written
 * file.
 */
#include "CLLAccelerometerOrientation.h"
#include "DisplayPainter.h"
#include "FakeAccelerometer.h"
#include "MediaExaminer.h"
#include "RecordScreen.h"
#include "RecordingOwner.h"
#include "ScratchMount.h"
#include "SyntheticFrameSource.h"
#include "TestHelpers.h"
#include "X11ShmFrameSource.h"

#include <QDir>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Hands the recorder a display that the test keeps and can resize.
struct ForwardingSource : FrameSource {
    // The recorder owns what the factory returns, so this wrapper takes that ownership while the
    // fixture keeps the shared display and can resize it mid-recording. Each call is passed on
    // unchanged.
    explicit ForwardingSource(std::shared_ptr<SyntheticFrameSource> display) : inner(std::move(display)) {}
    bool open() override { return inner->open(); }
    QSize size() const override { return inner->size(); }
    bool grab(BgraFrame& f) override { return inner->grab(f); }
    QString name() const override { return "forwarding"; }
    std::shared_ptr<SyntheticFrameSource> inner;
};

// One row holds the preset number, the display size given to outputSizeFor and the output size it
// must return.
struct SizeCase {
    int preset;
    QSize framebuffer;
    QSize expected;
};

class OutputSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OutputSizeTest, PresetHeightProportionalWidthAndTheFixedWidths)
{
    const SizeCase c = GetParam();
    EXPECT_EQ(RecordScreen::outputSizeFor(c.preset, c.framebuffer), c.expected);
}

// Widths follow the preset's height proportionally, rounded down to an even number. Preset 0 on
// 640×1136 gives 480 × 640 / 1136 = 270.4, so 270, and on 750×1334 gives 269.9, so 268. Presets 1
// and 3 may instead give a fixed width that keeps the shape, as 860/640 = 1.344 against 1024/768 =
// 1.333.
INSTANTIATE_TEST_SUITE_P(Cases, OutputSizeTest,
                         ::testing::Values(SizeCase{2, {640, 1136}, {540, 960}},  // 540.8 rounded down
                                           SizeCase{3, {750, 1334}, {728, 1280}}, // fixed width, same shape
                                           SizeCase{1, {1024, 768}, {860, 640}},  // fixed width, same shape
                                           SizeCase{0, {750, 1334}, {268, 480}},  // 728 would squash it
                                           SizeCase{0, {1024, 768}, {640, 480}},  // 860 would widen it
                                           SizeCase{0, {768, 1024}, {360, 480}},
                                           SizeCase{0, {640, 1136}, {270, 480}},
                                           SizeCase{9, {1920, 1080}, {852, 480}}), // unknown preset: 480
                         [](const auto& info) {
                             const SizeCase& c = info.param;
                             return "Preset" + std::to_string(c.preset) + "_" + std::to_string(c.framebuffer.width()) + "x"
                                 + std::to_string(c.framebuffer.height());
                         });

// Whatever the display and preset, the saved picture has the display's shape: the width and
// height of the output stand in the display's ratio within 2% (rounding to even sizes included).
TEST(RecordScreen, OutputKeepsTheDisplaysShapeAtEveryPreset)
{
    const QList<QSize> displays{{1024, 768}, {768, 1024}, {750, 1334}, {1334, 750},
                                {1920, 1080}, {1366, 768}, {640, 1136}};
    for (int preset = 0; preset <= 3; ++preset) {
        for (const QSize display : displays) {
            const QSize out = RecordScreen::outputSizeFor(preset, display);
            const double outputAspect = double(out.width()) / out.height();
            const double displayAspect = double(display.width()) / display.height();
            EXPECT_EQ(out.height(), RecordScreen::presetFor(preset).height);
            EXPECT_EQ(out.width() % 2, 0);
            // Comparing the ratio of aspects keeps the bound relative: 728×1280 against 750×1334
            // gives 0.5688 / 0.5622 = 1.012, inside 2%.
            EXPECT_NEAR(outputAspect / displayAspect, 1.0, 0.02)
                << "preset " << preset << ", display " << display.width() << "x" << display.height() << " gives "
                << out.width() << "x" << out.height();
        }
    }
}

TEST(RecordScreen, PresetTable)
{
    // Each row reads preset, frames per second, bitrate in kbps and output height.
    const QList<QList<int>> table{{0, 12, 500, 480}, {1, 12, 600, 640}, {2, 15, 800, 960}, {3, 15, 1000, 1280}};
    for (const auto& row : table) {
        const RecordScreen::Preset p = RecordScreen::presetFor(row[0]);
        EXPECT_EQ(p.fps, row[1]);
        EXPECT_EQ(p.kbps, row[2]);
        EXPECT_EQ(p.height, row[3]);
    }
}

class RecordScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets fresh folders, preset 0 and two encoder threads. The factory makes a new
        // wrapper around the same fixture display on every call.
        setup.videoTempDirectory = testing_support::freshFolder("VideoTemp");
        setup.videoSaveDirectory = testing_support::freshFolder("saved");
        setup.preset = 0;
        setup.encoderThreads = 2;
        setup.frameSourceFactory = [this] { return std::make_unique<ForwardingSource>(display); };
        // The accelerometer factory is process-wide, so TearDown clears it. Otherwise a later test
        // could build a sensor from this fixture's destroyed accelerometer.
        AccelerometerSource::setDefaultFactory([this] { return std::make_unique<FakeAccelerometer>(accelerometer); });
    }
    void TearDown() override { AccelerometerSource::setDefaultFactory(nullptr); }

    // Waits for event 2 with the event loop running (the sensor's stop goes through it).
    void stopAndWait(RecordScreen& screen)
    {
        screen.stopRecording();
        // Exactly one event 2 must arrive within 10 s.
        ASSERT_TRUE(waitUntil([&] { return owner.count(2) == 1; }, 10s));
    }

    std::shared_ptr<SyntheticFrameSource> display = std::make_shared<SyntheticFrameSource>(QSize(320, 568));
    FakeAccelerometer accelerometer;
    RecordingSetup setup;
    RecordingOwner owner;
};

TEST_F(RecordScreenTest, RecordsPacedFramesAndSendsEvent2OnceTheFileIsComplete)
{
    // Leftovers of an earlier recording are cleared at the start.
    QFile leftover(QDir(setup.videoTempDirectory).filePath("audio_0.m4a"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    RecordScreen screen(setup);
    bool completeAtEvent2 = false;
    // Inspecting the file while event 2 is handled shows that the movie is already complete when
    // the event is sent.
    owner.answer = [&](int code) {
        if (code == 2) {
            const MediaFacts facts = MediaExaminer::inspect(screen.recordFilePath());
            completeAtEvent2 = facts.opened && facts.first("video") && facts.first("video")->packets > 0;
        }
        return false;
    };
    screen.setDelegate(&owner);
    screen.startRecording();
    EXPECT_FALSE(QFile::exists(leftover.fileName()));
    EXPECT_EQ(screen.recordFilePath(), QDir(setup.videoTempDirectory).filePath("video_0.mp4"));
    EXPECT_TRUE(screen.isRecording());
    EXPECT_EQ(screen.fps(), 12);
    EXPECT_EQ(screen.kbps(), 500);
    EXPECT_EQ(screen.outputSize(), QSize(270, 480));
    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(screen.recordDuration(), 1);
    stopAndWait(screen);
    EXPECT_TRUE(screen.isRecordCompleted());
    EXPECT_TRUE(completeAtEvent2);
    EXPECT_FALSE(owner.events().first().onMainThread) << "event 2 comes on video_queue";

    const RecordScreen::Statistics stats = screen.statistics();
    // At 12 frames a second, 1.2 s gives about 14.4 ticks. The range up to 17 leaves room for the
    // stop, and at most two ticks may be dropped.
    EXPECT_GE(stats.ticks, 14);
    EXPECT_LE(stats.ticks, 17);
    EXPECT_GE(stats.frames, stats.ticks - 2);
    // Every tick is either written as a frame or counted as dropped, never both and never neither.
    EXPECT_EQ(stats.frames + stats.dropped, stats.ticks);
    const MediaFacts facts = MediaExaminer::inspect(screen.recordFilePath());
    ASSERT_NE(facts.first("video"), nullptr);
    // There is one packet per written frame, and the track time scale equals the fps of 12, so
    // each frame lasts one unit of the scale.
    EXPECT_EQ(facts.first("video")->packets, stats.frames);
    EXPECT_EQ(facts.first("video")->timeScale, 12);
    EXPECT_TRUE(facts.first("video")->dtsStrictlyIncreasing);
}

TEST_F(RecordScreenTest, FramesOfAnotherSizeAreDroppedAndCounted)
{
    RecordScreen screen(setup);
    screen.setDelegate(&owner);
    screen.startRecording();
    std::this_thread::sleep_for(400ms);
    display->resize(QSize(640, 1136)); // larger than every buffer: must never be copied past it
    std::this_thread::sleep_for(400ms);
    display->resize(QSize(320, 568));
    std::this_thread::sleep_for(400ms);
    stopAndWait(screen);
    const RecordScreen::Statistics stats = screen.statistics();
    // The 400 ms at the larger size span about 4.8 ticks at 12 fps, and at least 3 of them must be
    // dropped rather than encoded.
    EXPECT_GE(stats.dropped, 3);
    EXPECT_EQ(stats.frames + stats.dropped, stats.ticks);
    const MediaFacts facts = MediaExaminer::inspect(screen.recordFilePath());
    ASSERT_NE(facts.first("video"), nullptr);
    // The output keeps the width of 270 from the starting size, and the decoder must find exactly
    // the frames counted as written.
    EXPECT_EQ(facts.first("video")->width, 270);
    EXPECT_EQ(MediaExaminer::decodedFrameCount(screen.recordFilePath()), stats.frames);
}

TEST_F(RecordScreenTest, OrientationLogKeepsTurnsToTheFourUprightPositions)
{
    RecordScreen screen(setup);
    screen.setDelegate(&owner);
    screen.startRecording();
    // A 20 ms pause after each reading keeps the reports apart in time and order.
    auto report = [&](double x, double y, double z) {
        accelerometer.report(x, y, z);
        std::this_thread::sleep_for(20ms);
    };
    report(0, -1, 0);  // portrait: same as the first entry's code, but the sensor's first report
    report(1, 0, 0);   // landscape +x: 5
    report(0, 0, -1);  // face up: nothing
    report(1, 0, 0);   // back to the same landscape: counts as a change
    report(0, 1, 0);   // upside down: 48
    report(-1, 0, 0);  // landscape -x: 3
    report(-1, 0, 0);  // same class: the sensor does not post
    stopAndWait(screen);

    QList<int> codes;
    qulonglong previous = 0;
    // Each entry is a map of an orientation code and a time. Times must never go backwards,
    // counting from 0.
    for (const QVariant& entry : screen.orientationTimeArray()) {
        const QVariantMap map = entry.toMap();
        codes << map.value("com.tolvo.vantelor.recording.orientation").toInt();
        const qulonglong time = map.value("com.tolvo.vantelor.recording.time").toULongLong();
        EXPECT_GE(time, previous);
        previous = time;
    }
    // Seven reports give six codes, and the leading 80 is the entry the recording begins with.
    EXPECT_EQ(codes, (QList<int>{80, 80, 5, 5, 48, 3}));
    EXPECT_FALSE(accelerometer.isActive()) << "the sensor stops with the recording";
}

// A recording that cannot record (no display, a folder it cannot write in) does not start: the
// owner knows why at once instead of at the stop of a recording of nothing.
TEST_F(RecordScreenTest, ARecordingThatCannotRecordDoesNotStartAndSaysWhy)
{
    ScratchMount readOnly(testing_support::freshFolder("read-only"), 1024 * 1024);
    const struct {
        const char* name;
        bool display;
        RecordScreen::StartFailure failure;
    } cases[] = {{"no display", false, RecordScreen::StartFailure::NoDisplay},
                 {"read-only folder", true, RecordScreen::StartFailure::CannotWrite}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a copy of the fixture setup and changes only what makes it fail.
        RecordingSetup failing = setup;
        if (!c.display)
            failing.frameSourceFactory = [] { return std::make_unique<X11ShmFrameSource>(":4998"); };
        if (c.failure == RecordScreen::StartFailure::CannotWrite) {
            // Without the mount, the rest of the test is skipped. The no-display case comes first
            // in the list, so it has already been checked by then.
            if (!readOnly.isMounted())
                GTEST_SKIP() << readOnly.whyNot().toStdString();
            failing.videoTempDirectory = readOnly.path();
            ASSERT_TRUE(readOnly.setReadOnly(true));
        }
        RecordScreen screen(failing);
        screen.setDelegate(&owner);
        screen.startRecording();
        EXPECT_FALSE(screen.isRecording());
        EXPECT_EQ(screen.startFailure(), c.failure);
        // A failed start leaves no trace: no duration, no event even after the loop runs, and not
        // one tick.
        EXPECT_EQ(screen.recordDuration(), 0);
        testing_support::spinEventLoop(300ms);
        EXPECT_TRUE(owner.events().isEmpty());
        EXPECT_EQ(screen.statistics().ticks, 0);
    }
}

TEST_F(RecordScreenTest, DestroyingARecordingRecorderJoinsItsWorkersAndSendsNothing)
{
    auto screen = std::make_unique<RecordScreen>(setup);
    screen->setDelegate(&owner);
    screen->startRecording();
    std::this_thread::sleep_for(300ms);
    // The recorder is destroyed while still recording, without a stop. The destruction must return
    // and send no event that the spun loop could deliver.
    screen.reset();
    testing_support::spinEventLoop(200ms);
    EXPECT_TRUE(owner.events().isEmpty());
}

TEST(RecordScreenOnX11, RecordsThePaintedDisplayWithItsColours)
{
    const QString display = qEnvironmentVariable("VANTELOR_TEST_DISPLAY");
    // The X display name comes from the environment, so this test only runs where a test display
    // has been set up.
    if (display.isEmpty())
        GTEST_SKIP() << "no test X display (run through scripts/test)";
    DisplayPainter painter(display);
    ASSERT_TRUE(painter.isConnected());
    const QSize size = painter.size();
    painter.fill(QRect(0, 0, size.width(), size.height() / 2), 0xff0000);
    painter.fill(QRect(0, size.height() / 2, size.width(), size.height() - size.height() / 2), 0x00c000);

    RecordingSetup setup;
    setup.videoTempDirectory = testing_support::freshFolder("x11-temp");
    setup.preset = 0;
    setup.encoderThreads = 2;
    setup.frameSourceFactory = [display] { return std::make_unique<X11ShmFrameSource>(display); };
    RecordingOwner owner;
    RecordScreen screen(setup);
    screen.setDelegate(&owner);
    screen.startRecording();
    std::this_thread::sleep_for(3s);
    screen.stopRecording();
    ASSERT_TRUE(waitUntil([&] { return owner.count(2) == 1; }, 10s));

    const QString path = screen.recordFilePath();
    const MediaFacts facts = MediaExaminer::inspect(path);
    const StreamFacts* video = facts.first("video");
    ASSERT_NE(video, nullptr);
    // The video must be H.264 Main with movie and track time scales of 12, at the size the
    // preset-0 rule gives for the painted display.
    EXPECT_EQ(video->profile, FF_PROFILE_H264_MAIN);
    EXPECT_EQ(video->level, 32);
    EXPECT_EQ(video->timeScale, 12);
    EXPECT_EQ(facts.movieTimeScale, 12);
    EXPECT_EQ(QSize(video->width, video->height), RecordScreen::outputSizeFor(0, size));
    // Every frame slot is written or counted as dropped; how many are dropped depends on the
    // machine's load, which the capture benchmark measures.
    EXPECT_NEAR(video->packets + screen.statistics().dropped, 36, 2);
    // About 36 slots follow from 12 fps over 3 s, and the duration is held to the same 3 s within
    // 0.2 s.
    EXPECT_NEAR(facts.duration, 3.0, 0.2);
    // Frame 5 is sampled at the centre of each painted half, away from the boundary. A margin of
    // 12 per channel allows for the lossy encoding.
    const auto top = MediaExaminer::colourAt(path, 5, video->width / 2, video->height / 4);
    const auto bottom = MediaExaminer::colourAt(path, 5, video->width / 2, video->height * 3 / 4);
    ASSERT_TRUE(top && bottom);
    EXPECT_NEAR(top->r, 255, 12);
    EXPECT_NEAR(top->g, 0, 12);
    EXPECT_NEAR(top->b, 0, 12);
    EXPECT_NEAR(bottom->r, 0, 12);
    EXPECT_NEAR(bottom->g, 192, 12);
    EXPECT_NEAR(bottom->b, 0, 12);
}

} // namespace
