/*
 * Tests the video works screen. It covers the local list of saved videos (names, stored titles,
 * durations, button tags), deleting after a confirming alert, the published list behind a login,
 * reloads on notifications, and opening the trim screen or a full-screen player from a row.
 * TearDown dismisses anything the screen presented and releases the screen before the fixture
 * frees the store and folders. localCell and localNames read the local table's cells row by row.
 */
#include "LibraryFixture.h"

#include "AlertView.h"
#include "Button.h"
#include "EditVideoViewController.h"
#include "ImageView.h"
#include "MainStoryboard.h"
#include "MoviePlayerViewController.h"
#include "NotificationCenter.h"
#include "TestHelpers.h"
#include "VideoPlayer.h"
#include "TableView.h"
#include "VideoCell.h"
#include "VideoInfo.h"
#include "VideoWorksViewController.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>

namespace {

class VideoListsTest : public LibraryFixture {
protected:
    void TearDown() override
    {
        // Presented screens are dismissed and settled first, so none outlives the works screen.
        if (screen && screen->presentedViewController())
            screen->dismissViewControllerAnimated(false);
        settle();
        screen.reset();
        LibraryFixture::TearDown();
    }

    void open()
    {
        screen = MainStoryboard::storyboard().instantiate<VideoWorksViewController>(
            QStringLiteral("VideoWorksViewController"));
        ASSERT_TRUE(screen);
        push(screen);
    }

    VideoCell* localCell(int row)
    {
        // The table may hand back no cell for a row; localNames records an empty string for such a
        // row.
        return qobject_cast<VideoCell*>(screen->undistributeTableView()->cellForRowAtIndexPath(IndexPath{0, row}));
    }

    QStringList localNames()
    {
        QStringList names;
        for (int row = 0; row < screen->undistributeVideos().size(); ++row)
            names << (localCell(row) ? localCell(row)->videoNameLabel()->text() : QString());
        return names;
    }

    std::shared_ptr<VideoWorksViewController> screen;
};

TEST_F(VideoListsTest, LocalRowsShowNameDurationAndAStoredTitle)
{
    // The file aged 60 s lists after the one aged 0. A stored edit title replaces the file name,
    // and a row without a title shows the name without its extension.
    writeVideoAt(files->videoSaveDirectory(), QStringLiteral("20130102_030405.mp4"), 2.0, 60);
    writeVideoAt(files->videoSaveDirectory(), QStringLiteral("20130103_000000.mp4"), 3.0, 0);
    VideoInfo titled;
    titled.setVideoName(QStringLiteral("20130103_000000.mp4"));
    titled.setEditTitle(QStringLiteral("第一关"));
    ASSERT_TRUE(titled.save());
    open();

    EXPECT_EQ(localNames(), (QStringList{QStringLiteral("第一关"), QStringLiteral("20130102_030405")}));
    EXPECT_EQ(localCell(0)->videoTimeLabel()->text(), QStringLiteral("00:03"));
    EXPECT_EQ(localCell(1)->videoTimeLabel()->text(), QStringLiteral("00:02"));
    EXPECT_FALSE(localCell(1)->thumbImageView()->image().isNull());
    // Button tags encode the row: publish is the row, delete is 10000 plus the row, play is 20000
    // plus the row, so row 1 gives 1, 10001 and 20001.
    EXPECT_EQ(localCell(1)->distributeButton()->tag(), 1);
    EXPECT_EQ(localCell(1)->deleteButton()->tag(), 10001);
    EXPECT_EQ(localCell(1)->playButton()->tag(), 20001);
}

TEST_F(VideoListsTest, AnEditedTitleShowsAfterTheNotification)
{
    writeVideo(QStringLiteral("20130102_030405.mp4"), 1.0);
    open();
    EXPECT_EQ(localNames(), QStringList{QStringLiteral("20130102_030405")});
    VideoInfo info;
    info.setVideoName(QStringLiteral("20130102_030405.mp4"));
    info.setEditTitle(QStringLiteral("新标题"));
    ASSERT_TRUE(info.save());
    // Posting this notification makes the screen re-read titles from the store.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("Video Info edited"));
    settle();
    EXPECT_EQ(localNames(), QStringList{QStringLiteral("新标题")});
}

TEST_F(VideoListsTest, DeletingRowZeroRemovesFileAndRecordAndRetagsTheRest)
{
    const QString first = writeVideoAt(files->videoSaveDirectory(), QStringLiteral("20130103_000000.mp4"), 1.0, 0);
    writeVideoAt(files->videoSaveDirectory(), QStringLiteral("20130102_000000.mp4"), 1.0, 60);
    writeVideoAt(files->videoSaveDirectory(), QStringLiteral("20130101_000000.mp4"), 1.0, 120);
    // An empty ".xml" beside the video must be removed together with it.
    QFile(first + ".xml").open(QIODevice::WriteOnly);
    VideoInfo info;
    info.setVideoName(QStringLiteral("20130103_000000.mp4"));
    ASSERT_TRUE(info.save());
    open();

    // Row 0 is the newest file. Its delete button raises an alert with a title and no message, and
    // "是" confirms.
    localCell(0)->deleteButton()->click();
    AlertView* alert = ui_testing::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("删除视频"));
    EXPECT_TRUE(alert->message().isEmpty());
    ASSERT_TRUE(ui_testing::tapButton(QStringLiteral("是")));
    settle();
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(first + ".xml"));
    EXPECT_FALSE(VideoInfo::findByVideoName(QStringLiteral("20130103_000000.mp4")));
    // The model drops the row at once, but the table reloads only after kReloadAfterDeleteSeconds.
    // After that reload the tags are numbered again from row 0.
    EXPECT_EQ(screen->undistributeVideos().size(), 2);

    clock->advanceSeconds(VideoWorksViewController::kReloadAfterDeleteSeconds);
    settle();
    ASSERT_EQ(screen->undistributeTableView()->numberOfRowsInSection(0), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(localCell(row)->deleteButton()->tag(), row + 10000);
        EXPECT_EQ(localCell(row)->playButton()->tag(), row + 20000);
        EXPECT_EQ(localCell(row)->distributeButton()->tag(), row);
    }
    EXPECT_EQ(localNames(), (QStringList{QStringLiteral("20130102_000000"), QStringLiteral("20130101_000000")}));
}

TEST_F(VideoListsTest, NoDeletesNothing)
{
    const QString video = writeVideo(QStringLiteral("20130102_030405.mp4"), 1.0);
    open();
    localCell(0)->deleteButton()->click();
    // Answering "否" leaves the file and the row in place.
    ASSERT_TRUE(ui_testing::tapButton(QStringLiteral("否")));
    settle();
    clock->advanceSeconds(1.0);
    EXPECT_TRUE(QFile::exists(video));
    EXPECT_EQ(screen->undistributeTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(VideoListsTest, AVideoAlreadyGoneStillLeavesTheList)
{
    const QString video = writeVideo(QStringLiteral("20130102_030405.mp4"), 1.0);
    open();
    // The file is gone before the delete is confirmed; the row still leaves both the model and the
    // table.
    QFile::remove(video);
    localCell(0)->deleteButton()->click();
    ASSERT_TRUE(ui_testing::tapButton(QStringLiteral("是")));
    settle();
    clock->advanceSeconds(1.0);
    EXPECT_TRUE(screen->undistributeVideos().isEmpty());
    EXPECT_EQ(screen->undistributeTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(VideoListsTest, ThePublishedListAsksForALogInFirstAndThenShowsTheUsersVideos)
{
    open();
    // Without a login, the published button presents the login screen, wrapped in a navigation
    // controller without a bar and marked as not pushed. The local list stays visible.
    screen->distributedButtonAction(nullptr);
    settle();
    clock->advanceSeconds(1.0);
    std::shared_ptr<FakeLogin> login = FakeLogin::last.lock();
    ASSERT_TRUE(login);
    auto* presented = dynamic_cast<NavigationController*>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->isNavigationBarHidden());
    EXPECT_EQ(presented->rootViewController(), login.get());
    EXPECT_FALSE(login->pushedFromPrevious);
    EXPECT_TRUE(screen->undistriuteView()->isVisible());

    // After logging in, videos lie in both folders. Running the login's success handler switches
    // to the published list, which holds only the user folder's video.
    logIn(QStringLiteral("2002"));
    writeVideo(QStringLiteral("local.mp4"), 1.0);
    writeVideoAt(files->userVideoDirectory(), QStringLiteral("published.mp4"), 1.0, 0);
    ASSERT_TRUE(login->success);
    login->success();
    settle();
    EXPECT_EQ(screen->distributedVideos(), QStringList{QDir(files->userVideoDirectory()).filePath("published.mp4")});
    EXPECT_TRUE(screen->distributedView()->isVisible());
    EXPECT_FALSE(screen->undistriuteView()->isVisible());
    EXPECT_EQ(screen->distributedTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(VideoListsTest, ACompletedUploadReloadsThePublishedList)
{
    logIn();
    open();
    // Already logged in, the switch happens at once and the list is empty; the upload-complete
    // notification makes it re-read the user folder.
    screen->distributedButtonAction(nullptr);
    EXPECT_EQ(screen->distributedTableView()->numberOfRowsInSection(0), 0);
    writeVideoAt(files->userVideoDirectory(), QStringLiteral("published.mp4"), 1.0, 0);
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("Complete Upload Video"));
    settle();
    EXPECT_EQ(screen->distributedTableView()->numberOfRowsInSection(0), 1);
}

TEST_F(VideoListsTest, PublishOpensTheOneTrimScreenWithThePath)
{
    // Row 1 is the older file (aged 60 s). Publishing it pushes the trim screen with its path.
    const QString older = writeVideoAt(files->videoSaveDirectory(), QStringLiteral("a.mp4"), 1.0, 60);
    const QString newer = writeVideoAt(files->videoSaveDirectory(), QStringLiteral("b.mp4"), 1.0, 0);
    open();
    localCell(1)->distributeButton()->click();
    settle();
    EditVideoViewController* trim = screen->editVideoController();
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->videoFilePath(), older);
    EXPECT_EQ(navigation->topViewController(), trim);

    navigation->popViewControllerAnimated(false);
    settle();
    localCell(0)->distributeButton()->click();
    settle();
    // The screen keeps one trim screen and hands it the newer path the second time.
    EXPECT_EQ(screen->editVideoController(), trim);
    EXPECT_EQ(trim->videoFilePath(), newer);
}

TEST_F(VideoListsTest, PlayPresentsAFullScreenPlayerOfTheRow)
{
    const QString video = writeVideo(QStringLiteral("20130102_030405.mp4"), 1.0);
    open();
    localCell(0)->playButton()->click();
    settle();
    auto* movie = dynamic_cast<MoviePlayerViewController*>(screen->presentedViewController());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->path(), video);
    // Done closes the player once a second has passed on the clock.
    movie->doneButton()->click();
    clock->advanceSeconds(1.0);
    settle();
    EXPECT_FALSE(screen->presentedViewController());
}

// Saved videos lie under "我的视频": the full-screen player shows them moving to their end and
// then goes away by itself.
TEST_F(VideoListsTest, PlayShowsTheSavedVideoToItsEndAndCloses)
{
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = 1.0;
    recipe.colour = Qt::red;
    recipe.changes = {{0.5, Qt::blue}};
    const QString video = QDir(files->videoSaveDirectory()).filePath(QStringLiteral("20130102_030405.mp4"));
    ASSERT_TRUE(video.contains(QStringLiteral("我的视频")));
    ASSERT_TRUE(Mp4Fixture::write(video, recipe));
    open();
    localCell(0)->playButton()->click();
    settle();
    auto* movie = dynamic_cast<MoviePlayerViewController*>(screen->presentedViewController());
    ASSERT_TRUE(movie);
    VideoPlayer* player = movie->player();
    QList<double> times;
    QObject::connect(player, &VideoPlayer::currentTimeChanged, [&](double seconds) { times << seconds; });
    bool sawBlue = false;
    QObject::connect(player, &VideoPlayer::frameChanged,
                     [&] { sawBlue = sawBlue || QColor(player->currentFrame().pixel(10, 10)).blue() > 150; });
    // QPointer turns null once the player screen is destroyed, so the failure message reads its
    // position only while the screen still exists.
    QPointer<MoviePlayerViewController> watched(movie);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        // Each poll moves the manual clock 0.05 s, so the clock-driven close after the end can
        // fire.
        clock->advanceSeconds(0.05);
        return !screen->presentedViewController();
    }, std::chrono::seconds(8))) << "position " << (watched ? watched->player()->currentTime() : -1.0);
    EXPECT_GE(times.size(), 3);
    // The last reported time is the end of the 1 s video, and blue frames after 0.5 s show that
    // playback moved.
    EXPECT_DOUBLE_EQ(times.value(times.size() - 1), 1.0);
    EXPECT_TRUE(sawBlue);
}

} // namespace
