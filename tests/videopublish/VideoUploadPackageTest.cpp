/*
 * Tests how a video upload package is built. The first tests cover the output size for each video
 * setting and the rewriting of the orientation sidecar's start and end for a kept range. The rest
 * start from a generated three-second clip: the range is re-encoded to a work file, which is
 * zipped with the sidecar and four thumbnails, and a failure must report a user-facing text and
 * leave none of the package's files. The fixture writes a fresh 160x90 clip with audio plus its
 * sidecar, and build() starts a package, records progress and blocks until completion gives an
 * error text, empty on success. Failures are forced by a missing source, a folder where the zip
 * belongs, or a small scratch file system that is read-only or full.
 */
#include "ColourSampler.h"
#include "FrameGrabber.h"
#include "MediaProbe.h"
#include "Mp4Fixture.h"
#include "PackageInfoXml.h"
#include "ScratchMount.h"
#include "TestHelpers.h"
#include "UploadPackageFailure.h"
#include "VideoTranscoder.h"
#include "VideoUploadPackage.h"
#include "ZipEntries.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace std::chrono_literals;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // Returns empty bytes when the file cannot be opened, so comparisons fail instead of stopping
    // the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // On failure the ASSERT returns only from this helper.
    file.write(text);
}

// Fields stay zero, and the codec stays AV_CODEC_ID_NONE, for a side with no matching stream.
struct StreamFacts {
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = 0;
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
};

// Codec parameters of the first video and audio tracks, read straight from the container.
QPair<StreamFacts, StreamFacts> streamFacts(const QString& path)
{
    QPair<StreamFacts, StreamFacts> facts;
    AVFormatContext* format = nullptr;
    // A file that cannot be opened gives two default facts, so every codec check fails.
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return facts;
    // Fills in codec parameters for streams whose headers lack them; its result is not checked.
    avformat_find_stream_info(format, nullptr);
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* p = format->streams[i]->codecpar;
        // Every stream that is not video writes into the second slot, and a later stream on the
        // same side replaces an earlier one.
        StreamFacts& f = p->codec_type == AVMEDIA_TYPE_VIDEO ? facts.first : facts.second;
        f.codec = p->codec_id;
        f.profile = p->profile;
        f.width = p->width;
        f.height = p->height;
        f.sampleRate = p->sample_rate;
        f.channels = p->ch_layout.nb_channels;
    }
    avformat_close_input(&format);
    return facts;
}

// The sidecar root has start 0 and end 12345 plus other attributes and two items; the tests expect
// only start and end to change.
const QByteArray kSourceXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<orientation start=\"0\" end=\"12345\" normal=\"80\" type=\"0\" width=\"160.000000\" height=\"90.000000\">"
    "<item time=\"0\" ori=\"80\"/><item time=\"700\" ori=\"3\"/></orientation>\n";

} // namespace

TEST(VideoUploadPackageSizes, HeightComesFromThePresetAndWidthFromTheAspect)
{
    struct Case {
        int preset;
        QSize natural;
        QSize expected;
    };
    // Worked numbers: preset 3 gives height 1280, and 1920 × 1280 / 1080 = 2275.6 is cut to 2275.
    // Presets 9 and -1 both get 480, and 1920 × 480 / 1080 = 853.3 gives 853.
    const Case cases[] = {
        {3, {1920, 1080}, {2275, 1280}}, {0, {1080, 1920}, {270, 480}}, {1, {1280, 720}, {1137, 640}},
        {2, {640, 480}, {1280, 960}},    {9, {1920, 1080}, {853, 480}}, {-1, {160, 90}, {853, 480}},
    };
    for (const Case& c : cases) {
        const QSize size = VideoTranscoder::scaledSize(c.natural, VideoUploadPackage::heightForVideoSetting(c.preset));
        EXPECT_EQ(size, c.expected) << "preset " << c.preset;
    }
    // An empty natural size stays empty whatever the height.
    EXPECT_TRUE(VideoTranscoder::scaledSize(QSize(), 480).isEmpty());
}

TEST(PackageInfoXmlTest, RangeReplacesStartAndEndAndKeepsEverythingElseInOrder)
{
    const QDir folder(testing_support::freshFolder("info-xml"));
    writeText(folder.filePath("v.mp4.xml"), kSourceXml);
    ASSERT_TRUE(PackageInfoXml::writeRange(folder.filePath("v.mp4.xml"), folder.filePath("w.xml"),
                                           VideoUploadPackage::milliseconds(2.5), VideoUploadPackage::milliseconds(10.0)));
    EXPECT_EQ(readAll(folder.filePath("w.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<orientation start=\"2500\" end=\"10000\" normal=\"80\" type=\"0\" width=\"160.000000\" "
              "height=\"90.000000\"><item time=\"0\" ori=\"80\"/><item time=\"700\" ori=\"3\"/></orientation>\n");
}

TEST(PackageInfoXmlTest, MissingAttributesAreNotAddedAndAnUnreadableSourceGivesTheRangeAlone)
{
    const QDir folder(testing_support::freshFolder("info-xml-edges"));
    writeText(folder.filePath("a.xml"), "<orientation normal=\"80\" start=\"0\"/>");
    // The source has no end, so none is written and only start changes to 1999.
    ASSERT_TRUE(PackageInfoXml::writeRange(folder.filePath("a.xml"), folder.filePath("a.out"), 1999, 3000));
    EXPECT_EQ(readAll(folder.filePath("a.out")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orientation normal=\"80\" start=\"1999\"/>\n");

    writeText(folder.filePath("broken.xml"), "<orientation");
    // A source that cannot be parsed gives a new root holding just start and end.
    ASSERT_TRUE(PackageInfoXml::writeRange(folder.filePath("broken.xml"), folder.filePath("b.out"), 0, 8000));
    EXPECT_EQ(readAll(folder.filePath("b.out")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<orientation start=\"0\" end=\"8000\"/>\n");
}

class VideoUploadPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = QDir(testing_support::freshFolder("video-package"));
        // Work files and zips are written into this folder, and the failure tests list its files.
        QDir().mkpath(folder.filePath("upload"));
        videoPath = folder.filePath("20140305_090702.mp4");
        recipe.size = QSize(160, 90);
        recipe.durationSeconds = 3.0;
        recipe.colour = Qt::red;
        // The clip turns blue at 1.5 s, which the frame checks rely on.
        recipe.changes = {{1.5, QColor(Qt::blue)}};
        recipe.audio = true;
        QString error;
        ASSERT_TRUE(Mp4Fixture::write(videoPath, recipe, &error)) << error.toStdString();
        // The sidecar is named after the video with .xml added, as v.mp4.xml is in the XML tests.
        writeText(videoPath + ".xml", kSourceXml);
    }

    // Builds the package and waits for its completion; returns the error text.
    QString build(const VideoUploadPackage::Request& request)
    {
        bool done = false;
        QString error;
        QList<float> progress;
        auto package = VideoUploadPackage::create(request);
        package->start([&progress, this](float p) {
                           progress.append(p);
                           if (onProgress)
                               onProgress(p);
                       },
                       [&](const QString& e) {
                           error = e;
                           done = true;
                       });
        // Waits up to 60 s for the completion callback to set done; the progress callback may run
        // on the exporting thread.
        EXPECT_TRUE(testing_support::waitUntil([&] { return done; }, 60s));
        // -1 means no progress was reported.
        lastProgress = progress.isEmpty() ? -1 : progress.last();
        return error;
    }

    VideoUploadPackage::Request request(const QString& workName) const
    {
        VideoUploadPackage::Request r;
        r.videoPath = videoPath;
        r.asset.sourcePath = videoPath;
        // Keeps 0.5 to 2.5 s, so the work file is two seconds long. Setting 0 gives a height of
        // 480, as the size test shows.
        r.asset.sourceStart = 0.5;
        r.asset.duration = 2.0;
        r.startTime = 0.5;
        r.stopTime = 2.5;
        r.workPath = folder.filePath("upload/" + workName);
        r.videoSetting = 0;
        return r;
    }

    QDir folder;
    QString videoPath;
    Mp4Fixture::Recipe recipe;
    float lastProgress = -1;
    std::function<void(float)> onProgress; // on the exporting thread
};

TEST_F(VideoUploadPackageTest, ReencodedRangeAndZipEntriesAreWhatTheReadersExpect)
{
    const auto r = request("20140305_090702.mp4");
    ASSERT_EQ(build(r), QString());
    // Progress ends at exactly 1.0 after a successful build.
    EXPECT_FLOAT_EQ(lastProgress, 1.0f);

    // The work file: the kept two seconds, 480 high (853 rounded down to even), H.264 Main and
    // stereo 44.1 kHz AAC.
    const auto info = MediaProbe::probe(r.workPath);
    ASSERT_TRUE(info.has_value());
    EXPECT_NEAR(info->durationSeconds(), 2.0, 0.15);
    EXPECT_EQ(info->size, QSize(852, 480));
    const auto [video, audio] = streamFacts(r.workPath);
    EXPECT_EQ(video.codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video.profile, FF_PROFILE_H264_MAIN);
    EXPECT_EQ(audio.codec, AV_CODEC_ID_AAC);
    EXPECT_EQ(audio.sampleRate, 44100);
    EXPECT_EQ(audio.channels, 2);

    // The source turns blue at 1.5 s, which is 1.0 s into the range.
    FrameGrabber grabber(r.workPath);
    ASSERT_TRUE(grabber.isOpen());
    const QImage early = grabber.frameAt(300ms);
    const QImage late = grabber.frameAt(1500ms);
    // 426,240 is the centre of the 852x480 frame.
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(early, 426, 240), Qt::red));
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(late, 426, 240), Qt::blue));

    // The zip: six entries in order; card.mp4 is the work file byte for byte.
    const auto entries = ZipEntries::read(VideoUploadPackage::zipPath(r.workPath));
    QStringList names;
    for (const auto& entry : entries)
        names << entry.first;
    EXPECT_EQ(names, QStringList({"card.mp4", "info.xml", "thumb_400.jpg", "thumb.jpg", "thumb_middle.jpg",
                                  "thumb_samll.jpg"}));
    // Checked after the names, so a wrong list is shown before this stops the test.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[0].second, readAll(r.workPath));
    // 500 and 2500 are the start and stop times of 0.5 and 2.5 s in milliseconds.
    EXPECT_TRUE(entries[1].second.contains("<orientation start=\"500\" end=\"2500\" normal=\"80\""));
    const QList<QSize> sizes = {{400, 300}, {120, 120}, {90, 90}, {41, 41}};
    for (int i = 0; i < 4; ++i) {
        const QImage thumb = QImage::fromData(entries[2 + i].second, "JPG");
        EXPECT_EQ(thumb.size(), sizes[i]) << names[2 + i].toStdString();
    }

    // Only the work file and the zip stay.
    EXPECT_EQ(QDir(folder.filePath("upload")).entryList(QDir::Files),
              QStringList({"20140305_090702.mp4", "20140305_090702.mp4.zip"}));
}

TEST_F(VideoUploadPackageTest, AFailedExportLeavesNoFileOfThePackage)
{
    auto r = request("broken.mp4");
    // Only the asset's source is missing; the video path still exists, so the failure comes from
    // the export.
    r.asset.sourcePath = folder.filePath("missing.mp4");
    EXPECT_EQ(build(r), "视频压缩失败");
    EXPECT_EQ(QDir(folder.filePath("upload")).entryList(QDir::Files), QStringList());
}

TEST_F(VideoUploadPackageTest, AZipThatCannotBeWrittenFailsThePackageAndTakesTheWorkFileAway)
{
    const auto r = request("blocked.mp4");
    // A folder where the zip belongs: the zip cannot be put there.
    ASSERT_TRUE(QDir().mkpath(VideoUploadPackage::zipPath(r.workPath)));
    EXPECT_EQ(build(r), "无法写入上传文件");
    // The blocking folder stays, and only files are listed below.
    EXPECT_TRUE(QFileInfo(VideoUploadPackage::zipPath(r.workPath)).isDir());
    EXPECT_EQ(QDir(folder.filePath("upload")).entryList(QDir::Files), QStringList());
}

// The upload folder on a small file system of its own that is read-only, full from the start, or
// fills up once the export is done (the zip is the next to write).
TEST_F(VideoUploadPackageTest, AFullOrReadOnlyDiskIsToldInTheUsersWordsAndLeavesNoPartialFile)
{
    enum class Fault { ReadOnly, FullFromStart, FullAfterExport };
    struct Case {
        const char* name;
        Fault fault;
        QString expected;
    };
    const Case cases[] = {
        {"read-only", Fault::ReadOnly, "无法写入上传文件"},
        {"full from the start", Fault::FullFromStart, "磁盘空间不足"},
        {"full after the export", Fault::FullAfterExport, "磁盘空间不足"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString upload = folder.filePath("upload");
        // A 1 MiB file system mounted over the upload folder.
        ScratchMount disk(upload, 1024 * 1024);
        if (!disk.isMounted()) {
            // GTEST_SKIP ends the whole test, so the remaining cases are skipped as well.
            GTEST_SKIP() << disk.whyNot().toStdString();
        }
        QString filler;
        if (c.fault == Fault::ReadOnly) {
            ASSERT_TRUE(disk.setReadOnly(true));
        }
        if (c.fault == Fault::FullFromStart)
            filler = disk.fillUp();
        // Fills the disk once, at the first progress of 1.0, so the zip, which comes next, has no
        // room.
        onProgress = [&](float p) {
            if (c.fault == Fault::FullAfterExport && p == 1.0f && filler.isEmpty())
                filler = disk.fillUp();
        };
        const auto r = request("20261212_233110.mp4");
        EXPECT_EQ(build(r), c.expected);
        if (c.fault == Fault::FullAfterExport) {
            EXPECT_FLOAT_EQ(lastProgress, 1.0f) << "the export itself had room";
        }
        const QStringList left = QDir(upload).entryList(QDir::Files);
        // When a filler was written it must be the only file left; the read-only case leaves none.
        EXPECT_EQ(left, filler.isEmpty() ? QStringList() : QStringList{"filler"}) << left.join(", ").toStdString();
        // Cleared so the next case does not inherit this case's filling.
        onProgress = nullptr;
    }
}

TEST(UploadPackageFailureTexts, AFullDiskIsToldApartFromOtherWriteErrors)
{
    EXPECT_EQ(UploadPackageFailure::textForWriteError(ENOSPC), "磁盘空间不足");
    EXPECT_EQ(UploadPackageFailure::textForWriteError(EDQUOT), "磁盘空间不足");
    // Zero and every other error listed here get the general write-failure text.
    for (int error : {0, EROFS, EACCES, EIO, EISDIR})
        EXPECT_EQ(UploadPackageFailure::textForWriteError(error), "无法写入上传文件") << error;
}

TEST_F(VideoUploadPackageTest, ATurnedCompositionIsFittedUprightBetweenBlackBands)
{
    // Without colour changes, the frame checks see only the red body and the green mark.
    recipe.changes.clear();
    recipe.markColour = Qt::green; // the stored picture's top-left quarter
    QString error;
    ASSERT_TRUE(Mp4Fixture::write(videoPath, recipe, &error)) << error.toStdString();
    auto r = request("turned.mp4");
    r.asset.hasVideoComposition = true;
    r.asset.quarterTurns = 1; // a quarter clockwise: the stored top-left comes to the top right
    ASSERT_EQ(build(r), QString());

    FrameGrabber grabber(r.workPath);
    ASSERT_TRUE(grabber.isOpen());
    // The size stays 852x480 with rotation 0, so the turn is drawn into the pixels rather than
    // tagged.
    EXPECT_EQ(grabber.info().size, QSize(852, 480));
    EXPECT_EQ(grabber.info().rotation, 0);
    const QImage picture = grabber.frameAt(std::chrono::milliseconds(500));
    // 90x160 fitted into 852x480 is 270x480 at x 290.
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(picture, 100, 240), Qt::black));
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(picture, 750, 240), Qt::black));
    // The stored top-left quarter, turned a quarter clockwise, covers x 135 to 270 and y 0 to 240
    // of the 270x480 picture.
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(picture, 290 + 250, 30), Qt::green));
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(picture, 290 + 20, 30), Qt::red));
    // The lower middle keeps the clip's red.
    EXPECT_TRUE(ColourSampler::near(ColourSampler::around(picture, 290 + 135, 400), Qt::red));
}
