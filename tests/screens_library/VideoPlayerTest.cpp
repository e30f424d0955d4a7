#include "MediaProbe.h"
#include "Mp4Fixture.h"
#include "TestHelpers.h"
#include "VideoPlayer.h"

#include <QDir>
#include <QLocale>

#include <clocale>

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

// Sets the C library's and Qt's default locale for one scope. The C library keeps its locale
// where the system has no such locale; Qt's default changes in any case.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
        : previousC_(std::setlocale(LC_ALL, nullptr)), previousQt_(QLocale())
    {
        std::setlocale(LC_ALL, name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
    }
    ~ScopedLocale()
    {
        std::setlocale(LC_ALL, previousC_.constData());
        QLocale::setDefault(previousQt_);
    }

private:
    QByteArray previousC_;
    QLocale previousQt_;
};

// Plays a one-second file whose picture turns from red to blue halfway; empty when it played
// to its end with its pictures changing, otherwise what went wrong.
QString playToTheEnd(const QString& path)
{
    VideoPlayer player;
    player.replaceCurrentItem(MediaComposition::wholeFile(path, *MediaProbe::probe(path)));
    if (!testing_support::waitUntil([&] { return player.status() != VideoPlayer::ItemStatus::Unknown; }))
        return QStringLiteral("never ready");
    if (player.status() != VideoPlayer::ItemStatus::ReadyToPlay)
        return QStringLiteral("failed: ") + player.errorString();
    QList<double> times;
    QObject::connect(&player, &VideoPlayer::currentTimeChanged, [&](double seconds) { times << seconds; });
    bool sawBlue = false;
    QObject::connect(&player, &VideoPlayer::frameChanged,
                     [&] { sawBlue = sawBlue || QColor(player.currentFrame().pixel(10, 10)).blue() > 150; });
    player.play();
    if (!testing_support::waitUntil([&] { return player.rate() == 0.0; }, std::chrono::seconds(8)))
        return QStringLiteral("never stopped");
    if (player.currentTime() != 1.0 || times.size() < 3)
        return QStringLiteral("stopped at %1 after %2 positions").arg(player.currentTime()).arg(times.size());
    if (!sawBlue)
        return QStringLiteral("the pictures did not advance");
    return {};
}

// Saved videos live under "Documents/我的视频"; no folder or file name and no locale of a
// Chinese desktop may keep a file from playing.
TEST(VideoPlayerTest, FilesPlayToTheirEndWhateverTheirFolderIsCalled)
{
    struct Case {
        QString folder;
        QString file;
        const char* locale;
    };
    const QList<Case> cases = {
        {QStringLiteral("Documents/我的视频"), QStringLiteral("20140101_120000.mp4"), "C.UTF-8"},
        {QStringLiteral("Documents/我的视频"), QStringLiteral("20140101_120000.mp4"), "zh_CN.UTF-8"},
        {QStringLiteral("Vidéos"), QStringLiteral("clip.mp4"), "C.UTF-8"},
        {QStringLiteral("plain"), QStringLiteral("录像 #1 %41 ?.mp4"), "C.UTF-8"},
        {QStringLiteral("plain"), QStringLiteral("clip.mp4"), "C.UTF-8"},
    };
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = 1.0;
    recipe.colour = Qt::red;
    recipe.changes = {{0.5, Qt::blue}};
    for (const Case& c : cases) {
        ScopedLocale locale(c.locale);
        const QString folder = testing_support::freshFolder(QStringLiteral("player-names/") + c.folder);
        const QString path = QDir(folder).filePath(c.file);
        ASSERT_TRUE(Mp4Fixture::write(path, recipe)) << path.toStdString();
        EXPECT_EQ(playToTheEnd(path).toStdString(), "") << path.toStdString() << " in " << c.locale;
    }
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
