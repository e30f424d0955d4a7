#include "AacFileWriter.h"
#include "BgraFrame.h"
#include "H264FileWriter.h"
#include "MediaExaminer.h"
#include "MediaRemuxer.h"
#include "TestHelpers.h"
#include "VideoFrameConverter.h"

#include <QDir>
#include <QFile>
#include <QProcess>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class MediaRemuxerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QDir(testing_support::freshFolder("remux"));
        videoPath = folder.filePath("video_0.mp4");
        audioPath = folder.filePath("audio_0.m4a");
        outputPath = folder.filePath("saved/20140305_090702.mp4");
        folder.mkpath("saved");
    }

    // frames pictures at 15 fps, 96x64.
    void writeVideo(int frames)
    {
        QList<int> numbers;
        for (int n = 0; n < frames; ++n)
            numbers << n;
        writeVideoAt(15, numbers);
    }

    // The pictures of the frame slots numbered, at the frame rate, 96x64.
    void writeVideoAt(int fps, const QList<int>& numbers)
    {
        H264FileWriter writer;
        ASSERT_TRUE(writer.open(videoPath, {96, 64, fps, 200000, 1}));
        VideoFrameConverter converter;
        BgraFrame frame;
        frame.reshape(96, 64);
        AVFrame* picture = writer.allocateFrame();
        for (const int n : numbers) {
            std::fill(frame.pixels.begin(), frame.pixels.end(), static_cast<std::uint8_t>(n * 7));
            av_frame_make_writable(picture);
            converter.convert(frame, picture);
            ASSERT_TRUE(writer.write(picture, n));
        }
        av_frame_free(&picture);
        ASSERT_TRUE(writer.finish());
    }

    void writeAudio(double seconds)
    {
        AacFileWriter writer;
        ASSERT_TRUE(writer.open(audioPath, {}));
        const int total = static_cast<int>(seconds * 44100);
        std::vector<std::int16_t> samples(2 * total);
        for (int i = 0; i < total; ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(i * 0.06));
        ASSERT_TRUE(writer.write(samples.data(), total));
        ASSERT_TRUE(writer.finish());
    }

    QStringList savedEntries() const
    {
        return QDir(folder.filePath("saved")).entryList(QDir::Files | QDir::Hidden);
    }

    QDir folder;
    QString videoPath, audioPath, outputPath;
};

TEST_F(MediaRemuxerTest, VideoIsScaledToTheAudiosDurationWithFastStart)
{
    writeVideo(31); // 2.067 s of pictures, a little longer than the sound, as a card's clock makes it
    writeAudio(2.06);
    QFile::remove(outputPath);
    QFile old(outputPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older recording of the same name");
    old.close();

    MediaRemuxer remuxer;
    const MediaRemuxer::Result result = remuxer.run({videoPath, audioPath, outputPath, 0});
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.hasAudio);
    EXPECT_EQ(result.videoSize, QSize(96, 64));
    EXPECT_DOUBLE_EQ(remuxer.progress(), 1.0);

    const MediaFacts facts = MediaExaminer::inspect(outputPath);
    ASSERT_TRUE(facts.opened);
    EXPECT_NEAR(facts.duration, 2.06, 0.03);
    const StreamFacts* video = facts.first("video");
    const StreamFacts* audio = facts.first("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(video->packets, 31);
    EXPECT_NEAR(video->duration, 2.06, 0.01);
    EXPECT_TRUE(video->dtsStrictlyIncreasing);
    EXPECT_TRUE(audio->dtsStrictlyIncreasing);
    EXPECT_FALSE(video->rotation.has_value() && *video->rotation != 0);
    EXPECT_EQ(MediaExaminer::decodedFrameCount(outputPath), 31);
    const int moov = facts.topLevelBoxes.indexOf("moov");
    const int mdat = facts.topLevelBoxes.indexOf("mdat");
    ASSERT_GE(moov, 0);
    EXPECT_LT(moov, mdat) << "index in front of the samples";
    EXPECT_EQ(savedEntries(), QStringList{"20140305_090702.mp4"}) << "no temporary file is left";
}

// The pictures follow the sound card's clock as it was measured, wherever the sound ends; files
// that do not say how fast their card ran are fitted by their lengths only within what a card's
// clock can differ from the system's. A sound that ends early costs only its own end.
TEST_F(MediaRemuxerTest, PicturesOfACaptureThatEndedEarlyKeepTheirRealTiming)
{
    struct Case {
        const char* name;
        int frames;          // at 15 fps
        double audioSeconds;
        std::optional<double> audioClockRate; // as measured
        double videoSeconds; // expected in the saved file
        double fileSeconds;
    };
    const Case cases[] = {
        {"half the sound's length", 30, 4.0, {}, 2.0, 4.0},
        {"sound that stopped early", 60, 2.0, {}, 4.0, 4.0},
        {"a small drift is still scaled", 31, 2.06, {}, 2.06, 2.06},
        {"sound that stopped 3 % early", 31, 2.0, {}, 2.067, 2.067},
        {"a card 1 % fast, as measured", 60, 4.04, 1 / 1.01, 4.04, 4.04},
        {"a card 1 % fast, its sound stopped 1 s early", 60, 3.04, 1 / 1.01, 4.04, 4.04},
        {"a card 1 % slow, its sound stopped 0.1 s early", 60, 3.86, 1 / 0.99, 3.96, 3.96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeVideo(c.frames);
        writeAudio(c.audioSeconds);
        MediaRemuxer remuxer;
        MediaRemuxer::Request request{videoPath, audioPath, outputPath, 0};
        request.audioClockRate = c.audioClockRate;
        const MediaRemuxer::Result result = remuxer.run(request);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        const MediaFacts facts = MediaExaminer::inspect(outputPath);
        const StreamFacts* video = facts.first("video");
        const StreamFacts* audio = facts.first("audio");
        ASSERT_TRUE(video && audio);
        EXPECT_EQ(video->packets, c.frames) << "every picture is kept";
        EXPECT_NEAR(video->duration, c.videoSeconds, 0.02);
        EXPECT_NEAR(audio->duration, std::min(c.audioSeconds, c.fileSeconds), 0.05);
        EXPECT_NEAR(facts.duration, c.fileSeconds, 0.05);
        EXPECT_EQ(MediaExaminer::decodedFrameCount(outputPath), c.frames);
    }
}

// Pictures grabbed every whole millisecond interval run a little faster than their nominal rate:
// whether fitted to the sound or kept on their real timing, their time stamps are evenly spaced
// at the rate a player derives from them, so that nothing reading the work at that rate finds
// two pictures at one instant.
TEST_F(MediaRemuxerTest, PictureTimesAgreeWithTheRateTheyAreReadAt)
{
    // 30 s of frame slots; the sound lasts as long as they really took, or stopped early.
    const struct {
        const char* name;
        int fps;
        bool soundToTheEnd;
        bool dropped; // some frame slots lost to a busy machine
        double cardRate = 1.0; // the card's frames per second over its nominal rate, as measured
    } cases[] = {{"12 fps fitted to the sound", 12, true, false},
                 {"15 fps fitted, some frames dropped", 15, true, true},
                 {"12 fps on real time, the sound ended early", 12, false, false},
                 {"15 fps on a card 0.3 % fast", 15, true, false, 1.003}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> numbers;
        for (int n = 0; n < 30 * c.fps; ++n) {
            if (!c.dropped || n % 37 != 5)
                numbers << n;
        }
        writeVideoAt(c.fps, numbers);
        MediaRemuxer::Request request{videoPath, audioPath, outputPath, 0};
        request.videoClockRate = (1000 / c.fps) * c.fps / 1000.0;
        if (c.cardRate != 1.0)
            request.audioClockRate = 1 / c.cardRate;
        // On the sound's time line.
        const double picturesReal = 30.0 * request.videoClockRate * c.cardRate;
        writeAudio(c.soundToTheEnd ? picturesReal : 5.0);
        MediaRemuxer remuxer;
        const MediaRemuxer::Result result = remuxer.run(request);
        ASSERT_TRUE(result.ok) << result.error.toStdString();

        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-nostdin", "-v", "error", "-i", outputPath, "-f", "null", "-"});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        EXPECT_EQ(ffmpeg.exitCode(), 0);
        EXPECT_EQ(ffmpeg.readAllStandardError().toStdString(), "");
        const MediaFacts facts = MediaExaminer::inspect(outputPath);
        ASSERT_NE(facts.first("video"), nullptr);
        EXPECT_EQ(facts.first("video")->packets, numbers.size()) << "every picture is kept";
        EXPECT_NEAR(facts.first("video")->duration, picturesReal, 0.03);
    }
}

TEST_F(MediaRemuxerTest, RotationBecomesTheDisplayMatrix)
{
    writeVideo(15);
    writeAudio(1.0);
    MediaRemuxer remuxer;
    ASSERT_TRUE(remuxer.run({videoPath, audioPath, outputPath, 90}).ok);
    const MediaFacts facts = MediaExaminer::inspect(outputPath);
    const StreamFacts* video = facts.first("video");
    ASSERT_TRUE(video && video->rotation.has_value());
    // A quarter turn (0 1 / -1 0), which FFmpeg reads as -90 degrees.
    EXPECT_NEAR(*video->rotation, -90.0, 0.01);
    EXPECT_EQ(video->width, 96) << "the natural size stays untransformed";
}

TEST_F(MediaRemuxerTest, WithoutUsableAudioTheVideoIsSavedAloneAtItsOwnDuration)
{
    writeVideo(30);
    for (const bool emptyFile : {false, true}) {
        QFile::remove(audioPath);
        if (emptyFile) {
            QFile empty(audioPath);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        MediaRemuxer remuxer;
        const MediaRemuxer::Result result = remuxer.run({videoPath, audioPath, outputPath, 0});
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_FALSE(result.hasAudio);
        const MediaFacts facts = MediaExaminer::inspect(outputPath);
        EXPECT_EQ(facts.first("audio"), nullptr);
        EXPECT_NEAR(facts.duration, 2.0, 0.01);
    }
}

TEST_F(MediaRemuxerTest, UnusableVideoFailsAndLeavesNothingBehind)
{
    writeVideo(30);
    writeAudio(2.0);
    QFile video(videoPath);
    ASSERT_TRUE(video.open(QIODevice::ReadWrite));
    const QByteArray whole = video.readAll();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated", whole.left(whole.size() / 2)},
        {"empty", QByteArray()},
    };
    video.close();
    for (const Case& c : cases) {
        QFile::remove(videoPath);
        QFile broken(videoPath);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(c.bytes);
        broken.close();
        MediaRemuxer remuxer;
        const MediaRemuxer::Result result = remuxer.run({videoPath, audioPath, outputPath, 0});
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_FALSE(result.error.isEmpty()) << c.name;
        EXPECT_TRUE(savedEntries().isEmpty()) << c.name;
    }
    // A file with sound only has no video track.
    MediaRemuxer remuxer;
    const MediaRemuxer::Result result = remuxer.run({audioPath, audioPath, outputPath, 0});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("no video track"));
    EXPECT_TRUE(savedEntries().isEmpty());
}

} // namespace
