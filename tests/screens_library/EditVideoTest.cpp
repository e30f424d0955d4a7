/*
 * Tests the video trim screen. It covers opening a saved video with or without a stored range, the
 * eight-second to ten-minute length rule, whole-second previews, playing a range, handing the
 * range to the publishing form, moving the slider thumbs and going back. open() builds the screen
 * from the storyboard, sets its inputs before pushing it, and then lets the clock and queues
 * settle. storeRange writes the VideoInfo row, keyed by file name, that the screen reads when it
 * appears and writes when the user goes back.
 */
#include "LibraryFixture.h"

#include "Button.h"
#include "EditVideoViewController.h"
#include "ErrorBanner.h"
#include "ImageView.h"
#include "MainStoryboard.h"
#include "PlayerLayerView.h"
#include "RangeSlider.h"
#include "TestHelpers.h"
#include "VideoInfo.h"
#include "VideoPlayer.h"

#include <QDir>
#include <QLabel>
#include <QSet>

namespace {

class EditVideoTest : public LibraryFixture {
protected:
    void open(const QString& path, bool fromRecordScreen = false)
    {
        // The path and the record-screen flag are set before the push, so both are in place when
        // the view loads and appears.
        screen = MainStoryboard::storyboard().instantiate<EditVideoViewController>(
            QStringLiteral("EditVideoViewController"));
        ASSERT_TRUE(screen);
        screen->setVideoFilePath(path);
        screen->setIsPushFromRecordController(fromRecordScreen);
        push(screen);
        // A tenth of a second on the manual clock lets short delays scheduled during appearance
        // fire; settle then drains worker and main-queue work.
        clock->advanceSeconds(0.1);
        settle();
    }

    // An empty optional leaves that time unset in the row. An end of 0.0 is read by the screen as
    // the end of the file.
    void storeRange(const QString& name, std::optional<double> start, std::optional<double> end)
    {
        VideoInfo info;
        info.setVideoName(name);
        info.setStartTime(start);
        info.setEndTime(end);
        ASSERT_TRUE(info.save());
    }

    std::shared_ptr<EditVideoViewController> screen;
};

TEST_F(EditVideoTest, AVideoWithoutARecordOpensWhollySelectedAndBackStoresTheRange)
{
    const QString video = writeVideo(QStringLiteral("20140101_120000.mp4"), 12.0);
    open(video);
    EXPECT_DOUBLE_EQ(screen->startTime(), 0.0);
    EXPECT_NEAR(screen->stopTime(), 12.0, 0.01);
    EXPECT_NEAR(screen->rangeSlider()->upperValue(), 12.0, 0.01);
    EXPECT_EQ(screen->lowerLabel()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(screen->upperLabel()->text(), QStringLiteral("00:12"));
    // The description shows the selected length; a whole 12 s file reads "00:12".
    EXPECT_EQ(screen->editDescriptionLabel()->text(), QStringLiteral("最少8秒，最多10分钟，已选00:12"));
    // The row is written only on back, not on open.
    EXPECT_FALSE(VideoInfo::findByVideoName(QStringLiteral("20140101_120000.mp4")));

    screen->back();
    const auto row = VideoInfo::findByVideoName(QStringLiteral("20140101_120000.mp4"));
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->startTime().value_or(-1), 0.0);
    EXPECT_NEAR(row->endTime().value_or(-1), 12.0, 0.01);
}

TEST_F(EditVideoTest, AStoredRangeIsRestoredAndAnEndOfZeroMeansTheEnd)
{
    const QString video = writeVideo(QStringLiteral("a.mp4"), 12.0);
    // A start of 3 s and an end of 0 (the file end, 12 s) give an output asset starting at 3 s and
    // lasting 12 − 3 = 9 s.
    storeRange(QStringLiteral("a.mp4"), 3.0, 0.0);
    open(video);
    EXPECT_DOUBLE_EQ(screen->startTime(), 3.0);
    EXPECT_NEAR(screen->stopTime(), 12.0, 0.01);
    EXPECT_DOUBLE_EQ(screen->rangeSlider()->lowerValue(), 3.0);
    ASSERT_TRUE(screen->outputAsset());
    EXPECT_DOUBLE_EQ(screen->outputAsset()->sourceStart, 3.0);
    EXPECT_DOUBLE_EQ(screen->outputAsset()->duration, 9.0);
}

TEST_F(EditVideoTest, TheLengthRuleTakesEightSecondsToTenMinutes)
{
    const QString video = writeVideo(QStringLiteral("a.mp4"), 12.0);
    struct Case {
        double start;
        double end;
        QString refusal;
    };
    // An empty refusal means the range is accepted. 1 s to 9 s is exactly 8 s and passes, and 600
    // s passes even though the file is 12 s. 600.5 s is refused as over ten minutes. 2.4 s to 9.6
    // s is 7.2 s and is refused, because the rule uses the unrounded length.
    const Case cases[] = {
        {0.0, 7.9, QStringLiteral("视频时长不足8秒")},
        {1.0, 9.0, QString()},
        {0.0, 600.0, QString()},
        {0.0, 600.5, QStringLiteral("视频时长超过10分钟")},
        {2.4, 9.6, QStringLiteral("视频时长不足8秒")},
    };
    storeRange(QStringLiteral("a.mp4"), 0.0, 0.0);
    open(video);
    for (const Case& c : cases) {
        auto row = VideoInfo::findByVideoName(QStringLiteral("a.mp4"));
        row->setStartTime(c.start);
        row->setEndTime(c.end);
        ASSERT_TRUE(row->save());
        // Hiding and re-showing the screen makes it read the rewritten row again before the check.
        screen->beginAppearanceTransition(false, false);
        screen->endAppearanceTransition();
        screen->beginAppearanceTransition(true, false);
        screen->endAppearanceTransition();
        // Counting the banners first lets value(bannersBefore) pick the banner this check raised,
        // not one left from an earlier case.
        const int bannersBefore = ui_testing::bannerTexts().size();
        EXPECT_EQ(screen->checkIfCutVideoOnRightTimeLong(), c.refusal.isEmpty()) << c.end;
        EXPECT_EQ(screen->nextStepBtn()->isEnabled(), c.refusal.isEmpty()) << c.end;
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(ui_testing::bannerTexts().value(bannersBefore), c.refusal) << c.end;
        }
        clock->advanceSeconds(3.0);
    }
}

TEST_F(EditVideoTest, ThePreviewOfARangeRunsInWholeSeconds)
{
    const QString video = writeVideo(QStringLiteral("a.mp4"), 12.0);
    // The preview widens the stored 2.4 s to 9.6 s to whole seconds, 2 s to 10 s: it starts at 2
    // and lasts 8, and the player's current item starts there too.
    storeRange(QStringLiteral("a.mp4"), 2.4, 9.6);
    open(video);
    const auto asset = screen->newAssetAfterCutVideoFromAsset(screen->inputAsset());
    ASSERT_TRUE(asset);
    EXPECT_DOUBLE_EQ(asset->sourceStart, 2.0);
    EXPECT_DOUBLE_EQ(asset->duration, 8.0);
    ASSERT_TRUE(screen->player()->currentItem());
    EXPECT_DOUBLE_EQ(screen->player()->currentItem()->sourceStart, 2.0);
}

// The saved-video folder is "我的视频": its videos play in the preview, range and all.
TEST_F(EditVideoTest, ThePreviewOfASavedVideoPlaysItsRangeToTheEnd)
{
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = 4.0;
    recipe.colour = Qt::red;
    // Four seconds of colour: red, then green from 1 s, blue from 2 s and yellow from 3 s, so the
    // 1 s to 3 s range should show only green and blue.
    recipe.changes = {{1.0, Qt::green}, {2.0, Qt::blue}, {3.0, Qt::yellow}};
    const QString video = QDir(files->videoSaveDirectory()).filePath(QStringLiteral("20140101_120000.mp4"));
    ASSERT_TRUE(video.contains(QStringLiteral("我的视频")));
    ASSERT_TRUE(Mp4Fixture::write(video, recipe));
    storeRange(QStringLiteral("20140101_120000.mp4"), 1.0, 3.0);
    open(video);
    VideoPlayer* player = screen->player();
    // The wait ends at the first status other than Unknown; anything but ReadyToPlay then fails
    // and prints the player's error.
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->status() != VideoPlayer::ItemStatus::Unknown; }));
    ASSERT_EQ(player->status(), VideoPlayer::ItemStatus::ReadyToPlay) << player->errorString().toStdString();

    QSet<QRgb> colours;
    QObject::connect(player, &VideoPlayer::frameChanged, [&] {
        // Only frames during playback are counted. The mask keeps alpha and the top two bits of
        // each colour channel, so small encoding differences collapse to one value per colour.
        if (player->rate() == 1.0)
            colours << (player->currentFrame().pixel(10, 10) & 0xffc0c0c0);
    });
    screen->playVideoAction(screen->playButton());
    EXPECT_TRUE(screen->playerLayer()->isVisible());
    EXPECT_FALSE(screen->thumbImageView()->isVisible());
    // A rate of 0 marks the end of playback; eight seconds leaves room for the 2 s range.
    ASSERT_TRUE(testing_support::waitUntil([&] { return player->rate() == 0.0; }, std::chrono::seconds(8)));
    // The player's time is within the 2 s composition. The label adds the range start, 1 + 2 = 3,
    // giving "00:03".
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.0);
    settle();
    EXPECT_EQ(screen->currentTimeLabel()->text(), QStringLiteral("00:03")) << "the end of the range 1 s to 3 s";
    EXPECT_EQ(colours, (QSet<QRgb>{QColor(Qt::green).rgb() & 0xffc0c0c0, QColor(Qt::blue).rgb() & 0xffc0c0c0}));
    EXPECT_TRUE(screen->playerLayer()->isReadyForDisplay());
    EXPECT_TRUE(screen->playIconImageView()->isVisible());
}

TEST_F(EditVideoTest, NextHandsTheRangeToThePublishingFormAndStoresIt)
{
    // The video is written with sound, so the handed-over asset must report audio.
    const QString video = writeVideo(QStringLiteral("a.mp4"), 12.0, true);
    storeRange(QStringLiteral("a.mp4"), 1.0, 11.0);
    open(video);
    // The FakeVideoForm registered by the fixture receives the path, 1 s and 11 s, and an asset
    // starting at 1 s lasting 11 − 1 = 10 s.
    screen->nextStepAction(nullptr);
    settle();
    auto* form = dynamic_cast<FakeVideoForm*>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->videoPath, video);
    EXPECT_DOUBLE_EQ(form->startTime, 1.0);
    EXPECT_DOUBLE_EQ(form->stopTime, 11.0);
    ASSERT_TRUE(form->inputAsset);
    EXPECT_EQ(form->inputAsset->sourcePath, video);
    EXPECT_DOUBLE_EQ(form->inputAsset->sourceStart, 1.0);
    EXPECT_DOUBLE_EQ(form->inputAsset->duration, 10.0);
    EXPECT_TRUE(form->inputAsset->hasAudio);
}

TEST_F(EditVideoTest, MovingTheUpperThumbShowsTheEndFrameThenFadesToTheStart)
{
    const QString video = writeVideo(QStringLiteral("a.mp4"), 12.0);
    open(video);
    // Moving the upper thumb to 10 s shows that frame's time, then after two clock seconds the
    // preview returns to the range start, 00:00.
    screen->rangeSlider()->setUpperValue(10.0);
    screen->rangeSliderValueDidChanged(nullptr);
    settle();
    EXPECT_EQ(screen->currentTimeLabel()->text(), QStringLiteral("00:10"));
    EXPECT_DOUBLE_EQ(screen->stopTime(), 10.0);
    EXPECT_TRUE(screen->playIconImageView()->isVisible());
    clock->advanceSeconds(1.0);
    settle();
    clock->advanceSeconds(1.0);
    settle();
    EXPECT_EQ(screen->currentTimeLabel()->text(), QStringLiteral("00:00"));

    // Moving the lower thumb shows its own time, 00:03, and becomes the start time.
    screen->rangeSlider()->setLowerValue(3.0);
    screen->rangeSliderValueDidChanged(nullptr);
    settle();
    EXPECT_EQ(screen->currentTimeLabel()->text(), QStringLiteral("00:03"));
    EXPECT_DOUBLE_EQ(screen->startTime(), 3.0);
}

TEST_F(EditVideoTest, BackFromTheRecordScreensTrimReturnsToTheRecordScreen)
{
    const QString video = writeVideo(QStringLiteral("a.mp4"), 12.0);
    // With the works library pushed first, the stack is record screen, library, trim, which is
    // three screens.
    push(MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(QStringLiteral("WorksLibraryViewController")));
    open(video, true);
    ASSERT_EQ(navigation->viewControllers().size(), 3u);
    // A trim opened from the record screen goes back to the root record screen, skipping the
    // library; a second on the clock lets the pop finish.
    screen->back();
    clock->advanceSeconds(1.0);
    EXPECT_EQ(navigation->topViewController(), root.get());
}

} // namespace
