#include "MediaExaminer.h"
#include "PulsePipeMicrophone.h"
#include "PulseTestSource.h"
#include "Store.h"
#include "VideoInfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A recording process ended from outside, as a session manager or a crash ends it, and the
// next start of it.
class RecordingEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PulseTestSource::serverAvailable() || !qEnvironmentVariableIsSet("VANTELOR_TEST_DISPLAY"))
            GTEST_SKIP() << "no test X server and PulseAudio daemon (run through scripts/test)";
        ASSERT_TRUE(home.isValid());
    }

    // Starts the recording process on the test home and waits until it records.
    void start(QProcess& child)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTELOR_HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("DISPLAY", qEnvironmentVariable("VANTELOR_TEST_DISPLAY"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(RECORDING_CHILD), {});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(20000));
        ASSERT_EQ(child.readLine().trimmed(), "recording");
    }

    static void signal(QProcess& child, int number) { ::kill(static_cast<pid_t>(child.processId()), number); }

    QDir saved() const { return QDir(home.filePath("Documents/我的视频")); }
    QDir temp() const { return QDir(home.filePath("Documents/VideoTemp")); }
    QStringList works() const { return saved().entryList({"*.mp4"}, QDir::Files); }

    // A work of about the seconds, with pictures and sound, that decodes, and its row and XML.
    void expectPlayableWork(const QString& name, double seconds)
    {
        const QString path = saved().filePath(name);
        const MediaFacts facts = MediaExaminer::inspect(path);
        ASSERT_TRUE(facts.opened) << name.toStdString();
        EXPECT_NEAR(facts.duration, seconds, 1.5);
        ASSERT_NE(facts.first("video"), nullptr);
        ASSERT_NE(facts.first("audio"), nullptr);
        EXPECT_GT(MediaExaminer::decodedFrameCount(path), static_cast<int>(seconds * 12 * 0.8));
        EXPECT_GT(MediaExaminer::audioLevel(path), 0.01);
        EXPECT_TRUE(QFileInfo::exists(path + ".xml"));
        Store store(home.filePath("Vantelor.sqlite"));
        ASSERT_TRUE(store.open());
        EXPECT_TRUE(VideoInfo::findByVideoName(name, store).has_value()) << name.toStdString();
    }

    QTemporaryDir home;
};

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

    QProcess next;
    start(next);
    const QDeadlineTimer deadline(20s);
    while (works().isEmpty() && !deadline.hasExpired())
        std::this_thread::sleep_for(100ms);
    signal(next, SIGTERM); // after a few seconds: its own recording is too short to keep
    ASSERT_TRUE(next.waitForFinished(30000));

    ASSERT_EQ(works().size(), 1);
    expectPlayableWork(works().first(), 9.5);
    EXPECT_FALSE(part.exists()) << "cut-off merges are removed at start";
    EXPECT_TRUE(QDir(temp().filePath("unsaved")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
