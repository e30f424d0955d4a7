#include "AacFileWriter.h"
#include "H264FileWriter.h"
#include "MediaExaminer.h"
#include "MediaProbe.h"
#include "RecordScreen.h"
#include "ScratchMount.h"
#include "TestHelpers.h"
#include "StartStamp.h"
#include "UnsavedRecordings.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtEndian>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Raw files as the recorders write them (fragmented), of a moving picture and a tone (as long
// as the pictures unless told).
void writeRawRecording(const QDir& folder, double seconds, double soundSeconds = 0)
{
    constexpr int fps = 12;
    H264FileWriter video;
    H264FileWriter::Settings settings{160, 120, fps, 200000, 1};
    settings.fragmented = true;
    ASSERT_TRUE(video.open(folder.filePath("video_0.mp4"), settings));
    AVFrame* picture = video.allocateFrame();
    const int frames = static_cast<int>(seconds * fps);
    for (int n = 0; n < frames; ++n) {
        ASSERT_GE(av_frame_make_writable(picture), 0);
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? 60 : 120;
            for (int y = 0; y < rows; ++y)
                std::memset(picture->data[plane] + y * picture->linesize[plane], (n * 7 + y + plane * 50) & 0xff,
                            static_cast<std::size_t>(picture->linesize[plane]));
        }
        ASSERT_TRUE(video.write(picture, n));
    }
    av_frame_free(&picture);
    ASSERT_TRUE(video.finish());

    AacFileWriter audio;
    ASSERT_TRUE(audio.open(folder.filePath("audio_0.m4a"), {44100, 2, 64000, true}));
    const int samples = static_cast<int>((soundSeconds > 0 ? soundSeconds : seconds) * 44100);
    std::vector<std::int16_t> tone(2 * static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 44100.0));
    ASSERT_TRUE(audio.write(tone.data(), samples));
    ASSERT_TRUE(audio.finish());
}

// Cuts the file in the middle of its last 'mdat' box, as a full disk or a kill leaves it.
void cutInsideLastFragment(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    const qsizetype type = bytes.lastIndexOf("mdat");
    ASSERT_GT(type, 4);
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + type - 4);
    ASSERT_TRUE(file.resize(type - 4 + size / 2));
}

// One start's recovery; the works it saved. Merging works of hours takes a while on a busy
// machine: the wait ends when the recovery says it is done.
QStringList recover(UnsavedRecordings& unsaved)
{
    QStringList saved;
    bool done = false;
    unsaved.recover([&](const QStringList& paths) {
        saved = paths;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, 180s));
    testing_support::spinEventLoop(50ms);
    return saved;
}

class UnsavedRecordingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup.videoTempDirectory = testing_support::freshFolder("VideoTemp");
        setup.videoSaveDirectory = testing_support::freshFolder("我的视频");
        setup.registerVideo = [this](const QString& name) {
            registered << name;
            return true;
        };
    }

    QDir keptRecording(const QString& name) const
    {
        QDir folder(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).filePath(name));
        folder.mkpath(".");
        return folder;
    }

    QStringList works() const { return QDir(setup.videoSaveDirectory).entryList({"*.mp4"}, QDir::Files); }

    RecordingSetup setup;
    QStringList registered;
};

TEST_F(UnsavedRecordingsTest, KeptRecordingsAreSavedFrom8SecondsOfWholePicturesOn)
{
    const struct {
        const char* name;
        double seconds;
        bool cut; // the last fragment cut off part way
        bool saved;
    } cases[] = {{"20261212_100000", 4.8, false, false},
                 {"20261212_110000", 8.0, true, false}, // 7.5 s once the cut fragment is gone
                 {"20261212_120000", 9.0, false, true},
                 {"20261212_130000", 10.0, true, true}};
    for (const auto& c : cases) {
        const QDir folder = keptRecording(c.name);
        writeRawRecording(folder, c.seconds);
        if (c.cut) {
            cutInsideLastFragment(folder.filePath("video_0.mp4"));
            cutInsideLastFragment(folder.filePath("audio_0.m4a"));
        }
    }
    UnsavedRecordings unsaved(setup);
    recover(unsaved);

    QStringList expected;
    for (const auto& c : cases) {
        if (c.saved)
            expected << QString(c.name) + ".mp4";
        EXPECT_FALSE(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).exists(c.name)) << c.name;
    }
    EXPECT_EQ(works(), expected);
    EXPECT_EQ(registered, expected);
    for (const QString& work : works()) {
        const QString path = QDir(setup.videoSaveDirectory).filePath(work);
        EXPECT_EQ(MediaExaminer::decodeProblems(path).join("; ").toStdString(), "") << work.toStdString();
        EXPECT_GE(MediaExaminer::decodedFrameCount(path), 8 * 12) << work.toStdString();
    }
    EXPECT_TRUE(unsaved.givenUp().isEmpty());
}

// A killed recording is named by when it began: the end its files last recorded, less its
// whole pictures, however long ago that was and whatever cutting its torn tail does to the file.
TEST_F(UnsavedRecordingsTest, ALeftoverOfAKilledRecordingIsNamedByItsStartTime)
{
    const QDir temp(setup.videoTempDirectory);
    writeRawRecording(temp, 10.0);
    for (const char* raw : {"video_0.mp4", "audio_0.m4a"}) {
        cutInsideLastFragment(temp.filePath(raw));
        QFile file(temp.filePath(raw));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 12, 1), QTime(12, 0, 30)), QFileDevice::FileModificationTime));
    }
    UnsavedRecordings unsaved(setup);
    recover(unsaved);

    ASSERT_EQ(works().size(), 1);
    // 9.5 s of whole pictures remain of the 10 s that ended at 12:00:30.
    EXPECT_EQ(works().first(), QStringLiteral("20261201_120020.mp4"));
}

// A kill while a stamp was rewritten leaves the rewrite's temporary file beside the stamp, which
// still holds the last whole one: the next start removes it, whatever becomes of the recording.
TEST_F(UnsavedRecordingsTest, WhatAKillLeftOfAStampsRewriteGoesAtTheNextStart)
{
    const struct {
        const char* name;
        double seconds;
        bool holdsRecording; // the saved work holds it whole, else the raw files are set aside
        bool markedSaved;    // saved at an earlier start, where they could not be set aside
    } cases[] = {{"saved", 10.0, true, false},
                 {"too short to keep", 4.0, true, false},
                 {"set aside beside its work", 10.0, false, false},
                 {"saved before", 10.0, true, true}};
    const QDir temp(setup.videoTempDirectory);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(temp.path()).removeRecursively() && temp.mkpath("."));
        writeRawRecording(temp, c.seconds);
        ASSERT_TRUE(StartStamp::write(temp.filePath("video_0.mp4"), StartStamp::Clock::now() - 20s));
        ASSERT_TRUE(StartStamp::writeClockRate(temp.filePath("audio_0.m4a"), 44100.2));
        for (const char* unfinished : {"video_0.mp4.stopped.tmp", "audio_0.m4a.rate.tmp"}) {
            QFile file(temp.filePath(unfinished));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("1234");
        }
        if (c.markedSaved) {
            ASSERT_TRUE(QFile(temp.filePath("video_0.mp4.saved")).open(QIODevice::WriteOnly));
        }
        setup.savedWorkCheck = [&c](const MediaRemuxer::Request&, const MediaRemuxer::Result&) {
            return c.holdsRecording;
        };
        UnsavedRecordings unsaved(setup);
        recover(unsaved);

        QStringList left;
        for (QDirIterator files(temp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();)
            left << temp.relativeFilePath(files.next());
        EXPECT_TRUE(left.filter(".tmp").isEmpty()) << left.join(' ').toStdString();
        EXPECT_TRUE(temp.entryList(QDir::Files | QDir::Hidden).isEmpty()) << left.join(' ').toStdString();
    }
}

TEST_F(UnsavedRecordingsTest, AKeptRecordingThatCannotBeSavedIsGivenUpAfterThreeStartsAndReportedOnce)
{
    writeRawRecording(keptRecording("20261212_140000"), 9.0);
    // A file where the saved-video folder should be: every merge fails.
    QFile blocker(setup.videoSaveDirectory);
    QDir(setup.videoSaveDirectory).removeRecursively();
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The tests after this one in the process want the folder back.
    const auto restoreFolder = qScopeGuard([&] {
        blocker.remove();
        QDir().mkpath(setup.videoSaveDirectory);
    });

    const QString failed = QDir(UnsavedRecordings::failedFolder(setup.videoTempDirectory)).filePath("20261212_140000");
    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        UnsavedRecordings unsaved(setup);
        EXPECT_TRUE(recover(unsaved).isEmpty());
        EXPECT_EQ(unsaved.givenUp(), start == 3 ? QStringList{"20261212_140000"} : QStringList());
        EXPECT_EQ(QDir(failed).exists("video_0.mp4"), start >= 3);
    }
    EXPECT_TRUE(registered.isEmpty());
}

// A microphone that stopped delivering early (a stalling headset) leaves 5 s of sound beside 30 s
// of pictures: every picture is saved, the sound ends where it ended, and nothing is set aside.
TEST_F(UnsavedRecordingsTest, AKeptRecordingWhoseSoundStoppedEarlyKeepsEveryPicture)
{
    writeRawRecording(keptRecording("20261212_150000"), 30.0, 5.0);
    UnsavedRecordings unsaved(setup);
    ASSERT_EQ(recover(unsaved).size(), 1);

    const MediaFacts facts = MediaExaminer::inspect(QDir(setup.videoSaveDirectory).filePath("20261212_150000.mp4"));
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("video")->duration, 30.0, 0.2);
    EXPECT_NEAR(facts.first("audio")->duration, 5.0, 0.1);
    EXPECT_TRUE(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(unsaved.keptAside().isEmpty());
}

// Sound that began before the pictures, of which only its last packet lies under them: the work
// holds that one packet, whose track does not say how long it lasts (the container's length is
// the pictures'), and nothing of the recording is missing, so nothing is set aside.
TEST_F(UnsavedRecordingsTest, AWorkWhoseSoundIsOnePacketHoldsItsRecording)
{
    const QDir folder = keptRecording("20261212_153000");
    writeRawRecording(folder, 9.0, 1.9);
    const QString video = folder.filePath("video_0.mp4");
    const QString audio = folder.filePath("audio_0.m4a");
    const std::optional<MediaInfo> sound = MediaProbe::probe(audio);
    ASSERT_TRUE(sound && sound->hasAudio);
    const StartStamp::Clock::time_point pictures(1000s);
    ASSERT_TRUE(StartStamp::write(video, pictures));
    // Its last 30 ms lie under the pictures.
    ASSERT_TRUE(StartStamp::write(audio, pictures - sound->audioDuration + 30ms));
    UnsavedRecordings unsaved(setup);
    ASSERT_EQ(recover(unsaved).size(), 1);

    const MediaFacts facts = MediaExaminer::inspect(QDir(setup.videoSaveDirectory).filePath("20261212_153000.mp4"));
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_EQ(facts.first("audio")->packets, 1);
    EXPECT_NEAR(facts.first("video")->duration, 9.0, 0.1);
    EXPECT_TRUE(unsaved.keptAside().isEmpty());
    EXPECT_FALSE(QDir(UnsavedRecordings::failedFolder(setup.videoTempDirectory)).exists());
}

// A saved work that may lack part of its recording: the raw files go aside where nothing merges
// them, the user hears of it once, and the recording never becomes a second work, even where
// setting aside fails (here a file stands where the folder for it belongs) until it succeeds.
TEST_F(UnsavedRecordingsTest, RawFilesOfAWorkThatMayLackPartAreSetAsideOnceAndNeverMergedAgain)
{
    setup.savedWorkCheck = [](const MediaRemuxer::Request&, const MediaRemuxer::Result&) { return false; };
    writeRawRecording(keptRecording("20261212_160000"), 9.0);
    const QString failed = UnsavedRecordings::failedFolder(setup.videoTempDirectory);
    QFile blocker(failed);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        UnsavedRecordings unsaved(setup);
        EXPECT_EQ(recover(unsaved).size(), start == 1 ? 1 : 0);
        EXPECT_TRUE(unsaved.keptAside().isEmpty());
        EXPECT_EQ(works(), QStringList{"20261212_160000.mp4"});
    }
    ASSERT_TRUE(blocker.remove());
    for (int start = 4; start <= 5; ++start) {
        SCOPED_TRACE(start);
        UnsavedRecordings unsaved(setup);
        EXPECT_TRUE(recover(unsaved).isEmpty());
        EXPECT_EQ(unsaved.keptAside(), start == 4 ? QStringList{"20261212_160000"} : QStringList());
        EXPECT_EQ(works(), QStringList{"20261212_160000.mp4"});
    }
    const QDir aside(QDir(failed).filePath("20261212_160000"));
    EXPECT_TRUE(aside.exists("video_0.mp4") && aside.exists("audio_0.m4a"));
    EXPECT_FALSE(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).exists("20261212_160000"));
    EXPECT_EQ(registered, QStringList{"20261212_160000.mp4"});
}

// What is set aside is a recording's only whole copy, a recording given up or the raw files
// beside a work that may lack part of them: each is kept for the month the user was told,
// whatever room it and the others take, and goes after it.
TEST_F(UnsavedRecordingsTest, WhatIsSetAsideGoesAfterItsTimeWhateverRoomItTakes)
{
    constexpr qint64 gib = qint64(1) << 30;
    struct Entry {
        const char* name;
        int daysOld;
        qint64 bytes; // sparse: takes no room
        bool givenUp; // failed its attempts, else the raw files beside a work that may lack part
    };
    const struct {
        const char* name;
        QList<Entry> entries;
        QStringList left;
    } cases[] = {
        {"a month old",
         {{"20261001_100000", UnsavedRecordings::keptAsideDays + 1, 1024, true},
          {"20261002_100000", UnsavedRecordings::keptAsideDays + 1, 1024, false},
          {"20261120_100000", 20, 1024, false},
          {"20261211_100000", 1, 1024, true}},
         {"20261120_100000", "20261211_100000"}},
        {"a work that may lack part, 20 days old, beside newer entries of more than 2 GiB",
         {{"20261110_100000", 20, gib / 4 * 3, false},
          {"20261120_100000", 10, gib, false},
          {"20261201_100000", 2, gib, true},
          {"20261211_100000", 1, gib / 4, false}},
         {"20261110_100000", "20261120_100000", "20261201_100000", "20261211_100000"}},
        {"the newest alone over 2 GiB",
         {{"20261120_100000", 10, gib / 2, false}, {"20261212_100000", 0, 4 * gib, false}},
         {"20261120_100000", "20261212_100000"}},
    };
    const QDir failed(UnsavedRecordings::failedFolder(setup.videoTempDirectory));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(failed.path()).removeRecursively());
        for (const Entry& entry : c.entries) {
            const QDir folder(failed.filePath(entry.name));
            ASSERT_TRUE(folder.mkpath("."));
            QFile raw(folder.filePath("video_0.mp4"));
            ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
            ASSERT_TRUE(raw.resize(entry.bytes));
            raw.close();
            if (entry.givenUp) {
                ASSERT_TRUE(QFile(folder.filePath("attempts-3")).open(QIODevice::WriteOnly));
            }
            const timespec when{QDateTime::currentDateTime().addDays(-entry.daysOld).addSecs(-60).toSecsSinceEpoch(), 0};
            const timespec times[2] = {when, when};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder.path()).constData(), times, 0), 0);
        }
        UnsavedRecordings unsaved(setup);
        recover(unsaved);
        EXPECT_EQ(failed.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString(),
                  c.left.join(' ').toStdString());
    }
}

// Runs ffmpeg with these arguments; its errors when it fails.
QString runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return QStringLiteral("ffmpeg failed: ") + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    return {};
}

// Raw files of a long recording, as the recorders fragment them, of tiny pictures and silence
// as long as the pictures really took: the silence is a minute's encoded once and copied over and
// over, which takes seconds.
QString writeLongRawRecording(const QDir& folder, int fps, double seconds, double soundSeconds)
{
    const QString minute = folder.filePath("minute.m4a");
    const QString fragmented = QStringLiteral("+frag_keyframe+empty_moov");
    for (const QString& error :
         {runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=gray:s=16x16:r=%1").arg(fps), "-t",
                     QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(fps),
                     "-movflags", fragmented, folder.filePath("video_0.mp4")}),
          runFfmpeg({"-f", "lavfi", "-i", "anullsrc=r=44100:cl=stereo", "-t", "60", "-c:a", "aac", "-b:a", "64k",
                     minute}),
          runFfmpeg({"-stream_loop", "-1", "-i", minute, "-t", QString::number(soundSeconds), "-c", "copy", "-movflags",
                     fragmented, folder.filePath("audio_0.m4a")})}) {
        if (!error.isEmpty())
            return error;
    }
    QFile::remove(minute);
    return {};
}

// Hours of pictures on a sound card measured a little off the system's clock: the merge fits them
// to the card's clock, and however its time base rounds that fit, a work that holds every
// picture and all the sound is saved as whole, and its raw files go.
TEST_F(UnsavedRecordingsTest, ALongWorkOnAMeasuredCardHoldsItsRecording)
{
    const struct {
        const char* name;
        int fps;
        double hours;
        double cardRate; // frames per second of a 44100 Hz card, as measured
    } cases[] = {{"20261212_170000", 15, 5.0, 44099.9}, {"20261212_230000", 12, 6.0, 44100.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QDir folder = keptRecording(c.name);
        const double seconds = c.hours * 3600;
        // The pictures' stamps run fast by the whole-millisecond frame interval; the sound runs on
        // the card's clock.
        const double realSeconds = seconds * RecordScreen::pacedSecondsPerSecond(c.fps);
        const QString error = writeLongRawRecording(folder, c.fps, seconds, realSeconds * c.cardRate / 44100);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const StartStamp::Clock::time_point start(1000s);
        ASSERT_TRUE(StartStamp::write(folder.filePath("video_0.mp4"), start));
        ASSERT_TRUE(StartStamp::write(folder.filePath("audio_0.m4a"), start));
        ASSERT_TRUE(StartStamp::writeClockRate(folder.filePath("audio_0.m4a"), c.cardRate));
    }
    UnsavedRecordings unsaved(setup);
    EXPECT_EQ(recover(unsaved).size(), 2);

    EXPECT_TRUE(unsaved.keptAside().isEmpty());
    EXPECT_FALSE(QDir(UnsavedRecordings::failedFolder(setup.videoTempDirectory)).exists());
    EXPECT_TRUE(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).isEmpty());
    EXPECT_EQ(registered, QStringList({"20261212_170000.mp4", "20261212_230000.mp4"}));
}

// A disk that stays full: nothing counts against the recording, nothing of it goes, the user is
// told once; once room comes back it is saved.
TEST(UnsavedRecordingsOnAFullDisk, AKeptRecordingWaitsForSpaceAndIsSavedOnceThereIsRoom)
{
    ScratchMount disk(testing_support::freshFolder("full-disk"), 2 * 1024 * 1024);
    if (!disk.isMounted())
        GTEST_SKIP() << disk.whyNot().toStdString();
    RecordingSetup setup;
    setup.videoTempDirectory = QDir(disk.path()).filePath("VideoTemp");
    setup.videoSaveDirectory = QDir(disk.path()).filePath("我的视频");
    QStringList registered;
    setup.registerVideo = [&registered](const QString& name) {
        registered << name;
        return true;
    };
    const QDir kept(QDir(UnsavedRecordings::keptFolder(setup.videoTempDirectory)).filePath("20261212_140000"));
    ASSERT_TRUE(kept.mkpath("."));
    writeRawRecording(kept, 9.0);
    const QStringList files = kept.entryList(QDir::Files, QDir::Name);
    const QString filler = disk.fillUp();
    ASSERT_FALSE(filler.isEmpty());

    for (int start = 1; start <= 4; ++start) {
        SCOPED_TRACE(start);
        UnsavedRecordings unsaved(setup);
        EXPECT_TRUE(recover(unsaved).isEmpty());
        EXPECT_EQ(unsaved.waitingForSpace(), start == 1 ? QStringList{"20261212_140000"} : QStringList());
        EXPECT_TRUE(unsaved.givenUp().isEmpty());
        for (const QString& name : files)
            EXPECT_TRUE(kept.exists(name)) << name.toStdString();
    }
    EXPECT_FALSE(QDir(UnsavedRecordings::failedFolder(setup.videoTempDirectory)).exists());

    ASSERT_TRUE(QFile::remove(filler));
    UnsavedRecordings unsaved(setup);
    const QStringList saved = recover(unsaved);
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(MediaExaminer::decodeProblems(saved.first()).join("; ").toStdString(), "");
    EXPECT_GE(MediaExaminer::decodedFrameCount(saved.first()), 8 * 12);
    EXPECT_FALSE(kept.exists());
    EXPECT_EQ(registered, QStringList{"20261212_140000.mp4"});
}

} // namespace

namespace {

struct LeftoverCase {
    const char* name;
    double pictures;
    double sound;
};

void PrintTo(const LeftoverCase& c, std::ostream* out)
{
    *out << c.name;
}

class LeftoverEndTest : public UnsavedRecordingsTest, public ::testing::WithParamInterface<LeftoverCase> {};

// A kill or a full disk cuts the two raw files at different points. The saved work ends where
// both hold, its raw files go with the save (it holds all there was to keep), and it is named by
// the moment its pictures began.
TEST_P(LeftoverEndTest, EndsBothStreamsWhereBothHoldAndIsNamedByItsStartStamp)
{
    const LeftoverCase c = GetParam();
    const QDir temp(setup.videoTempDirectory);
    writeRawRecording(temp, c.pictures, c.sound);
    const auto now = StartStamp::Clock::now();
    const QDateTime wallNow = QDateTime::currentDateTime();
    for (const char* raw : {"video_0.mp4", "audio_0.m4a"}) {
        ASSERT_TRUE(StartStamp::write(temp.filePath(raw), now - 100s));
        QFile file(temp.filePath(raw));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The last write 12.5 s after the start: well after the whole pictures' end.
        ASSERT_TRUE(file.setFileTime(wallNow.addMSecs(-100000 + 12500), QFileDevice::FileModificationTime));
    }
    UnsavedRecordings unsaved(setup);
    recover(unsaved);

    ASSERT_EQ(works().size(), 1);
    const QDateTime named = QDateTime::fromString(works().first().chopped(4), "yyyyMMdd_HHmmss");
    EXPECT_LE(std::abs(named.secsTo(wallNow.addSecs(-100))), 1) << works().first().toStdString();
    const MediaFacts facts = MediaExaminer::inspect(QDir(setup.videoSaveDirectory).filePath(works().first()));
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    EXPECT_NEAR(facts.first("audio")->duration, facts.first("video")->duration, 0.05);
    EXPECT_NEAR(facts.first("video")->duration, std::min(c.pictures, c.sound), 0.1);
    const QDir keptFolder(UnsavedRecordings::keptFolder(setup.videoTempDirectory));
    EXPECT_TRUE(keptFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty())
        << "left: " << keptFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cuts, LeftoverEndTest,
                         ::testing::Values(LeftoverCase{"SoundLonger", 10.667, 11.865},
                                           LeftoverCase{"PicturesLonger", 11.865, 10.667}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
