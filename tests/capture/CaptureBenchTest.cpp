#include "MediaExaminer.h"
#include "PulseTestSource.h"
#include "SmallDisk.h"
#include "UnsavedRecordings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Seconds of whole pictures in a picture file that is still being written.
double recordedSeconds(const QString& path)
{
    const MediaFacts facts = MediaExaminer::inspect(path);
    const StreamFacts* video = facts.first("video");
    return video ? video->duration : 0.0;
}

// The bench's own lines, without the encoders' statistics.
QString benchLog(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QLatin1Char('[')) || line.startsWith("thread "); });
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The capture bench, run as the comparison scripts run it, on a disk that fills up once its
// recording is long enough to keep: it ends as soon as the recording has been kept for the next
// start, says that the disk is full, and exits with a failure.
TEST(CaptureBench, EndsWhenAFullDiskStopsTheRecording)
{
    if (!PulseTestSource::serverAvailable() || !qEnvironmentVariableIsSet("VANTELOR_TEST_DISPLAY"))
        GTEST_SKIP() << "no test X server and PulseAudio daemon (run through scripts/test)";
    QTemporaryDir home;
    QTemporaryDir logs;
    ASSERT_TRUE(home.isValid() && logs.isValid());
    SmallDisk disk(home.path());
    QProcess bench;
    bench.setStandardOutputFile(logs.filePath("out"));
    bench.setStandardErrorFile(logs.filePath("err"));
    bench.start(QStringLiteral(CAPTURE_BENCH), {"--display", qEnvironmentVariable("VANTELOR_TEST_DISPLAY"),
                                                "--seconds", "600", "--preset", "0", "--out", home.path()});
    ASSERT_TRUE(bench.waitForStarted(10000));

    const QString pictures = QDir(home.path()).filePath("Documents/VideoTemp/video_0.mp4");
    const double keptAfter = UnsavedRecordings::shortestKeptSeconds + 1;
    const QDeadlineTimer deadline(60s);
    while (recordedSeconds(pictures) < keptAfter && bench.state() == QProcess::Running && !deadline.hasExpired())
        bench.waitForFinished(200);
    ASSERT_GE(recordedSeconds(pictures), keptAfter)
        << (bench.state() == QProcess::Running ? "still recording" : "ended, status " + std::to_string(bench.exitCode()))
        << ":\n" << benchLog(logs.filePath("err")).toStdString();
    ASSERT_TRUE(disk.fill(bench, pictures));

    ASSERT_TRUE(bench.waitForFinished(60000)) << "still running after the disk filled:\n"
                                               << benchLog(logs.filePath("err")).toStdString();
    EXPECT_EQ(bench.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(bench.exitCode(), 1);
    // Where no disk could be mounted, a file-size limit stands in: the error is then the file's own.
    const QString outcome = disk.isFilesystem() ? "not saved, the disk is full: kept for the next start"
                                                : ": kept for the next start";
    EXPECT_TRUE(benchLog(logs.filePath("err")).contains(outcome)) << benchLog(logs.filePath("err")).toStdString();
}
