/*
 * Tests FrameGrabber on small MP4 files built by Mp4Fixture. It checks the colour shown at given
 * times under two key-frame layouts, that display rotation stands the picture upright, that odd
 * widths convert, that an audio track does not get in the way, and that unreadable paths report an
 * error. Colours are compared by sampling around a point with ColourSampler and matching with a
 * tolerance.
 */
#include "ColourSampler.h"
#include "FrameGrabber.h"
#include "Mp4Fixture.h"
#include "TestHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QColor red(220, 30, 30);
const QColor green(30, 200, 60);
const QColor blue(40, 60, 220);
const QColor white(250, 250, 250);

// 2 s at 10 fps: red, green from 0.9 s, blue from 1.1 s; one key frame only, so every grab
// decodes from the start.
Mp4Fixture::Recipe timeline(int keyframeInterval)
{
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(64, 48);
    recipe.colour = red;
    recipe.changes = {{0.9, green}, {1.1, blue}};
    recipe.keyframeInterval = keyframeInterval;
    return recipe;
}

// A failed write is recorded as a non-fatal failure and the path is still returned, so the
// caller's own checks report the broken file.
QString writeFixture(const QString& folderName, const QString& name, const Mp4Fixture::Recipe& recipe)
{
    const QString path = QDir(testing_support::freshFolder(folderName)).filePath(name);
    QString error;
    EXPECT_TRUE(Mp4Fixture::write(path, recipe, &error)) << error.toStdString();
    return path;
}

QColor centreColour(const QImage& image)
{
    return ColourSampler::around(image, image.width() / 2, image.height() / 2);
}

struct TimeCase {
    std::chrono::microseconds time;
    QColor expected;
};

class FrameGrabberTimes : public ::testing::TestWithParam<int> {};

TEST_P(FrameGrabberTimes, GivesTheFrameOnScreenAtEachTime)
{
    // The non-ASCII file name checks that such paths reach the decoder intact.
    FrameGrabber grabber(writeFixture(QStringLiteral("grab"), QStringLiteral("颜色.mp4"), timeline(GetParam())));
    ASSERT_TRUE(grabber.isOpen()) << grabber.errorString().toStdString();
    // Each colour change is checked on both sides: 899 ms is red and 900 ms green, 1099 ms green
    // and 1100 ms blue. A time past the end (5 s) gives the last frame and a negative time gives
    // the first.
    const TimeCase cases[] = {
        {0us, red},   {500ms, red},    {899ms, red},  {900ms, green}, {1s, green},
        {1099ms, green}, {1100ms, blue}, {1950ms, blue}, {5s, blue}, {-1s, red},
    };
    for (const TimeCase& c : cases) {
        const QImage frame = grabber.frameAt(c.time);
        ASSERT_FALSE(frame.isNull()) << c.time.count();
        EXPECT_EQ(frame.size(), QSize(64, 48));
        EXPECT_TRUE(ColourSampler::near(centreColour(frame), c.expected))
            << "at " << c.time.count() << " us: " << centreColour(frame).name().toStdString();
    }
}

// One key frame per second (the default) and a single key frame at the start.
INSTANTIATE_TEST_SUITE_P(KeyFrames, FrameGrabberTimes, ::testing::Values(0, 1000),
                         [](const auto& info) { return info.param == 0 ? "everySecond" : "onlyFirst"; });

struct TurnCase {
    int rotation;
    QSize shownSize;
    QPoint markCorner; // where the stored top-left corner is shown, in quarters of the shown size
};

class FrameGrabberTurns : public ::testing::TestWithParam<TurnCase> {};

TEST_P(FrameGrabberTurns, StandsThePictureUpright)
{
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(64, 48);
    recipe.colour = red;
    recipe.markColour = white;
    recipe.displayRotation = GetParam().rotation;
    // The static frameAt opens the path and grabs a single frame at 1 s.
    const QImage frame = FrameGrabber::frameAt(writeFixture(QStringLiteral("turn"), QStringLiteral("竖屏.mp4"), recipe), 1s);
    // A 90 or 270 turn swaps width and height, so 64x48 is shown as 48x64.
    ASSERT_EQ(frame.size(), GetParam().shownSize);

    // The mark covers a quarter of each side; sample the middle of each corner's quarter block.
    const int qw = frame.width() / 4;
    const int qh = frame.height() / 4;
    for (int cx : {0, 3}) {
        for (int cy : {0, 3}) {
            // cx and cy of 0 or 3 pick the outer quarter blocks. For a 48x64 frame qw = 12 and qh
            // = 16, so the top-right sample is at (3·12+6, 0·16+8) = (42, 8).
            const QColor seen = ColourSampler::around(frame, cx * qw + qw / 2, cy * qh + qh / 2);
            const bool marked = QPoint(cx, cy) == GetParam().markCorner;
            EXPECT_TRUE(ColourSampler::near(seen, marked ? white : red))
                << "corner " << cx << "," << cy << " " << seen.name().toStdString();
        }
    }
}

// The stored top-left mark is expected at top-right for 90, bottom-right for 180 and bottom-left
// for 270.
INSTANTIATE_TEST_SUITE_P(Turns, FrameGrabberTurns,
                         ::testing::Values(TurnCase{0, QSize(64, 48), QPoint(0, 0)},
                                           TurnCase{90, QSize(48, 64), QPoint(3, 0)},
                                           TurnCase{180, QSize(64, 48), QPoint(3, 3)},
                                           TurnCase{270, QSize(48, 64), QPoint(0, 3)}),
                         [](const auto& info) { return "r" + std::to_string(info.param.rotation); });

TEST(FrameGrabber, ConvertsWidthsThatAreNoMultipleOfEight)
{
    // The colour conversion works in groups of pixels; a width of 90 leaves a partial group.
    Mp4Fixture::Recipe recipe = timeline(0);
    recipe.size = QSize(90, 50);
    // The grab is repeated with freshly written files to check the result is the same each time.
    for (int i = 0; i < 3; ++i) {
        const QImage frame = FrameGrabber::frameAt(writeFixture(QStringLiteral("grab-odd"), QStringLiteral("窄.mp4"), recipe), 1s);
        ASSERT_EQ(frame.size(), QSize(90, 50));
        // With a width of 90, columns 88 and 89 lie past 11 full groups of 8, so sampling at (88,
        // 48) tests the partial group; at 1 s the timeline shows green.
        EXPECT_TRUE(ColourSampler::near(ColourSampler::around(frame, 88, 48, 1), green));
    }
}

TEST(FrameGrabber, ReadsVideosWithAudio)
{
    Mp4Fixture::Recipe recipe = timeline(0);
    recipe.audio = true;
    FrameGrabber grabber(writeFixture(QStringLiteral("grab-audio"), QStringLiteral("有声.mp4"), recipe));
    ASSERT_TRUE(grabber.isOpen());
    // The audio track must show in info() while frames still decode.
    EXPECT_TRUE(grabber.info().hasAudio);
    EXPECT_TRUE(ColourSampler::near(centreColour(grabber.frameAt(1s)), green));
}

TEST(FrameGrabber, ReportsFilesItCannotRead)
{
    const QString folder = testing_support::freshFolder(QStringLiteral("grab-bad"));
    QFile text(QDir(folder).filePath(QStringLiteral("坏.mp4")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video");
    text.close();

    // Covers text content, a missing file and an empty path. Each must leave the grabber closed,
    // with a non-empty error and null frames.
    for (const QString& path : {text.fileName(), QDir(folder).filePath(QStringLiteral("missing.mp4")), QString()}) {
        FrameGrabber grabber(path);
        EXPECT_FALSE(grabber.isOpen());
        EXPECT_FALSE(grabber.errorString().isEmpty());
        EXPECT_TRUE(grabber.frameAt(0s).isNull());
    }
}

} // namespace
