#include "MediaProbe.h"
#include "Mp4Fixture.h"
#include "TestHelpers.h"
#include "VideoPlayer.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// Plays a range of a real file through Qt Multimedia: it stops by itself at the range's end.
TEST(VideoPlayerTest, PlaysARangeToItsEndAndStops)
{
    const QString path = QDir(testing_support::freshFolder("player")).filePath("clip.mp4");
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = 3.0;
    recipe.colour = Qt::red;
    recipe.changes = {{1.0, Qt::green}, {2.0, Qt::blue}};
    recipe.audio = true;
    ASSERT_TRUE(Mp4Fixture::write(path, recipe));

    VideoPlayer player;
    // With the test sound server the sound goes to its sink; without one the player stays silent.
    if (qEnvironmentVariableIsSet("VANTELOR_TEST_PULSE")) {
        EXPECT_TRUE(player.hasAudioOutput());
    }
    player.replaceCurrentItem(MediaComposition::range(path, *MediaProbe::probe(path), 1.0, 2.0));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !player.currentFrame().isNull(); }));
    EXPECT_GT(QColor(player.currentFrame().pixel(10, 10)).green(), 150); // the range's first frame
    ASSERT_TRUE(testing_support::waitUntil([&] { return player.status() == VideoPlayer::ItemStatus::ReadyToPlay; }));

    int rateChanges = 0;
    QObject::connect(&player, &VideoPlayer::rateChanged, [&] { ++rateChanges; });
    player.play();
    EXPECT_EQ(player.rate(), 1.0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return player.rate() == 0.0; }, std::chrono::seconds(8)));
    EXPECT_EQ(rateChanges, 2);
    EXPECT_DOUBLE_EQ(player.currentTime(), 1.0);
}

// A file whose display matrix turns its pictures plays turned, before and while playing.
TEST(VideoPlayerTest, PicturesOfATurnedFileShowUpright)
{
    const QString path = QDir(testing_support::freshFolder("player-turned")).filePath("turned.mp4");
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(64, 48);
    recipe.durationSeconds = 1.0;
    recipe.displayRotation = 90;
    ASSERT_TRUE(Mp4Fixture::write(path, recipe));

    VideoPlayer player;
    player.replaceCurrentItem(MediaComposition::wholeFile(path, *MediaProbe::probe(path)));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !player.currentFrame().isNull(); }));
    EXPECT_EQ(player.currentFrame().size(), QSize(48, 64));
    ASSERT_TRUE(testing_support::waitUntil([&] { return player.status() == VideoPlayer::ItemStatus::ReadyToPlay; }));
    QList<QSize> sizes;
    QObject::connect(&player, &VideoPlayer::frameChanged, [&] { sizes << player.currentFrame().size(); });
    player.play();
    ASSERT_TRUE(testing_support::waitUntil([&] { return player.rate() == 0.0; }, std::chrono::seconds(8)));
    ASSERT_FALSE(sizes.isEmpty());
    for (const QSize& size : sizes)
        EXPECT_EQ(size, QSize(48, 64));
}

TEST(VideoPlayerTest, AFileThatIsNoVideoFails)
{
    const QString path = QDir(testing_support::freshFolder("player-bad")).filePath("bad.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video at all");
    file.close();
    MediaComposition item;
    item.sourcePath = path;
    item.duration = 1.0;
    VideoPlayer player;
    player.replaceCurrentItem(item);
    EXPECT_TRUE(testing_support::waitUntil([&] { return player.status() == VideoPlayer::ItemStatus::Failed; }));
    player.play();
    EXPECT_EQ(player.rate(), 0.0);
}

} // namespace
