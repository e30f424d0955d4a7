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
    Mp4Fixture::Spec spec;
    spec.durationSeconds = 3.0;
    spec.colour = Qt::red;
    spec.changes = {{1.0, Qt::green}, {2.0, Qt::blue}};
    ASSERT_TRUE(Mp4Fixture::write(path, spec));

    VideoPlayer player;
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
