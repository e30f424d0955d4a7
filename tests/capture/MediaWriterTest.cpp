/*
 * Checks the H.264 and AAC file writers by feeding them synthetic input and reading the files back
 * through MediaExaminer. The video tests build one two-colour BGRA picture and, on each pass, make
 * the writer's own AVFrame writable, convert the picture into it with VideoFrameConverter and
 * write it with a growing frame number. Finished files are checked for codec, profile, size, time
 * scale, packet count, duration and sampled colours. Fragmented files are checked for their
 * fragment count and for how much survives when the file is copied before `finish()`, as a killed
 * recorder would leave it.
 */
#include "AacFileWriter.h"
#include "BgraFrame.h"
#include "FragmentedMp4.h"
#include "H264FileWriter.h"
#include "MediaExaminer.h"
#include "TestHelpers.h"
#include "VideoFrameConverter.h"

#include <QDir>
#include <QFile>
#include <QSize>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Left half red, right half blue (memory order B, G, R, A).
BgraFrame twoColourFrame(int width, int height)
{
    BgraFrame frame;
    frame.reshape(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = frame.row(y) + x * 4;
            // The split is at width / 2, so an odd width gives the extra column to the right, blue
            // side: width 5 gives x 0 and 1 red and x 2 to 4 blue.
            const bool left = x < width / 2;
            p[0] = left ? 0 : 255;
            p[1] = 0;
            p[2] = left ? 255 : 0;
            p[3] = 255;
        }
    }
    return frame;
}

void expectNear(const Rgb& actual, const Rgb& expected)
{
    // Each channel may be off by up to 12, which leaves room for the lossy encoding and the colour
    // conversion there and back.
    EXPECT_NEAR(actual.r, expected.r, 12);
    EXPECT_NEAR(actual.g, expected.g, 12);
    EXPECT_NEAR(actual.b, expected.b, 12);
}

// `display` is the size of the source picture and `output` the size the writer encodes; they
// differ only in the scaled case, where the converter has to resize.
struct WriterCase {
    QSize display;
    QSize output;
    int fps;
};

class H264FileWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(H264FileWriterTest, WritesMainProfileLevel32AtTheFrameRateTimeScale)
{
    const WriterCase c = GetParam();
    // freshFolder gives each test its own folder, so files from earlier runs or other tests cannot
    // be inspected by mistake.
    const QString path = QDir(testing_support::freshFolder("h264")).filePath("video_0.mp4");
    H264FileWriter writer;
    ASSERT_TRUE(writer.open(path, {c.output.width(), c.output.height(), c.fps, 500000, 2})) << writer.errorString().toStdString();
    VideoFrameConverter converter;
    const BgraFrame source = twoColourFrame(c.display.width(), c.display.height());
    AVFrame* picture = writer.allocateFrame();
    ASSERT_NE(picture, nullptr);
    // Two seconds of pictures: 30 at 15 fps or 24 at 12 fps, which is what the 2.0 s duration
    // check expects.
    const int frames = 2 * c.fps;
    for (int n = 0; n < frames; ++n) {
        // av_frame_make_writable gives the frame buffers of its own if the encoder still shares
        // the previous ones, so the conversion cannot change a picture already handed over.
        ASSERT_GE(av_frame_make_writable(picture), 0);
        ASSERT_TRUE(converter.convert(source, picture));
        ASSERT_TRUE(writer.write(picture, n));
    }
    // Frame numbers must grow strictly: repeating the last one, frames - 1, is refused and writes
    // nothing.
    EXPECT_FALSE(writer.write(picture, frames - 1)) << "a frame number that does not grow is refused";
    av_frame_free(&picture);
    ASSERT_TRUE(writer.finish()) << writer.errorString().toStdString();

    const MediaFacts facts = MediaExaminer::inspect(path);
    ASSERT_TRUE(facts.opened);
    const StreamFacts* video = facts.first("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->profile, FF_PROFILE_H264_MAIN);
    EXPECT_EQ(video->level, 32);
    EXPECT_EQ(video->width, c.output.width());
    EXPECT_EQ(video->height, c.output.height());
    // A time scale equal to the frame rate makes each frame exactly one tick long.
    EXPECT_EQ(video->timeScale, c.fps);
    EXPECT_EQ(facts.movieTimeScale, c.fps);
    // One packet per picture written, none dropped or held back after finish().
    EXPECT_EQ(video->packets, frames);
    EXPECT_NEAR(video->duration, 2.0, 0.001);
    EXPECT_EQ(MediaExaminer::decodedFrameCount(path), frames);
    // The samples sit in the middle of each colour's half: for 728 x 1280 at x 182 and 546, y 640,
    // well away from the boundary at 364. Reading the first frame on the left and the last on the
    // right checks both ends of the stream.
    const auto left = MediaExaminer::colourAt(path, 0, c.output.width() / 4, c.output.height() / 2);
    const auto right = MediaExaminer::colourAt(path, frames - 1, c.output.width() * 3 / 4, c.output.height() / 2);
    ASSERT_TRUE(left && right);
    expectNear(*left, {255, 0, 0});
    expectNear(*right, {0, 0, 255});
}

// The scaled case shrinks 750 x 1334 to 728 x 1280 at 15 fps; the other keeps 320 x 240 at 12 fps.
// The name generator turns the case index into a readable test name.
INSTANTIATE_TEST_SUITE_P(Sizes, H264FileWriterTest,
                         ::testing::Values(WriterCase{{750, 1334}, {728, 1280}, 15},  // scaled
                                           WriterCase{{320, 240}, {320, 240}, 12}),   // same size
                         [](const auto& info) { return info.index == 0 ? "Scaled" : "SameSize"; });

TEST(H264FileWriter, UnwritablePathFailsWithAReason)
{
    H264FileWriter writer;
    // The folder does not exist, so open must fail and leave a reason in errorString, and finish
    // after a failed open must fail too.
    EXPECT_FALSE(writer.open("/nonexistent/folder/video_0.mp4", {64, 64, 15, 100000, 1}));
    EXPECT_FALSE(writer.errorString().isEmpty());
    EXPECT_FALSE(writer.finish());
}

// What a killed recorder leaves: every picture handed to the writer is on disk once the fragment
// that holds it is full; the encoder holds none back.
TEST(FragmentedWriters, PicturesReachTheDiskWithinAFragmentOfBeingWritten)
{
    const QString folder = testing_support::freshFolder("unfinished");
    const QString path = QDir(folder).filePath("video_0.mp4");
    H264FileWriter video;
    H264FileWriter::Settings settings{320, 240, 15, 500000, 2};
    settings.fragmented = true;
    ASSERT_TRUE(video.open(path, settings)) << video.errorString().toStdString();
    VideoFrameConverter converter;
    const BgraFrame source = twoColourFrame(320, 240);
    AVFrame* picture = video.allocateFrame();
    ASSERT_NE(picture, nullptr);
    // 45 pictures at 15 fps are three seconds, several fragments' worth.
    const int written = 45;
    for (int n = 0; n < written; ++n) {
        ASSERT_GE(av_frame_make_writable(picture), 0);
        ASSERT_TRUE(converter.convert(source, picture));
        ASSERT_TRUE(video.write(picture, n));
    }
    av_frame_free(&picture);

    // The file as a kill now would leave it.
    const QString left = QDir(folder).filePath("left.mp4");
    // The copy is made while the writer is still open, so it holds only what has reached the disk
    // so far.
    ASSERT_TRUE(QFile::copy(path, left));
    ASSERT_TRUE(FragmentedMp4::trimToIntactPart(left));
    // Fragment length in pictures, rounded: if fragmentSeconds is half a second, 0.5 * 15 = 7.5
    // rounds to 8, so at least 45 - 8 = 37 pictures must decode from the trimmed copy.
    const int fragmentPictures = static_cast<int>(std::lround(H264FileWriter::fragmentSeconds * settings.fps));
    EXPECT_GE(MediaExaminer::decodedFrameCount(left), written - fragmentPictures);
    // The writer is finished only after the copy was checked, so the copy shows its state before
    // finishing.
    ASSERT_TRUE(video.finish());
}

// A killed recorder keeps its raw files up to their last whole fragment: the fragments are short.
TEST(FragmentedWriters, WriteFragmentsOfHalfASecondThatAllDecode)
{
    const QString folder = testing_support::freshFolder("fragments");
    const QString videoPath = QDir(folder).filePath("video_0.mp4");
    H264FileWriter video;
    H264FileWriter::Settings settings{320, 240, 15, 500000, 2};
    settings.fragmented = true;
    ASSERT_TRUE(video.open(videoPath, settings)) << video.errorString().toStdString();
    VideoFrameConverter converter;
    const BgraFrame source = twoColourFrame(320, 240);
    AVFrame* picture = video.allocateFrame();
    ASSERT_NE(picture, nullptr);
    for (int n = 0; n < 45; ++n) {
        ASSERT_GE(av_frame_make_writable(picture), 0);
        ASSERT_TRUE(converter.convert(source, picture));
        ASSERT_TRUE(video.write(picture, n));
    }
    av_frame_free(&picture);
    ASSERT_TRUE(video.finish());

    const QString audioPath = QDir(folder).filePath("audio_0.m4a");
    AacFileWriter audio;
    ASSERT_TRUE(audio.open(audioPath, {44100, 2, 64000, true}));
    // Three seconds of stereo: 2 * 44100 * 3 = 264600 interleaved values, handed over as 132300
    // sample frames in one call.
    std::vector<std::int16_t> samples(2 * 44100 * 3, 1000);
    ASSERT_TRUE(audio.write(samples.data(), 44100 * 3));
    ASSERT_TRUE(audio.finish());

    struct Case {
        QString path;
        int atLeastFragments; // 3 s in pieces of at most half a second
    };
    // Three seconds in pieces of at most half a second need at least six "moof" boxes at the top
    // level of each file.
    for (const Case& c : {Case{videoPath, 6}, Case{audioPath, 6}}) {
        const MediaFacts facts = MediaExaminer::inspect(c.path);
        ASSERT_TRUE(facts.opened);
        EXPECT_GE(facts.topLevelBoxes.count("moof"), c.atLeastFragments) << c.path.toStdString();
        EXPECT_NEAR(facts.duration, 3.0, 0.05) << c.path.toStdString();
    }
    // Fragmenting must not cost pictures: all 45 decode after finish.
    EXPECT_EQ(MediaExaminer::decodedFrameCount(videoPath), 45);
}

TEST(AacFileWriter, WritesStereoAacAt44100OfTheRightDuration)
{
    const QString path = QDir(testing_support::freshFolder("aac")).filePath("audio_0.m4a");
    AacFileWriter writer;
    ASSERT_TRUE(writer.open(path, {44100, 2, 64000})) << writer.errorString().toStdString();
    // 1.5 s of a 440 Hz tone at half scale, fed in uneven chunks.
    const int total = 66150;
    std::vector<std::int16_t> samples(2 * total);
    for (int i = 0; i < total; ++i)
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(16384 * std::sin(2 * M_PI * 440 * i / 44100.0));
    for (int done = 0; done < total;) {
        // Chunks of 777 frames: 85 full ones cover 66045 frames and a last chunk of 105 ends
        // exactly at the total.
        const int chunk = std::min(777, total - done);
        ASSERT_TRUE(writer.write(samples.data() + 2 * done, chunk));
        done += chunk;
    }
    ASSERT_TRUE(writer.finish());

    const MediaFacts facts = MediaExaminer::inspect(path);
    const StreamFacts* audio = facts.first("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codecName, "aac");
    EXPECT_EQ(audio->profile, FF_PROFILE_AAC_LOW);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_EQ(audio->channels, 2);
    EXPECT_NEAR(facts.duration, 1.5, 0.03);
    // The RMS of a sine at half scale is 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(MediaExaminer::audioLevel(path), 0.5 / std::sqrt(2.0), 0.05);
}

} // namespace
