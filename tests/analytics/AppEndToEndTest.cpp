#include "FakeLogService.h"

#include <TestHelpers.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testing_support::FakeLogService;

namespace {

// The application itself, started as the user would, against the fake log service.
class AppEndToEndTest : public ::testing::Test {
protected:
    void start(QProcess& app)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VANTELOR_HOME", home.path());
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VANTELOR_ANALYTICS_URL", service.url(FakeLogService::Primary));
        environment.insert("VANTELOR_ANALYTICS_FALLBACK_URL", service.url(FakeLogService::Fallback));
        for (const char* other : {"VANTELOR_WEB_API_URL", "VANTELOR_PHOTO_URL", "VANTELOR_GAME_SITE_URL", "VANTELOR_BETA_UPDATE_URL"})
            environment.insert(other, "http://127.0.0.1:9");
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QStringLiteral(VANTELOR_BINARY), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // Stops the application with a signal, as a service manager would.
    static void stop(QProcess& app)
    {
        app.terminate();
        EXPECT_TRUE(testing_support::waitUntil([&] { return app.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    }

    QString cacheFile() const { return QDir(home.filePath("Caches")).filePath(".com.vantelor.vantelor_stelvixCache.plist"); }
    QString envelopeFile() const { return QDir(home.filePath("Caches")).filePath(".com.vantelor.vantelor_stelvix_envelope.log"); }

    QTemporaryDir home;
    FakeLogService service;
};

} // namespace

TEST_F(AppEndToEndTest, StartPostsAnEnvelopeAndASignalKeepsTheSession)
{
    QProcess first;
    start(first);
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.requestCount() == 1; }, std::chrono::seconds(30)));
    const FakeLogService::Envelope launch = service.requests().at(0).envelope;
    ASSERT_TRUE(launch.valid) << launch.problem.toStdString();
    EXPECT_EQ(launch.address, QStringLiteral("5f0c3a7e91d24b6a08e3c1f7"));
    EXPECT_EQ(launch.logEntry.at({2, 1})->text(), QStringLiteral("5f0c3a7e91d24b6a08e3c1f7"));
    EXPECT_NE(launch.logEntry.at({3, 5}), nullptr); // device model
    EXPECT_NE(launch.logEntry.at({5, 1}), nullptr); // first activation
    // Stopped once it has taken the answer: the envelope it held while sending is gone.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !QFile::exists(envelopeFile()); }, std::chrono::seconds(30)));
    stop(first);
    EXPECT_TRUE(QFile::exists(cacheFile())); // the launch and its terminate, unsent under policy 1

    QProcess second;
    start(second);
    ASSERT_TRUE(testing_support::waitUntil([&] { return service.requestCount() == 2; }, std::chrono::seconds(30)));
    const FakeLogService::Envelope next = service.requests().at(1).envelope;
    ASSERT_TRUE(next.valid) << next.problem.toStdString();
    EXPECT_EQ(next.serialNum, launch.serialNum + 1);
    ASSERT_NE(next.logEntry.at({7}), nullptr);
    EXPECT_EQ(next.logEntry.at({7})->elements.size(), 1); // the first run's session
    EXPECT_EQ(next.logEntry.at({5}), nullptr);            // the activation was accepted
    stop(second);
}
