/*
 * Tests MediaProbe::probe on MP4 files written by Mp4Fixture and on bad input. For good files it
 * returns a MediaInfo with duration, stored size, rotation and display size, and it sees audio
 * tracks and very long durations. Non-media, missing and empty paths give an empty optional. Names
 * that start like an FFmpeg protocol are still opened as files.
 */
#include "MediaProbe.h"
#include "Mp4Fixture.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

QString writeFixture(const QString& name, const Mp4Fixture::Recipe& recipe)
{
    const QString path = QDir(testing_support::freshFolder(QStringLiteral("probe"))).filePath(name);
    QString error;
    EXPECT_TRUE(Mp4Fixture::write(path, recipe, &error)) << error.toStdString();
    return path;
}

struct RotationCase {
    int rotation;
    QSize displaySize;
};

class MediaProbeRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(MediaProbeRotation, ReadsDurationSizeAndTurn)
{
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(64, 48);
    recipe.displayRotation = GetParam().rotation;
    const std::optional<MediaInfo> info = MediaProbe::probe(writeFixture(QStringLiteral("旋转.mp4"), recipe));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_FALSE(info->hasAudio);
    // The default recipe lasts 2 s, checked to within a millisecond.
    EXPECT_NEAR(info->durationSeconds(), 2.0, 0.001);
    // size is the stored frame size and stays 64x48 for every turn; only displaySize swaps to
    // 48x64 for 90 and 270.
    EXPECT_EQ(info->size, QSize(64, 48));
    EXPECT_EQ(info->rotation, GetParam().rotation);
    EXPECT_FALSE(info->mirrored);
    EXPECT_EQ(info->displaySize(), GetParam().displaySize);
}

INSTANTIATE_TEST_SUITE_P(Turns, MediaProbeRotation,
                         ::testing::Values(RotationCase{0, QSize(64, 48)}, RotationCase{90, QSize(48, 64)},
                                           RotationCase{180, QSize(64, 48)}, RotationCase{270, QSize(48, 64)}),
                         [](const auto& info) { return "r" + std::to_string(info.param.rotation); });

TEST(MediaProbe, SeesTheAudioTrack)
{
    Mp4Fixture::Recipe recipe;
    recipe.audio = true;
    const std::optional<MediaInfo> info = MediaProbe::probe(writeFixture(QStringLiteral("有声.mp4"), recipe));
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->hasVideo);
    EXPECT_TRUE(info->hasAudio);
    // AAC frames round the audio up to whole frames of 1024 samples.
    EXPECT_GE(info->durationSeconds(), 2.0);
    // The 2.1 s upper bound leaves room for that rounding while still catching a wrong duration.
    EXPECT_LT(info->durationSeconds(), 2.1);
}

TEST(MediaProbe, LongVideosWithSparseFrames)
{
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(16, 16);
    // One frame every 600 s over 36000 s gives 36000 / 600 = 60 frames. The duration must come
    // from widely spaced timestamps, checked to 10 ms.
    recipe.fpsNum = 1;
    recipe.fpsDen = 600;
    recipe.durationSeconds = 36000;
    const std::optional<MediaInfo> info = MediaProbe::probe(writeFixture(QStringLiteral("long.mp4"), recipe));
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->durationSeconds(), 36000.0, 0.01);
}

TEST(MediaProbe, RefusesWhatIsNotMedia)
{
    const QString folder = testing_support::freshFolder(QStringLiteral("probe-bad"));
    QFile text(QDir(folder).filePath(QStringLiteral("不是视频.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a video\n");
    text.close();

    // Text content, a missing file and an empty path must all give an empty optional.
    EXPECT_FALSE(MediaProbe::probe(text.fileName()));
    EXPECT_FALSE(MediaProbe::probe(QDir(folder).filePath(QStringLiteral("missing.mp4"))));
    EXPECT_FALSE(MediaProbe::probe(QString()));
}

TEST(MediaProbe, OpensPathsThatLookLikeProtocols)
{
    // A file whose name starts like an FFmpeg protocol is still read as a plain file.
    const QString folder = testing_support::freshFolder(QStringLiteral("probe-protocol"));
    const QString path = QDir(folder).filePath(QStringLiteral("subfile:x.mp4"));
    ASSERT_TRUE(Mp4Fixture::write(path, Mp4Fixture::Recipe{}));
    // Changing the working directory lets the probe receive the bare relative name, so the
    // protocol-like prefix is at the very start of the path.
    QDir::setCurrent(folder);
    EXPECT_TRUE(MediaProbe::probe(QStringLiteral("subfile:x.mp4")));
}

} // namespace
