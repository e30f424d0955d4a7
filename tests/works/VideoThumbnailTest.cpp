/*
 * Checks the video thumbnail and duration calls of MediaFileManager on MP4 files that Mp4Fixture
 * writes into the manager's video save folder. Thumbnail requests finish later through a callback.
 * await waits for that call and records the image and whether it ran on the application's main
 * thread. The tests cover the middle frame, a rotated video, a frame at a given second, null
 * images for unreadable input, callbacks skipped for a null path or a destroyed context, and the
 * duration text.
 */
#include "ColourSampler.h"
#include "GlobalQueue.h"
#include "MediaFileManager.h"
#include "Mp4Fixture.h"
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QColor red(220, 30, 30);
const QColor green(30, 200, 60);
const QColor blue(40, 60, 220);
const QColor white(250, 250, 250);

class VideoThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = std::make_unique<MediaFileManager>(testing_support::freshFolder(QStringLiteral("thumbs/Documents")));
    }

    // Uses EXPECT rather than ASSERT so the helper can still return the path. The fixture's error
    // text is printed on failure.
    QString writeVideo(const QString& name, const Mp4Fixture::Recipe& recipe)
    {
        const QString path = QDir(manager->videoSaveDirectory()).filePath(name);
        QString error;
        EXPECT_TRUE(Mp4Fixture::write(path, recipe, &error)) << error.toStdString();
        return path;
    }

    // 2 s at 10 fps: red, green from 0.9 s, blue from 1.1 s; the middle (1.0 s) is green.
    static Mp4Fixture::Recipe middleChange()
    {
        Mp4Fixture::Recipe recipe;
        recipe.colour = red;
        recipe.changes = {{0.9, green}, {1.1, blue}};
        return recipe;
    }

    // The optional tells "callback not yet run" apart from "run with a null QImage", which the
    // failure tests expect.
    struct Delivery {
        std::optional<QImage> image;
        bool onMainThread = false;
    };

    // Waits for one completion and records where it ran.
    template <typename Request>
    static Delivery await(Request request)
    {
        // Shared ownership keeps the record alive if the callback runs after await has returned,
        // for example after a timed-out wait.
        auto delivery = std::make_shared<Delivery>();
        request([delivery](const QImage& image) {
            delivery->image = image;
            delivery->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        EXPECT_TRUE(testing_support::waitUntil([&] { return delivery->image.has_value(); }));
        return *delivery;
    }

    // Samples around the centre pixel, where each colour fills the whole frame.
    static QColor centre(const QImage& image)
    {
        return ColourSampler::around(image, image.width() / 2, image.height() / 2);
    }

    std::unique_ptr<MediaFileManager> manager;
};

TEST_F(VideoThumbnailTest, IsTheMiddleFrameDeliveredOnTheMainQueue)
{
    const QString path = writeVideo(QStringLiteral("20140101_120000.mp4"), middleChange());
    // Without a second given, the middle of the 2 s video, 1.0 s, is used, and that frame is
    // green.
    const Delivery got = await([&](auto done) { manager->thumbnailFromVideoAtPath(path, done); });
    ASSERT_TRUE(got.image);
    EXPECT_TRUE(got.onMainThread);
    EXPECT_EQ(got.image->size(), QSize(64, 48));
    EXPECT_TRUE(ColourSampler::near(centre(*got.image), green)) << centre(*got.image).name().toStdString();

    // The URL form must give the same frame as the path form.
    const Delivery byUrl = await([&](auto done) { manager->thumbnailFromVideoAtURL(QUrl::fromLocalFile(path), done); });
    EXPECT_TRUE(ColourSampler::near(centre(*byUrl.image), green));
}

TEST_F(VideoThumbnailTest, StandsATurnedVideoUpright)
{
    Mp4Fixture::Recipe recipe = middleChange();
    recipe.markColour = white;
    // A 90° display rotation turns the 64×48 frame into 48×64.
    recipe.displayRotation = 90;
    const QString path = writeVideo(QStringLiteral("竖屏录像.mp4"), recipe);
    const Delivery got = await([&](auto done) { manager->thumbnailFromVideoAtPath(path, done); });
    ASSERT_TRUE(got.image);
    ASSERT_EQ(got.image->size(), QSize(48, 64));
    // The stored top-left mark is shown at the top right after a clockwise quarter turn.
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(*got.image, 42, 8), white));
    // Away from the white mark, the upright frame still shows the middle-frame green.
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(*got.image, 6, 8), green));
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(*got.image, 42, 56), green));
}

TEST_F(VideoThumbnailTest, AtAGivenSecondCutsTheFraction)
{
    const QString path = writeVideo(QStringLiteral("剪辑.mp4"), middleChange());
    const struct {
        double seconds;
        QColor expected;
    } cases[] = {{0, red}, {0.95, red}, {1.0, green}, {1.7, green}, {1.99, green}, {9, blue}};
    for (const auto& c : cases) {
        const Delivery got = await([&](auto done) { manager->thumbnailFromVideoAtPath(path, c.seconds, done); });
        ASSERT_TRUE(got.image);
        EXPECT_TRUE(got.onMainThread);
        EXPECT_TRUE(ColourSampler::near(centre(*got.image), c.expected)) << c.seconds;
    }
}

TEST_F(VideoThumbnailTest, UnreadableVideosGiveANullImage)
{
    // A file with a video name but text content.
    const QString text = QDir(manager->videoSaveDirectory()).filePath(QStringLiteral("坏的.mp4"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();

    // Garbage content, a missing file and an unreachable http address each still call back, with a
    // null image.
    EXPECT_TRUE(await([&](auto done) { manager->thumbnailFromVideoAtPath(text, done); }).image->isNull());
    EXPECT_TRUE(await([&](auto done) { manager->thumbnailFromVideoAtPath(text + QStringLiteral(".missing"), done); })
                    .image->isNull());
    EXPECT_TRUE(await([&](auto done) {
                    manager->thumbnailFromVideoAtURL(QUrl(QStringLiteral("http://127.0.0.1:9/a.mp4")), done);
                }).image->isNull());
}

TEST_F(VideoThumbnailTest, NullPathOrGoneContextCallsNothing)
{
    const QString path = writeVideo(QStringLiteral("20140101_120000.mp4"), middleChange());
    int calls = 0;
    // A null path must never call the callback.
    manager->thumbnailFromVideoAtPath(QString(), [&](const QImage&) { ++calls; });

    auto context = std::make_unique<QObject>();
    // The context is destroyed right after the request, so the later delivery must be dropped.
    manager->thumbnailFromVideoAtPath(path, [&](const QImage&) { ++calls; }, context.get());
    context.reset();

    // Lets every queued job finish and any posted delivery run before counting.
    globalQueue().waitForDone();
    testing_support::spinEventLoop(100ms);
    EXPECT_EQ(calls, 0);

    // A living context gets its image.
    QObject alive;
    // With a context that outlives the request, the callback runs once.
    manager->thumbnailFromVideoAtPath(path, [&](const QImage&) { ++calls; }, &alive);
    EXPECT_TRUE(testing_support::waitUntil([&] { return calls == 1; }));
}

// Frame rate is given as fpsNum/fpsDen frames per second. name becomes both the test name and part
// of the file name.
struct DurationCase {
    const char* name;
    int fpsNum;
    int fpsDen;
    double seconds;
    const char* text;
};

class DurationText : public VideoThumbnailTest, public ::testing::WithParamInterface<DurationCase> {};

TEST_P(DurationText, FormatsWholeSeconds)
{
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(16, 16);
    recipe.fpsNum = GetParam().fpsNum;
    recipe.fpsDen = GetParam().fpsDen;
    recipe.durationSeconds = GetParam().seconds;
    const QString path = writeVideo(QStringLiteral("时长_%1.mp4").arg(QLatin1String(GetParam().name)), recipe);
    EXPECT_EQ(manager->durationFromVideoAtPath(path), QLatin1String(GetParam().text));
    EXPECT_EQ(manager->durationFromVideoAtURL(QUrl::fromLocalFile(path)), QLatin1String(GetParam().text));
}

// Under an hour the text is mm:ss, and seconds are cut: 59.9 gives "00:59". From an hour it is
// h:mm:ss with the hour unpadded: 3723 gives "1:02:03" and 36000 gives "10:00:00". A rate of 1/600
// is one frame every 600 s, so 3600 s takes six frames.
INSTANTIATE_TEST_SUITE_P(Lengths, DurationText,
                         ::testing::Values(DurationCase{"seven", 10, 1, 7.0, "00:07"},
                                           DurationCase{"almostAMinute", 10, 1, 59.9, "00:59"},
                                           DurationCase{"twelveAndAHalfMinutes", 1, 30, 750, "12:30"},
                                           DurationCase{"oneHour", 1, 600, 3600, "1:00:00"},
                                           DurationCase{"oneHourTwoMinutesThree", 1, 3, 3723, "1:02:03"},
                                           DurationCase{"tenHours", 1, 600, 36000, "10:00:00"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unreadable content, a missing file and an empty URL each give "00:00".
TEST_F(VideoThumbnailTest, DurationOfWhatCannotBeReadIsZero)
{
    const QString text = QDir(manager->videoSaveDirectory()).filePath(QStringLiteral("坏的.mp4"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a video");
    file.close();
    EXPECT_EQ(manager->durationFromVideoAtPath(text), QStringLiteral("00:00"));
    EXPECT_EQ(manager->durationFromVideoAtPath(text + QStringLiteral(".missing")), QStringLiteral("00:00"));
    EXPECT_EQ(manager->durationFromVideoAtURL(QUrl()), QStringLiteral("00:00"));
}

} // namespace
