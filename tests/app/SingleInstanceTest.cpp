#include "DesktopClients.h"
#include "PrivateXServer.h"
#include "ScratchMount.h"
#include "SingleInstance.h"
#include "TestHelpers.h"
#include "WindowManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void start(QProcess& app, const QProcessEnvironment& base = QProcessEnvironment::systemEnvironment())
    {
        QProcessEnvironment environment = base;
        environment.insert("VANTELOR_HOME", home);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(VANTELOR_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // True while some process holds the home's lock (takes it for a moment when it is free).
    bool homeIsLocked() const
    {
        SingleInstance probe(home);
        return !probe.tryLock();
    }

    qint64 lockHolder() const
    {
        QFile lock(QDir(home).filePath(SingleInstance::lockFileName));
        return lock.open(QIODevice::ReadOnly) ? lock.readLine().trimmed().toLongLong() : 0;
    }

    static QByteArray output(QProcess& app)
    {
        app.waitForReadyRead(0);
        return app.readAll();
    }

    // Starts the first, waits until it holds the home, then starts a second with the other
    // environment; what the second one says once it ended.
    QByteArray secondStartWith(const QProcessEnvironment& firstEnvironment, const QProcessEnvironment& secondEnvironment,
                               QProcess& first)
    {
        start(first, firstEnvironment);
        if (!testing_support::waitUntil([&] { return lockHolder() == first.processId(); }, 30s))
            return "the first start never held the home: " + output(first);
        QProcess second;
        start(second, secondEnvironment);
        if (!second.waitForFinished(60000))
            return "the second start did not end";
        return second.readAll() + "\nexit code " + QByteArray::number(second.exitCode());
    }

    // Ends it as a session does, so that it takes its socket away.
    static void stop(QProcess& app)
    {
        app.terminate();
        if (!app.waitForFinished(30000)) {
            app.kill();
            app.waitForFinished(10000);
        }
    }

    static QProcessEnvironment withTemporaryFolder(const QString& folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", folder);
        return environment;
    }

    QString home = testing_support::freshFolder(QStringLiteral("one-home"));
};

// Another user's process, started by the test as that user.
class OtherUsersPeer {
public:
    static constexpr uid_t kUser = 65534;

    bool start(const QString& mode, const QString& name, const QStringList& more = {})
    {
        process_.setChildProcessModifier([] {
            if (::setgid(kUser) != 0 || ::setuid(kUser) != 0)
                ::_exit(3);
        });
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(SOCKET_PEER), QStringList{mode, name} + more);
        return process_.waitForStarted(10000);
    }
    // Serving: once it listens. Asking: once it ended; what it printed.
    bool waitUntilListening()
    {
        while (!said_.contains("listening") && process_.waitForReadyRead(10000))
            said_ += process_.readAll();
        return said_.contains("listening");
    }
    QByteArray finished()
    {
        testing_support::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, 20s);
        return said_ + process_.readAll();
    }
    ~OtherUsersPeer()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray said_;
};

bool canActAsAnotherUser()
{
    return ::getuid() == 0;
}

// A runtime folder of this user's alone, as a session makes it, set as XDG_RUNTIME_DIR while the
// object lives.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder()
        : path_(testing_support::freshFolder(QStringLiteral("private-runtime")))
        , before_(qgetenv("XDG_RUNTIME_DIR"))
        , wasSet_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        ::chmod(QFile::encodeName(path_).constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(path_));
    }
    ~PrivateRuntimeFolder()
    {
        if (wasSet_)
            qputenv("XDG_RUNTIME_DIR", before_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
    PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

    QString path() const { return path_; }

private:
    QString path_;
    QByteArray before_;
    bool wasSet_;
};

// What this process logs while the object lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::keep); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    static QStringList linesWith(const QString& text) { return lines().filter(text); }

private:
    static QStringList& lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }

    QtMessageHandler previous_ = nullptr;
};

TEST(SingleInstanceName, IsDrawnAtRandomAndWrittenIntoTheLockOnlyOnceListening)
{
    const QString homes[] = {testing_support::freshFolder(QStringLiteral("name-home-a")),
                             testing_support::freshFolder(QStringLiteral("name-home-b"))};
    {
        // What an earlier run left.
        QFile lock(QDir(homes[0]).filePath(SingleInstance::lockFileName));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("1\nvantelor-0123456789abcdef0123456789abcdef\n");
    }
    SingleInstance a(homes[0]);
    SingleInstance b(homes[1]);
    ASSERT_TRUE(a.tryLock());
    EXPECT_EQ(SingleInstance::publishedName(homes[0]), QString()) << "an earlier run's name stays";
    ASSERT_TRUE(b.tryLock());
    ASSERT_TRUE(a.listen());
    ASSERT_TRUE(b.listen());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^vantelor-[0-9a-f]{32}$")).match(a.serverName()).hasMatch()) << a.serverName().toStdString();
    EXPECT_NE(a.serverName(), b.serverName());
    EXPECT_NE(a.serverName(), QStringLiteral("vantelor-0123456789abcdef0123456789abcdef"));
    for (int i = 0; i < 2; ++i) {
        const SingleInstance& instance = i == 0 ? a : b;
        EXPECT_EQ(SingleInstance::publishedName(homes[i]), instance.serverName());
        QFile lock(QDir(homes[i]).filePath(SingleInstance::lockFileName));
        ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
        EXPECT_EQ(lock.readAll(), QByteArray::number(qint64(::getpid())) + "\n" + instance.serverName().toLatin1() + "\n");
    }
}

// A read-only home, with the lock of the last run that could write it (naming that run's socket),
// or with no lock file at all (never written into). The first start locks it (the lock file, or
// one in the private runtime folder), listens in the user's private runtime folder under a name
// made from the home, and a later start finds the home taken and reaches the first there.
class ReadOnlyHomeTest : public ::testing::TestWithParam<bool> {};

TEST_P(ReadOnlyHomeTest, TheFirstStartListensInThePrivateRuntimeFolderAndALaterStartReachesIt)
{
    const bool leftByAnEarlierRun = GetParam();
    ScratchMount mount(testing_support::freshFolder(QStringLiteral("read-only-home")), 1024 * 1024);
    if (!mount.isMounted())
        GTEST_SKIP() << mount.whyNot().toStdString();
    if (leftByAnEarlierRun) {
        QFile lock(QDir(mount.path()).filePath(SingleInstance::lockFileName));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("1\nvantelor-0123456789abcdef0123456789abcdef\n");
    }
    ASSERT_TRUE(mount.setReadOnly(true));
    const auto writable = qScopeGuard([&] { mount.setReadOnly(false); });
    const PrivateRuntimeFolder runtime;
    SingleInstance first(mount.path());
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.isLocked());
    EXPECT_FALSE(SingleInstance(mount.path()).tryLock()) << "the home is taken";
    ASSERT_TRUE(first.listen());
    EXPECT_EQ(first.serverName(), SingleInstance::privateSocketPath(mount.path()));
    EXPECT_TRUE(first.serverName().startsWith(runtime.path() + QLatin1Char('/'))) << first.serverName().toStdString();
    int broughtForward = 0;
    first.setBringForward([&] { ++broughtForward; });
    bool reached = false;
    std::thread later([&] { reached = bool(SingleInstance(mount.path()).askToBringForward(1s)); });
    testing_support::waitUntil([&] { return broughtForward > 0; }, 10s);
    later.join();
    EXPECT_TRUE(reached);
    EXPECT_EQ(broughtForward, 1);
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, ReadOnlyHomeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "LockNamingAnEarlierRunsSocket" : "NoLockFile");
                         });

// Another user who learnt the name (the abstract names are listed in /proc/net/unix) and holds it
// while the lock names it, from an earlier run, say: the later start does not take its word.
TEST(SingleInstanceName, AServerOfAnotherUserIsNotBelieved)
{
    if (!canActAsAnotherUser())
        GTEST_SKIP() << "needs root to run a process as another user";
    const QString home = testing_support::freshFolder(QStringLiteral("impersonated-home"));
    const QString name = QStringLiteral("vantelor-%1").arg(QString(32, QLatin1Char('e')));
    OtherUsersPeer impostor;
    ASSERT_TRUE(impostor.start(QStringLiteral("serve"), name));
    ASSERT_TRUE(impostor.waitUntilListening()) << impostor.finished().toStdString();
    SingleInstance holder(home);
    ASSERT_TRUE(holder.tryLock());
    {
        QFile lock(QDir(home).filePath(SingleInstance::lockFileName));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray::number(qint64(::getpid())) + "\n" + name.toLatin1() + "\n");
    }
    EXPECT_FALSE(SingleInstance(home).askToBringForward(1s));
}

// Another user's process asking, again and again, is never answered, and said once per burst: the
// first refusal at once, how many followed once the burst is over.
TEST(SingleInstanceName, AnotherUsersRequestsAreNotAnsweredAndLoggedOncePerBurst)
{
    if (!canActAsAnotherUser())
        GTEST_SKIP() << "needs root to run a process as another user";
    const QString home = testing_support::freshFolder(QStringLiteral("asked-often-home"));
    SingleInstance first(home);
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    int broughtForward = 0;
    first.setBringForward([&] { ++broughtForward; });
    LogCapture log;
    OtherUsersPeer stranger;
    ASSERT_TRUE(stranger.start(QStringLiteral("ask"), first.serverName(), {QStringLiteral("300")}));
    const QByteArray said = stranger.finished();
    EXPECT_EQ(said.count("answer:"), 300) << said.toStdString();
    EXPECT_FALSE(said.contains("brought-forward")) << said.toStdString();
    EXPECT_EQ(broughtForward, 0);
    EXPECT_EQ(LogCapture::linesWith(QStringLiteral("other user")).size(), 1) << LogCapture::linesWith(QStringLiteral("other user")).join(QLatin1Char('\n')).toStdString();

    testing_support::spinEventLoop(SingleInstance::refusalBurstGap + 1s);
    const QStringList lines = LogCapture::linesWith(QStringLiteral("other user"));
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("299 more"))) << lines.last().toStdString();
}

// The application's window on the display, once it shows (true) or goes (false).
bool waitForWindowShown(const QString& display, bool shown)
{
    return testing_support::waitUntil(
        [&] { return desktop_testing::windowGeometry(display, QStringLiteral("Vantelor")).has_value() == shown; }, 30s);
}

// Sends the application's window to the taskbar, as its minimise button does.
bool minimiseWindow(const QString& display)
{
    const std::optional<QString> found = desktop_testing::runOn(
        display, QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Vantelor$")});
    const QString window = found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0) : QString();
    return !window.isEmpty()
           && desktop_testing::runOn(display, QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), window})
           && waitForWindowShown(display, false);
}

// A home that turned read-only since the last run, whose lock still names that run's socket: a
// second start reaches the first within a second and brings its window back from the taskbar,
// on a desktop with a window manager.
TEST(SingleInstanceDesktop, ASecondStartOnAReadOnlyHomeRaisesTheFirstsWindow)
{
    using namespace desktop_testing;
    if (!hasTools({"Xvfb", "xdpyinfo", "xwininfo", "xprop", "xdotool"}) || !WindowManager::isInstalled())
        GTEST_SKIP() << "needs Xvfb, x11-utils, xdotool and openbox (scripts/setup)";
    ScratchMount mount(testing_support::freshFolder(QStringLiteral("read-only-desktop-home")), 32 * 1024 * 1024);
    if (!mount.isMounted())
        GTEST_SKIP() << mount.whyNot().toStdString();
    PrivateXServer server(QSize(1366, 768));
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    WindowManager manager(server.display());
    ASSERT_TRUE(manager.isRunning()) << "openbox did not start";
    const PrivateRuntimeFolder runtime;
    const QProcessEnvironment environment = applicationEnvironment(server.display(), mount.path());
    const auto start = [&environment](QProcess& app) {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral(VANTELOR_BINARY), {});
        return app.waitForStarted(10000);
    };
    {
        QProcess earlier;
        ASSERT_TRUE(start(earlier));
        ASSERT_TRUE(waitForWindowShown(server.display(), true)) << earlier.readAll().toStdString();
        ASSERT_TRUE(stopApplication(earlier));
    }
    ASSERT_FALSE(SingleInstance::publishedName(mount.path()).isEmpty()) << "the lock names the last run's socket";
    ASSERT_TRUE(mount.setReadOnly(true));
    const auto writable = qScopeGuard([&] { mount.setReadOnly(false); });

    QProcess first;
    ASSERT_TRUE(start(first));
    ASSERT_TRUE(waitForWindowShown(server.display(), true)) << first.readAll().toStdString();
    ASSERT_TRUE(minimiseWindow(server.display()));
    QElapsedTimer reached;
    reached.start();
    EXPECT_TRUE(SingleInstance(mount.path()).askToBringForward(1s)) << "not reached within a second";
    const qint64 reachedMs = reached.elapsed();
    EXPECT_TRUE(waitForWindowShown(server.display(), true)) << "the window stayed in the taskbar";

    ASSERT_TRUE(minimiseWindow(server.display()));
    QProcess second;
    QElapsedTimer secondRan;
    secondRan.start();
    ASSERT_TRUE(start(second));
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray says = second.readAll();
    // Not the 10 s of 已在运行 shown when the first cannot be reached.
    EXPECT_LT(secondRan.elapsed(), 5000) << says.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << says.toStdString();
    EXPECT_TRUE(says.contains("brought its window forward")) << says.toStdString();
    EXPECT_TRUE(waitForWindowShown(server.display(), true)) << "the window stayed in the taskbar";
    RecordProperty("reachedMs", int(reachedMs));
    RecordProperty("secondStartMs", int(secondRan.elapsed()));
    EXPECT_TRUE(stopApplication(first));
}

TEST_F(SingleInstanceTest, ASecondStartWithAnotherTemporaryFolderReachesTheFirst)
{
    const QString firstTemporary = testing_support::freshFolder(QStringLiteral("launcher-a"));
    const QString secondTemporary = testing_support::freshFolder(QStringLiteral("launcher-b"));
    QProcess first;
    const QByteArray says = secondStartWith(withTemporaryFolder(firstTemporary), withTemporaryFolder(secondTemporary), first);
    EXPECT_TRUE(says.contains("brought its window forward")) << says.toStdString();
    EXPECT_TRUE(says.endsWith("exit code 0")) << says.toStdString();
    stop(first);
}

// Where no runtime folder is set, someone else made the shared temporary folder's
// "vantelor-<uid>" first: a file, a link, a folder of another user. Each start runs in a mount
// namespace of its own where that folder is /tmp, as it would be on a machine shared with them.
enum class Squat { File, Link, OtherUsersFolder };

void PrintTo(Squat squat, std::ostream* os)
{
    *os << (squat == Squat::File ? "File" : squat == Squat::Link ? "Link" : "OtherUsersFolder");
}

class SquattedTemporaryFolderTest : public SingleInstanceTest, public ::testing::WithParamInterface<Squat> {
protected:
    static constexpr uid_t kOtherUser = 65534;

    void SetUp() override
    {
        shared = testing_support::freshFolder(QStringLiteral("squatted-tmp"));
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
        home = QDir(shared).filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home));
        const QString squatted = QDir(shared).filePath(QStringLiteral("vantelor-%1").arg(::getuid()));
        switch (GetParam()) {
        case Squat::File: {
            QFile file(squatted);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            break;
        }
        case Squat::Link:
            ASSERT_TRUE(QDir().mkpath(QDir(shared).filePath(QStringLiteral("elsewhere"))));
            ASSERT_TRUE(QFile::link(QDir(shared).filePath(QStringLiteral("elsewhere")), squatted));
            break;
        case Squat::OtherUsersFolder:
            ASSERT_TRUE(QDir().mkpath(squatted));
            if (::chown(QFile::encodeName(squatted).constData(), kOtherUser, kOtherUser) != 0)
                GTEST_SKIP() << "cannot give a folder to another user (needs root)";
            ASSERT_EQ(::chmod(QFile::encodeName(squatted).constData(), 0755), 0);
            break;
        }
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")}) != 0)
            GTEST_SKIP() << "cannot make a mount namespace (needs root or CAP_SYS_ADMIN)";
    }

    // Starts the application with the shared folder as its /tmp, no runtime folder and its home
    // in that folder. The program is opened before the mount, since a build under the real /tmp
    // is out of sight afterwards.
    void startInSharedTemporary(QProcess& app)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", "/tmp");
        environment.insert("VANTELOR_HOME", "/tmp/home");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(QStringLiteral("unshare"),
                  {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                   QStringLiteral("bash"), QStringLiteral("-c"),
                   QStringLiteral("exec 3<\"$1\" && mount --bind \"$0\" /tmp && exec -a vantelor /proc/self/fd/3"),
                   shared, QStringLiteral(VANTELOR_BINARY)});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    QString shared;
};

TEST_P(SquattedTemporaryFolderTest, ASecondStartReachesTheFirstWithinASecond)
{
    QProcess first;
    startInSharedTemporary(first);
    ASSERT_TRUE(testing_support::waitUntil([&] { return lockHolder() == first.processId(); }, 30s)) << output(first).toStdString();

    QElapsedTimer reached;
    reached.start();
    EXPECT_TRUE(SingleInstance(home).askToBringForward(1s)) << "not reached within a second";
    const qint64 reachedMs = reached.elapsed();

    QProcess second;
    QElapsedTimer secondRan;
    secondRan.start();
    startInSharedTemporary(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    const QByteArray says = second.readAll();
    // Not the 10 s of "already running" shown when the first cannot be reached.
    EXPECT_LT(secondRan.elapsed(), 5000) << says.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << says.toStdString();
    EXPECT_TRUE(says.contains("brought its window forward")) << says.toStdString();
    RecordProperty("reachedMs", int(reachedMs));
    RecordProperty("secondStartMs", int(secondRan.elapsed()));
    stop(first);
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, SquattedTemporaryFolderTest,
                         ::testing::Values(Squat::File, Squat::Link, Squat::OtherUsersFolder),
                         [](const ::testing::TestParamInfo<Squat>& info) { return testing::PrintToString(info.param); });

TEST_F(SingleInstanceTest, ASecondStartOnTheSameHomeBringsTheFirstForwardAndLeavesItsRecordingAlone)
{
    QProcess first;
    start(first);
    // Taking the lock to look would race the first start for it: the first one writes its
    // process id into the lock once it holds it.
    ASSERT_TRUE(testing_support::waitUntil([&] { return lockHolder() == first.processId(); }, 30s))
        << output(first).toStdString();
    // Once the first answers a second start, its launch is over, and with it the record screen's
    // own tidying of leftovers in "VideoTemp".
    QByteArray firstSays;
    {
        QProcess probe;
        start(probe);
        ASSERT_TRUE(probe.waitForFinished(30000));
        ASSERT_TRUE(testing_support::waitUntil([&] {
            firstSays += output(first);
            return firstSays.contains("bringing the window forward");
        }, 10s)) << firstSays.toStdString();
        firstSays.clear();
    }

    // The first one's recording in progress: its raw files under fixed names.
    const QString temp = QDir(home).filePath(QStringLiteral("Documents/VideoTemp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    for (const char* name : {"video_0.mp4", "audio_0.m4a"}) {
        QFile raw(QDir(temp).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
        raw.write(QByteArray("recording in progress: ") + name);
    }

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(30000));
    const QByteArray secondSays = second.readAll();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << secondSays.toStdString();
    EXPECT_TRUE(secondSays.contains("already running")) << secondSays.toStdString();

    EXPECT_TRUE(testing_support::waitUntil([&] {
        firstSays += output(first);
        return firstSays.contains("bringing the window forward");
    }, 10s)) << firstSays.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(QDir(temp).entryList(QDir::Files, QDir::Name), (QStringList{"audio_0.m4a", "video_0.mp4"}));
    for (const char* name : {"video_0.mp4", "audio_0.m4a"}) {
        QFile raw(QDir(temp).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        EXPECT_EQ(raw.readAll(), QByteArray("recording in progress: ") + name);
    }

    // However the first one ends, the home is free again.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_FALSE(homeIsLocked());
}

} // namespace
