#include "SingleInstance.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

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
        return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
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

bool modeIs(const QString& path, mode_t mode)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & 07777) == mode &&
           info.st_uid == ::getuid();
}

TEST(SingleInstanceSocket, LivesInAFolderOnlyThisUserCanMakeNamesIn)
{
    const QString root = testing_support::freshFolder(QStringLiteral("socket-folders"));
    const auto folder = [&root](const char* name, mode_t mode) {
        const QString path = QDir(root).filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const QString runtime = folder("runtime", 0700);
    const QString open = folder("open-runtime", 0777);
    // A shared temporary folder such as /tmp.
    const QString shared = folder("shared", 01777);
    const QString own = QDir(shared).filePath(QStringLiteral("vantelor-%1").arg(::getuid()));

    EXPECT_EQ(SingleInstance::socketFolder(runtime, shared), runtime);
    EXPECT_FALSE(QFileInfo::exists(own));
    // No runtime folder, or one others may write into: a folder of our own, made private.
    for (const QString& unusable : {QString(), open, QDir(root).filePath(QStringLiteral("missing"))}) {
        SCOPED_TRACE(unusable.toStdString());
        EXPECT_EQ(SingleInstance::socketFolder(unusable, shared), own);
        EXPECT_TRUE(modeIs(own, 0700));
    }
    // Someone made our folder's name first: a folder others may enter, a link, a file.
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(own));
    ::chmod(QFile::encodeName(own).constData(), 0777);
    EXPECT_EQ(SingleInstance::socketFolder(QString(), shared), QString());
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QFile::link(runtime, own));
    EXPECT_EQ(SingleInstance::socketFolder(QString(), shared), QString());
    ASSERT_TRUE(QFile::remove(own));
    {
        QFile squatter(own);
        ASSERT_TRUE(squatter.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(SingleInstance::socketFolder(QString(), shared), QString());
    // A runtime folder too long for a socket's path.
    const QString deep = folder(QByteArray(100, 'd').constData(), 0700);
    EXPECT_EQ(SingleInstance::socketFolder(deep, runtime), QDir(runtime).filePath(QStringLiteral("vantelor-%1").arg(::getuid())));
    QDir(root).removeRecursively();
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

// Another user of a shared temporary (and runtime) folder made the socket's name first.
TEST_F(SingleInstanceTest, ASocketNameMadeByAnotherUserFirstDoesNotCutTheSecondStartOff)
{
    const QString shared = testing_support::freshFolder(QStringLiteral("shared-temporary"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    QProcessEnvironment environment = withTemporaryFolder(shared);
    environment.insert("XDG_RUNTIME_DIR", shared);
    // The socket's name, taken in the shared folder by a folder of the other user's.
    const QString name = QFileInfo(SingleInstance::serverName(home)).fileName();
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(QDir(shared).mkpath(name + QStringLiteral("/taken")));

    QProcess first;
    const QByteArray says = secondStartWith(environment, environment, first);
    EXPECT_TRUE(says.contains("brought its window forward")) << says.toStdString();
    EXPECT_TRUE(says.endsWith("exit code 0")) << says.toStdString();
    stop(first);
    QDir(QDir(shared).filePath(name)).removeRecursively();
}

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
