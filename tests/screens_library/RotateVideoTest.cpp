/*
 * Checks MediaComposition's quarter turns and whole-second ranges directly, then the rotate screen
 * on generated MP4 files. On the screen it checks that frames show turned after right and left
 * turns, that the render size swaps, that a composition appears only after a turn, and that
 * nothing happens without an input asset. open() writes the file, gives the screen the whole-file
 * asset before pushing it and waits for the first frame; frameAfterTurn runs a turn action and
 * returns the frame shown next.
 */
#include "LibraryFixture.h"

#include "MediaProbe.h"
#include "PlayerLayerView.h"
#include "RotateVideoViewController.h"
#include "TestHelpers.h"
#include "VideoPlayer.h"

#include <QDir>

namespace {

TEST(MediaCompositionTest, EveryTurnSwapsTheRenderSizeAndTheTransformFillsIt)
{
    MediaComposition c;
    c.naturalSize = QSize(64, 48);
    // One clockwise quarter turns 64x48 into 48x64 and carries the top-left corner (0,0) to
    // (48,0).
    c.turn(1);
    EXPECT_EQ(c.renderSize, QSize(48, 64));
    EXPECT_EQ(c.transform().mapRect(QRectF(0, 0, 64, 48)), QRectF(0, 0, 48, 64));
    EXPECT_EQ(c.transform().map(QPointF(0, 0)), QPointF(48, 0)); // top-left goes to the top-right
    // Two quarters make a half turn: the size is back to 64x48 and (0,0) lands on the far corner,
    // (64,48).
    c.turn(1);
    EXPECT_EQ(c.renderSize, QSize(64, 48));
    EXPECT_EQ(c.transform().map(QPointF(0, 0)), QPointF(64, 48));
    // From the half turn, three counter-clockwise quarters leave a net quarter counter-clockwise:
    // the size becomes 48x64 and (0,0) goes to (0,64).
    c.turn(-1);
    c.turn(-1);
    c.turn(-1);
    EXPECT_EQ(c.renderSize, QSize(48, 64));
    EXPECT_EQ(c.transform().map(QPointF(0, 0)), QPointF(0, 64)); // a quarter counter-clockwise
}

TEST(MediaCompositionTest, ARangeIsRoundedToWholeSecondsInsideTheFile)
{
    MediaInfo info;
    info.duration = std::chrono::microseconds(9'600'000);
    info.hasVideo = true;
    // In a 9.6 s file, 2.4 s to 8.6 s becomes 2 s to 9 s, a duration of 7.
    const MediaComposition inside = MediaComposition::range("v.mp4", info, 2.4, 8.6);
    EXPECT_DOUBLE_EQ(inside.sourceStart, 2.0);
    EXPECT_DOUBLE_EQ(inside.duration, 7.0);
    // An end at the file's own 9.6 s is not rounded up past the file, so the duration stays 9.6.
    const MediaComposition pastEnd = MediaComposition::range("v.mp4", info, 0.0, 9.6);
    EXPECT_DOUBLE_EQ(pastEnd.duration, 9.6);
    // An end of 0 selects the whole file.
    const MediaComposition whole = MediaComposition::range("v.mp4", info, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(whole.duration, 9.6);
}

class RotateVideoTest : public LibraryFixture {
protected:
    void open(const Mp4Fixture::Recipe& recipe)
    {
        const QString path = QDir(files->videoSaveDirectory()).filePath("r.mp4");
        ASSERT_TRUE(Mp4Fixture::write(path, recipe));
        screen = makeViewController<RotateVideoViewController>();
        screen->setInputAsset(MediaComposition::wholeFile(path, *MediaProbe::probe(path)));
        push(screen);
        // The first non-null frame shows the screen has loaded the asset; the wait uses
        // waitUntil's default timeout.
        ASSERT_TRUE(testing_support::waitUntil([&] { return !screen->player()->currentFrame().isNull(); }));
    }

    QImage frameAfterTurn(void (RotateVideoViewController::*action)(QObject*))
    {
        (screen.get()->*action)(nullptr);
        testing_support::waitUntil([&] { return !screen->player()->currentFrame().isNull(); });
        return screen->player()->currentFrame();
    }

    std::shared_ptr<RotateVideoViewController> screen;
};

TEST_F(RotateVideoTest, TurnsShowTheFirstFrameTurnedAndSwapTheRenderSize)
{
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(64, 48);
    recipe.colour = Qt::blue;
    recipe.markColour = Qt::red;
    open(recipe);
    EXPECT_EQ(screen->player()->currentFrame().size(), QSize(64, 48));
    EXPECT_TRUE(screen->playerLayer()->isReadyForDisplay());
    // Before any turn the screen has no composition of its own.
    EXPECT_FALSE(screen->mutableComposition());

    const QImage right = frameAfterTurn(&RotateVideoViewController::rightRotateButtonAction);
    ASSERT_EQ(right.size(), QSize(48, 64));
    // The red mark begins at the top-left. After a right turn it is near the top-right of the
    // 48x64 frame, at (44,4), and the top-left is no longer red.
    EXPECT_GT(QColor(right.pixel(44, 4)).red(), 150);  // the mark went to the top-right
    EXPECT_LT(QColor(right.pixel(4, 4)).red(), 100);
    EXPECT_EQ(screen->mutableComposition()->renderSize, QSize(48, 64));

    const QImage back = frameAfterTurn(&RotateVideoViewController::leftRotateButtonAction);
    ASSERT_EQ(back.size(), QSize(64, 48));
    EXPECT_GT(QColor(back.pixel(4, 4)).red(), 150);
    // Turning back returns the mark to the top-left, and turns leave the player paused.
    EXPECT_EQ(screen->player()->rate(), 0.0);
}

TEST_F(RotateVideoTest, AVideoWithoutSoundStillTurns)
{
    Mp4Fixture::Recipe recipe;
    recipe.audio = false;
    open(recipe);
    frameAfterTurn(&RotateVideoViewController::rightRotateButtonAction);
    ASSERT_TRUE(screen->mutableComposition());
    // Without a sound track the composition still turns and keeps its video track.
    EXPECT_FALSE(screen->mutableComposition()->hasAudio);
    EXPECT_TRUE(screen->mutableComposition()->hasVideo);
}

TEST_F(RotateVideoTest, WithoutAnAssetTheScreenShowsNothingAndTurnsDoNothing)
{
    screen = makeViewController<RotateVideoViewController>();
    push(screen);
    // With no asset, a turn creates no composition and the player has no item.
    screen->rightRotateButtonAction(nullptr);
    EXPECT_FALSE(screen->mutableComposition());
    EXPECT_FALSE(screen->player()->currentItem());
}

} // namespace
