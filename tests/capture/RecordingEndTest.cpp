#include "MediaExaminer.h"
#include "PulsePipeMicrophone.h"
#include "PulseTestSource.h"
#include "ScratchMount.h"
#include "SmallDisk.h"
#include "StartStamp.h"
#include "Store.h"
#include "VideoInfo.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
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

    // Starts the recording process on the test home (or another) and waits until it records.
    void start(QProcess& child, const QStringList& arguments = {}, const QString& platform = "offscreen",
               const QString& homePath = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTELOR_HOME", homePath.isEmpty() ? home.path() : homePath);
        environment.insert("QT_QPA_PLATFORM", platform);
        environment.insert("DISPLAY", qEnvironmentVariable("VANTELOR_TEST_DISPLAY"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(RECORDING_CHILD), arguments);
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForReadyRead(20000));
        ASSERT_EQ(child.readLine().trimmed(), "recording");
    }

    // Asks the window to close as a window manager does when its close button is pressed.
    static void closeWindow(xcb_window_t window)
    {
        xcb_connection_t* connection = xcb_connect(qPrintable(qEnvironmentVariable("VANTELOR_TEST_DISPLAY")), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        const auto atom = [connection](const char* name) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
            const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return value;
        };
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Waits until the server has carried the request out: a window manager stays connected,
        // but the X server drops what a client that has just hung up still had in flight.
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                               reinterpret_cast<const char*>(&event)));
        EXPECT_EQ(error ? error->error_code : 0, 0) << "no window " << window;
        std::free(error);
        xcb_disconnect(connection);
    }

    static void signal(QProcess& child, int number) { ::kill(static_cast<pid_t>(child.processId()), number); }

    // Starts the process again, as the user does after a kill, until it has saved what the last
    // one left, then ends it (its own recording is too short to keep by then).
    void startAgainUntilAWorkIsSaved()
    {
        QProcess next;
        start(next);
        const QDeadlineTimer deadline(20s);
        while (works().isEmpty() && !deadline.hasExpired())
            std::this_thread::sleep_for(100ms);
        signal(next, SIGTERM);
        ASSERT_TRUE(next.waitForFinished(30000));
    }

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

    // The lines the process wrote until one starts with prefix (that one included).
    static QList<QByteArray> readUntil(QProcess& child, const QByteArray& prefix, std::chrono::milliseconds wait)
    {
        QList<QByteArray> lines;
        const QDeadlineTimer deadline(wait);
        while (!deadline.hasExpired()) {
            while (child.canReadLine()) {
                lines << child.readLine().trimmed();
                if (lines.last().startsWith(prefix))
                    return lines;
            }
            child.waitForReadyRead(100);
        }
        return lines;
    }

    QTemporaryDir home;
    std::unique_ptr<SmallDisk> disk;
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

struct StallBeforeAKill {
    const char* name;
    std::chrono::milliseconds stall;
    std::chrono::milliseconds kill;
};

void PrintTo(const StallBeforeAKill& c, std::ostream* out)
{
    *out << c.name;
}

class RecordingStallTest : public RecordingEndTest, public ::testing::WithParamInterface<StallBeforeAKill> {};

// A microphone that stops delivering for good without an error (a stalling headset), early or a
// few seconds before a kill: the next start saves every picture the kill left whole, at its real
// time, with the sound there is where it was played, and keeps nothing more.
TEST_P(RecordingStallTest, AKilledRecordingWhoseSoundStoppedEarlyKeepsItsPictures)
{
    const StallBeforeAKill c = GetParam();
    PulsePipeMicrophone microphone(c.stall, PulsePipeMicrophone::forGood);
    ASSERT_TRUE(microphone.isLoaded());
    QProcess killed;
    start(killed);
    std::this_thread::sleep_for(c.kill);
    signal(killed, SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(10000));

    startAgainUntilAWorkIsSaved();

    ASSERT_EQ(works().size(), 1);
    const QString work = saved().filePath(works().first());
    const MediaFacts facts = MediaExaminer::inspect(work);
    ASSERT_TRUE(facts.first("video") && facts.first("audio"));
    const double seconds = std::chrono::duration<double>(c.kill).count();
    const double stall = std::chrono::duration<double>(c.stall).count();
    // What a kill leaves whole: up to about 0.6 s short of it.
    EXPECT_GE(facts.first("video")->duration, seconds - 1.0);
    EXPECT_LE(facts.first("video")->duration, seconds + 0.1);
    // The sound until the stall, less the fragment the kill caught unwritten.
    EXPECT_GE(facts.first("audio")->duration, stall - 1.0);
    EXPECT_LE(facts.first("audio")->duration, stall + 0.1);
    // Each stream loses up to a fragment to the kill.
    const DecodedSound sound = MediaExaminer::decodeSound(work);
    ASSERT_GT(sound.sampleRate, 0);
    const double soundEnd = sound.start + static_cast<double>(sound.samples.size()) / sound.sampleRate;
    EXPECT_NEAR(facts.first("video")->duration - soundEnd, seconds - stall, 0.75)
        << "the sound ends before the pictures as it was played";
    QStringList left;
    for (QDirIterator files(temp().path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();)
        left << files.next();
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stalls, RecordingStallTest,
                         ::testing::Values(StallBeforeAKill{"Early", 4000ms, 12s},
                                           StallBeforeAKill{"ShortlyBeforeTheKill", 57500ms, 60s}),
                         [](const auto& info) { return std::string(info.param.name); });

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
