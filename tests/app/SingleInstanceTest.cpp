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

    // What it said until a whole line with the text (or nothing more for 30 s); this test's event
    // loop does not run meanwhile.
    static QByteArray saidUntil(QProcess& app, const QByteArray& text)
    {
        QByteArray said = app.readAll();
        const auto heard = [&] { return said.contains(text) && said.indexOf('\n', said.indexOf(text)) >= 0; };
        while (!heard() && app.waitForReadyRead(30000))
            said += app.readAll();
        return said;
    }

    // Unset for an empty folder.
    static QProcessEnvironment withRuntimeFolder(const QString& folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (folder.isEmpty())
            environment.remove("XDG_RUNTIME_DIR");
        else
            environment.insert("XDG_RUNTIME_DIR", folder);
        return environment;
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

// XDG_RUNTIME_DIR as given (unset for an empty folder) while the object lives.
class RuntimeFolderVariable {
public:
    explicit RuntimeFolderVariable(const QString& folder)
        : before_(qgetenv("XDG_RUNTIME_DIR"))
        , wasSet_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
    {
        if (folder.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    }
    ~RuntimeFolderVariable()
    {
        if (wasSet_)
            qputenv("XDG_RUNTIME_DIR", before_);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeFolderVariable(const RuntimeFolderVariable&) = delete;
    RuntimeFolderVariable& operator=(const RuntimeFolderVariable&) = delete;

private:
    QByteArray before_;
    bool wasSet_;
};

// A long runtime folder lies so deep that a socket's path in it does not fit into a socket
// address (107 bytes), whatever the temporary folder; with none, XDG_RUNTIME_DIR is unset.
enum class RuntimeFolder { Short, Long, None };

QString makeRuntimeFolder(RuntimeFolder kind)
{
    if (kind == RuntimeFolder::None)
        return {};
    QString path = testing_support::freshFolder(QStringLiteral("private-runtime"));
    if (kind == RuntimeFolder::Long) {
        path = QDir(path).filePath(QString(QStringLiteral("运行时文件夹")).repeated(8));
        QDir().mkpath(path);
    }
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return path;
}

// A runtime folder of this user's alone, as a session makes it (or none), set as XDG_RUNTIME_DIR
// while the object lives.
class PrivateRuntimeFolder {
public:
    explicit PrivateRuntimeFolder(RuntimeFolder kind = RuntimeFolder::Short)
        : path_(makeRuntimeFolder(kind))
        , variable_(path_)
    {
    }

    // Empty for none.
    QString path() const { return path_; }

private:
    QString path_;
    RuntimeFolderVariable variable_;
};

// Whether this user has a runtime folder under /run/user, which a start without XDG_RUNTIME_DIR
// finds.
bool hasSessionRuntimeFolder()
{
    const RuntimeFolderVariable unset{QString()};
    return !SingleInstance::privateFolder().isEmpty();
}

// A read-only home on a scratch mount: with the lock of the last run that could write it (naming
// that run's socket), or with no lock file at all (never written into).
class ReadOnlyHome {
public:
    explicit ReadOnlyHome(bool leftByAnEarlierRun)
        : mount_(testing_support::freshFolder(QStringLiteral("read-only-home")), 1024 * 1024)
    {
        if (!mount_.isMounted())
            return;
        if (leftByAnEarlierRun) {
            QFile lock(QDir(mount_.path()).filePath(SingleInstance::lockFileName));
            if (!lock.open(QIODevice::WriteOnly) || lock.write("1\nvantelor-0123456789abcdef0123456789abcdef\n") < 0)
                return;
        }
        readOnly_ = mount_.setReadOnly(true);
    }
    ~ReadOnlyHome()
    {
        if (readOnly_)
            mount_.setReadOnly(false);
    }
    ReadOnlyHome(const ReadOnlyHome&) = delete;
    ReadOnlyHome& operator=(const ReadOnlyHome&) = delete;

    bool isMounted() const { return mount_.isMounted(); }
    std::string whyNot() const { return mount_.whyNot().toStdString(); }
    bool isReadOnly() const { return readOnly_; }
    QString path() const { return mount_.path(); }

private:
    ScratchMount mount_;
    bool readOnly_ = false;
};

// What this process logs while the object lives.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::keep);
    }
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

// A read-only home, with the lock of the last run that could write it or with no lock file at all,
// in a short or long private runtime folder or with none. The first start holds it (its lock file,
// else the home's name, else, where another user's process took that name, a lock in the private
// runtime folder), listens in the private runtime folder where there is one, else on the home's
// name, and a later start finds the home taken and reaches the first there.
struct ReadOnlyHomeCase {
    bool leftByAnEarlierRun;
    RuntimeFolder runtimeFolder;
    const char* name;
    bool nameHeldByAnotherUser = false;
};

void PrintTo(const ReadOnlyHomeCase& row, std::ostream* os)
{
    *os << row.name;
}

class ReadOnlyHomeTest : public ::testing::TestWithParam<ReadOnlyHomeCase> {};

TEST_P(ReadOnlyHomeTest, TheFirstStartListensInThePrivateRuntimeFolderAndALaterStartReachesIt)
{
    ReadOnlyHome home(GetParam().leftByAnEarlierRun);
    if (!home.isMounted())
        GTEST_SKIP() << home.whyNot();
    ASSERT_TRUE(home.isReadOnly());
    const PrivateRuntimeFolder runtime(GetParam().runtimeFolder);
    if (runtime.path().isEmpty() && hasSessionRuntimeFolder())
        GTEST_SKIP() << "this user has a runtime folder under /run/user";
    OtherUsersPeer squatter;
    if (GetParam().nameHeldByAnotherUser) {
        if (!canActAsAnotherUser())
            GTEST_SKIP() << "needs root to run a process as another user";
        ASSERT_TRUE(squatter.start(QStringLiteral("serve"), SingleInstance::homeName(home.path())));
        ASSERT_TRUE(squatter.waitUntilListening()) << squatter.finished().toStdString();
    }
    {
        SingleInstance first(home.path());
        ASSERT_TRUE(first.tryLock());
        ASSERT_TRUE(first.isLocked());
        EXPECT_FALSE(SingleInstance(home.path()).tryLock()) << "the home is taken";
        ASSERT_TRUE(first.listen());
        if (runtime.path().isEmpty()) {
            EXPECT_EQ(first.serverName(), SingleInstance::homeName(home.path()));
        } else {
            EXPECT_EQ(first.serverName(), SingleInstance::privateSocketPath(home.path()));
            EXPECT_TRUE(first.serverName().startsWith(runtime.path() + QLatin1Char('/'))) << first.serverName().toStdString();
        }
        int broughtForward = 0;
        first.setBringForward([&] { ++broughtForward; });
        bool reached = false;
        std::thread later([&] { reached = bool(SingleInstance(home.path()).askToBringForward(1s)); });
        testing_support::waitUntil([&] { return broughtForward > 0; }, 10s);
        later.join();
        EXPECT_TRUE(reached);
        EXPECT_EQ(broughtForward, 1);
    }
    if (!runtime.path().isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(SingleInstance::privateSocketPath(home.path()))) << "the socket outlived the first start";
    }
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, ReadOnlyHomeTest,
    ::testing::Values(ReadOnlyHomeCase{false, RuntimeFolder::Short, "NoLockFile"},
                      ReadOnlyHomeCase{true, RuntimeFolder::Short, "LockNamingAnEarlierRunsSocket"},
                      ReadOnlyHomeCase{false, RuntimeFolder::Long, "NoLockFileInALongRuntimeFolder"},
                      ReadOnlyHomeCase{true, RuntimeFolder::Long, "LockNamingAnEarlierRunsSocketInALongRuntimeFolder"},
                      ReadOnlyHomeCase{false, RuntimeFolder::None, "NoLockFileNorRuntimeFolder"},
                      ReadOnlyHomeCase{true, RuntimeFolder::None, "LockNamingAnEarlierRunsSocketNoRuntimeFolder"},
                      ReadOnlyHomeCase{false, RuntimeFolder::Short, "NoLockFileWhoseNameAnotherUserHolds", true},
                      ReadOnlyHomeCase{false, RuntimeFolder::Long, "NoLockFileWhoseNameAnotherUserHoldsInALongRuntimeFolder", true}),
    [](const ::testing::TestParamInfo<ReadOnlyHomeCase>& info) { return std::string(info.param.name); });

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

// Two starts of the application on a read-only home, whatever runtime folder each has: the second
// brings the first forward and ends, instead of running beside it or only saying that it runs.
struct TwoStartsCase {
    bool leftByAnEarlierRun;
    RuntimeFolder runtimeFolder; // the first start's
    bool secondWithoutRuntimeFolder;
    const char* name;
};

void PrintTo(const TwoStartsCase& row, std::ostream* os)
{
    *os << row.name;
}

class ReadOnlyHomeTwoStartsTest : public SingleInstanceTest, public ::testing::WithParamInterface<TwoStartsCase> {};

TEST_P(ReadOnlyHomeTwoStartsTest, TheSecondBringsTheFirstForward)
{
    const TwoStartsCase& row = GetParam();
    ReadOnlyHome readOnly(row.leftByAnEarlierRun);
    if (!readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();
    ASSERT_TRUE(readOnly.isReadOnly());
    home = readOnly.path();
    // This test's own, too, so that it looks where the first start listens.
    const PrivateRuntimeFolder runtime(row.runtimeFolder);
    if ((runtime.path().isEmpty() || row.secondWithoutRuntimeFolder) && hasSessionRuntimeFolder())
        GTEST_SKIP() << "this user has a runtime folder under /run/user";
    QProcess first;
    start(first, withRuntimeFolder(runtime.path()));
    const auto stopFirst = qScopeGuard([&] { stop(first); });
    // Once it answers, the first start holds the home.
    EXPECT_TRUE(SingleInstance(home).askToBringForward(30s)) << "the first start cannot be reached: " << output(first).toStdString();

    QProcess second;
    start(second, withRuntimeFolder(row.secondWithoutRuntimeFolder ? QString() : runtime.path()));
    const bool ended = second.waitForFinished(30000);
    if (!ended)
        stop(second);
    const QByteArray says = second.readAll();
    ASSERT_TRUE(ended) << "the second start runs beside the first: " << says.toStdString();
    EXPECT_EQ(second.exitCode(), 0) << says.toStdString();
    EXPECT_TRUE(says.contains("brought its window forward")) << says.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, ReadOnlyHomeTwoStartsTest,
    ::testing::Values(TwoStartsCase{false, RuntimeFolder::None, false, "NoLockFileNorRuntimeFolder"},
                      TwoStartsCase{false, RuntimeFolder::Short, true, "NoLockFileTheSecondWithoutTheFirstsRuntimeFolder"},
                      TwoStartsCase{true, RuntimeFolder::None, false, "LockOfAnEarlierRunNoRuntimeFolder"},
                      TwoStartsCase{true, RuntimeFolder::Long, false, "LockOfAnEarlierRunInALongRuntimeFolder"}),
    [](const ::testing::TestParamInfo<TwoStartsCase>& info) { return std::string(info.param.name); });

// The home is held by something a second start cannot bring forward: a program that holds the
// lock and listens nowhere, or one that takes the request and never answers (this test's event
// loop does not run while the second start asks). The second start says that it runs, and why.
enum class Holder { LockOnly, Silent };

struct UnreachableCase {
    Holder holder;
    const char* reason;
    const char* name;
};

void PrintTo(const UnreachableCase& row, std::ostream* os)
{
    *os << row.name;
}

class UnreachableFirstStartTest : public SingleInstanceTest, public ::testing::WithParamInterface<UnreachableCase> {};

TEST_P(UnreachableFirstStartTest, TheSecondStartSaysThatItRunsAndWhyItCannotBringItForward)
{
    SingleInstance holder(home);
    ASSERT_TRUE(holder.tryLock());
    if (GetParam().holder == Holder::Silent) {
        ASSERT_TRUE(holder.listen());
    }
    QProcess second;
    start(second);
    const QString says = QString::fromUtf8(saidUntil(second, "已在运行"));
    stop(second);
    EXPECT_TRUE(says.contains(QStringLiteral("已在运行"))) << says.toStdString();
    EXPECT_TRUE(says.contains(QString::fromUtf8(GetParam().reason))) << says.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SingleInstance, UnreachableFirstStartTest,
    ::testing::Values(UnreachableCase{Holder::LockOnly, "主目录已被锁定，但没有程序应答", "ALockThatNothingAnswersFor"},
                      UnreachableCase{Holder::Silent, "它没有回应", "AnApplicationThatDoesNotAnswer"}),
    [](const ::testing::TestParamInfo<UnreachableCase>& info) { return std::string(info.param.name); });

// Another user's process took the home's name before the first start, on a read-only home whose
// lock holds it and without a runtime folder: the first one runs but cannot be reached, and the
// second start believes that process no more than before, and tells the user whose it is.
TEST_F(SingleInstanceTest, ASecondStartSaysWhoseProcessHoldsTheHomesName)
{
    if (!canActAsAnotherUser())
        GTEST_SKIP() << "needs root to run a process as another user";
    ReadOnlyHome readOnly(true);
    if (!readOnly.isMounted())
        GTEST_SKIP() << readOnly.whyNot();
    ASSERT_TRUE(readOnly.isReadOnly());
    home = readOnly.path();
    const PrivateRuntimeFolder none(RuntimeFolder::None);
    if (hasSessionRuntimeFolder())
        GTEST_SKIP() << "this user has a runtime folder under /run/user";
    OtherUsersPeer squatter;
    ASSERT_TRUE(squatter.start(QStringLiteral("serve"), SingleInstance::homeName(home)));
    ASSERT_TRUE(squatter.waitUntilListening()) << squatter.finished().toStdString();

    QProcess first;
    start(first, withRuntimeFolder({}));
    const auto stopFirst = qScopeGuard([&] { stop(first); });
    // It has taken the home by the time it found nowhere to listen.
    const QByteArray firstSays = saidUntil(first, "cannot reach this one");
    ASSERT_TRUE(firstSays.contains("cannot reach this one")) << firstSays.toStdString();

    QProcess second;
    start(second, withRuntimeFolder({}));
    const QString says = QString::fromUtf8(saidUntil(second, "已在运行"));
    stop(second);
    EXPECT_TRUE(says.contains(QStringLiteral("已在运行"))) << says.toStdString();
    EXPECT_TRUE(says.contains(QStringLiteral("另一用户（nobody，UID 65534）"))) << says.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);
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
    // It answers from its event loop, once its launch is over, which takes longer on a busy
    // machine; the second below is timed against a launched first.
    ASSERT_TRUE(SingleInstance(home).askToBringForward(30s)) << output(first).toStdString();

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
