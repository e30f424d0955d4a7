#include "MediaExaminer.h"
#include "PulsePipeMicrophone.h"
#include "RecordingProcessTest.h"
#include "ScratchMount.h"
#include "SmallDisk.h"
#include "StartStamp.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A recording process ended from outside, as a session manager or a crash ends it, and the
// next start of it.
using RecordingEndTest = RecordingProcessTest;

TEST_F(RecordingEndTest, SigtermWhileRecordingSavesTheRecordingBeforeTheProcessEnds)
{
    QProcess child;
    start(child);
    std::this_thread::sleep_for(9500ms);
    signal(child, SIGTERM);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    ASSERT_EQ(works().size(), 1) << "saved: " << saved().entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    expectPlayableWork(works().first(), 9.5);
    EXPECT_TRUE(temp().entryList(QDir::Files).isEmpty()) << "the raw files went with the save";
}

// Closing the window is how a desktop user quits: the recording is stopped and saved as by the
// stop button before the process ends.
TEST_F(RecordingEndTest, ClosingTheWindowWhileRecordingSavesTheRecordingBeforeTheProcessEnds)
{
    QProcess child;
    start(child, {"--window"}, "xcb");
    ASSERT_TRUE(child.canReadLine() || child.waitForReadyRead(10000));
    const QByteArray line = child.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("window ")) << line.toStdString();
    const auto window = static_cast<xcb_window_t>(line.mid(7).toULongLong());
    std::this_thread::sleep_for(9500ms);
    closeWindow(window);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);

    ASSERT_EQ(works().size(), 1) << "saved: " << saved().entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    expectPlayableWork(works().first(), 9.5);
    EXPECT_TRUE(temp().entryList(QDir::Files).isEmpty()) << "the raw files went with the save";
}

TEST_F(RecordingEndTest, AQuitBySignalEndsThePictureAndTheSoundTogether)
{
    // The microphone's reader starved for 600 ms, as on a busy machine: that sound is lost.
    PulsePipeMicrophone microphone(4000ms, 600ms);
    ASSERT_TRUE(microphone.isLoaded());
    QProcess child;
    start(child);
    std::this_thread::sleep_for(9500ms);
    signal(child, SIGTERM);
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_EQ(works().size(), 1);

    const MediaFacts facts = MediaExaminer::inspect(saved().filePath(works().first()));
    const StreamFacts* video = facts.first("video");
    const StreamFacts* audio = facts.first("audio");
    ASSERT_TRUE(video && audio);
    EXPECT_NEAR(audio->duration / video->duration, 1.0, 0.015)
        << "picture " << video->duration << " s, sound " << audio->duration << " s";
}

TEST_F(RecordingEndTest, AKilledRecordingBecomesAWorkAtTheNextStart)
{
    QProcess killed;
    start(killed);
    std::this_thread::sleep_for(9500ms);
    signal(killed, SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));
    EXPECT_TRUE(works().isEmpty());
    ASSERT_TRUE(temp().exists("video_0.mp4"));
    // A merge cut off by an earlier kill leaves its hidden part file.
    QFile part(saved().filePath(".20140101_000000.mp4.part"));
    ASSERT_TRUE(part.open(QIODevice::WriteOnly));
    part.write("half a merge");
    part.close();

    startAgainUntilAWorkIsSaved();

    ASSERT_EQ(works().size(), 1);
    expectPlayableWork(works().first(), 9.5);
    EXPECT_FALSE(part.exists()) << "cut-off merges are removed at start";
    EXPECT_TRUE(QDir(temp().filePath("unsaved")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// A home the recording cannot write in: the user learns it at the start, and nothing runs.
TEST_F(RecordingEndTest, AHomeThatCannotBeWrittenSaysSoAtTheStart)
{
    ScratchMount readOnly(home.filePath("read-only"), 4 * 1024 * 1024);
    if (!readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot().toStdString();
    // A home that was in use: its folders are there.
    const QDir documents(QDir(readOnly.path()).filePath("Documents"));
    ASSERT_TRUE(documents.mkpath("VideoTemp") && documents.mkpath("我的视频"));
    ASSERT_TRUE(readOnly.setReadOnly(true));

    QProcess child;
    start(child, {}, "offscreen", readOnly.path());
    const QList<QByteArray> lines = readUntil(child, "banner ", 5s);
    signal(child, SIGTERM);
    ASSERT_TRUE(child.waitForFinished(30000));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(QString::fromUtf8(lines.last()), QStringLiteral("banner 无法写入录像文件，录制未开始"));
    ASSERT_TRUE(readOnly.setReadOnly(false));
}

} // namespace

namespace {

struct DiskFullCase {
    const char* name;
    std::chrono::milliseconds fillAfter;
    bool kept; // 8 s or more of whole pictures before the disk was full
};

void PrintTo(const DiskFullCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordingDiskFullTest : public RecordingEndTest, public ::testing::WithParamInterface<DiskFullCase> {};

// A disk that fills up while recording: what the user is told agrees with what happens to the
// recording, and no work saved afterwards holds a damaged picture or sound frame.
TEST_P(RecordingDiskFullTest, TellsWhatHappensAndSavesNoDamagedFrame)
{
    const DiskFullCase c = GetParam();
    disk = std::make_unique<SmallDisk>(home.path());
    if (!disk->isFilesystem())
        qInfo() << "no tmpfs to fill; the recording's file-size limit stands in for a full disk";
    QProcess child;
    start(child);
    std::this_thread::sleep_for(c.fillAfter);
    ASSERT_TRUE(disk->fill(child, temp().filePath("video_0.mp4")));
    const QList<QByteArray> lines = readUntil(child, "banner ", 20s);
    ASSERT_FALSE(lines.isEmpty()) << "no message";
    const QString banner = QString::fromUtf8(lines.last().mid(7));
    const QString keptText = disk->isFilesystem() ? QStringLiteral("磁盘已满，已录部分下次启动时保存")
                                                  : QStringLiteral("录制中断，已录部分下次启动时保存");
    EXPECT_EQ(banner, c.kept ? keptText : QStringLiteral("视频保存失败，自动丢弃"));

    // At once: the whole part kept for the next start, or nothing left.
    const QDir kept(temp().filePath("unsaved"));
    const QStringList keptRecordings = kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_FALSE(temp().exists("video_0.mp4"));
    EXPECT_FALSE(temp().exists("audio_0.m4a"));
    if (c.kept) {
        ASSERT_EQ(keptRecordings.size(), 1);
        for (const char* raw : {"video_0.mp4", "audio_0.m4a"}) {
            const QString path = QDir(kept.filePath(keptRecordings.first())).filePath(raw);
            EXPECT_EQ(MediaExaminer::decodeProblems(path).join("; ").toStdString(), "") << raw;
            // Stamps written once the disk was full (the stop, a time 0 rewritten) replaced none
            // that was good.
            EXPECT_TRUE(StartStamp::read(path).has_value()) << raw;
            for (const QString& stamp : StartStamp::pathsFor(path))
                EXPECT_TRUE(!QFileInfo::exists(stamp) || QFileInfo(stamp).size() > 0) << stamp.toStdString();
        }
    } else {
        EXPECT_TRUE(keptRecordings.isEmpty()) << keptRecordings.join(' ').toStdString();
    }
    signal(child, SIGTERM);
    ASSERT_TRUE(child.waitForFinished(30000));

    disk->free();
    QProcess next;
    start(next);
    std::this_thread::sleep_for(1s);
    signal(next, SIGTERM); // waits for the kept recordings' merge; its own is too short to keep
    ASSERT_TRUE(next.waitForFinished(60000));

    if (!c.kept) {
        EXPECT_TRUE(works().isEmpty()) << works().join(' ').toStdString();
        return;
    }
    ASSERT_EQ(works().size(), 1) << works().join(' ').toStdString();
    const QString work = saved().filePath(works().first());
    EXPECT_EQ(MediaExaminer::decodeProblems(work).join("; ").toStdString(), "");
    const MediaFacts facts = MediaExaminer::inspect(work);
    ASSERT_NE(facts.first("video"), nullptr);
    EXPECT_GE(facts.first("video")->duration, 8.0);
    // The recording ended at the first file that could not be written, sound or pictures.
    ASSERT_NE(facts.first("audio"), nullptr);
    EXPECT_NEAR(facts.first("audio")->duration, facts.first("video")->duration, 1.0);
    EXPECT_TRUE(kept.entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordingDiskFullTest,
                         ::testing::Values(DiskFullCase{"WholePartKept", 11500ms, true},
                                           DiskFullCase{"TooShortDiscarded", 4000ms, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
