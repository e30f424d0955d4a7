#include "SingleInstance.h"
#include "TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void start(QProcess& app)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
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

    QString home = testing_support::freshFolder(QStringLiteral("one-home"));
};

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
