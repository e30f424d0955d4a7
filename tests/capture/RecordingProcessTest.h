#pragma once

#include "MediaExaminer.h"
#include "PulseTestSource.h"
#include "SmallDisk.h"
#include "Store.h"
#include "VideoInfo.h"

#include <QDeadlineTimer>
#include <QDir>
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

// Tests of the recording process (RECORDING_CHILD, the record screen as the application runs it)
// on a home of its own: started, ended from outside as a session manager or a crash ends it, and
// started again.
class RecordingProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!PulseTestSource::serverAvailable() || !qEnvironmentVariableIsSet("VANTELOR_TEST_DISPLAY"))
            GTEST_SKIP() << "no test X server and PulseAudio daemon (run through scripts/test)";
        ASSERT_TRUE(home.isValid());
    }

    // Starts the recording process on the test home (or another) and waits until it records (or,
    // with "--no-record", until its record screen is open).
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
        ASSERT_EQ(child.readLine().trimmed(), arguments.contains("--no-record") ? "ready" : "recording");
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
    // one left, then ends it. It records nothing of its own: on a busy machine the save can take
    // longer than the shortest recording that is kept.
    void startAgainUntilAWorkIsSaved()
    {
        QProcess next;
        start(next, {"--no-record"});
        const QDeadlineTimer deadline(std::chrono::seconds(90));
        while (works().isEmpty() && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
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
