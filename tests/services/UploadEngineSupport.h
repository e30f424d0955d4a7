/*
 * Builds the fixture for upload-engine tests on top of ServiceTest. SetUp makes a fresh folder
 * with its own store, indexes the UploadTask table, creates the signed-in user's video folder with
 * an upload folder inside it, and builds an engine on the fake network status and that store. The
 * engine reports to RecordingUploadDelegate, whose lists the tests read after waiting. The helpers
 * write package files, add video tasks addressed to the fake server, and look tasks up either in
 * the engine's list or in the store.
 */
#pragma once

#include "FakeNetworkStatus.h"
#include "ServiceTestSupport.h"
#include "Store.h"
#include "UniqueIndex.h"
#include "UploadManagerNoQueue.h"

#include <QDir>
#include <QFile>

// Remembers what the engine told the upload list.
class RecordingUploadDelegate : public UploadManagerNoQueueDelegate {
public:
    // Each status the engine passes on is kept in order, so a test can compare the whole sequence
    // of reports.
    void networkReachabilityDidChanged(int status) override { statuses.append(status); }
    void uploadTaskProgress(const std::shared_ptr<UploadTaskModel>&, qint64 written, qint64 expected) override
    {
        // One (written, expected) pair per report; the progress test checks every pair but the
        // last against 99%.
        progress.append({written, expected});
    }
    void uploadTaskCompletion(const std::shared_ptr<UploadTaskModel>& model, const QByteArray& answer) override
    {
        // Completions are keyed by the task's file path, so tests compare them with the paths
        // videoPackage returns.
        completed.append(model->task()->filePath());
        answers.append(answer);
    }
    void uploadTaskFailure(const std::shared_ptr<UploadTaskModel>& model, const QString& message) override
    {
        // The message is kept as given, including a null QString, which the fault tests tell apart
        // from an empty one.
        failures.append({model->task()->filePath(), message});
    }

    QList<int> statuses;
    QList<QPair<qint64, qint64>> progress;
    QStringList completed;
    QList<QByteArray> answers;
    QList<QPair<QString, QString>> failures;
};

// A store of its own, a fake network status, the fake server and an engine on them. The user
// "10001" has a video folder with an upload folder in it.
class UploadEngineTest : public ServiceTest {
protected:
    // The parent runs first, so the fake server and the signed-in user "10001" exist before the
    // engine is built; the test stops if the store cannot open or the UploadTask index cannot be
    // built.
    void SetUp() override
    {
        ServiceTest::SetUp();
        folder = testing_support::freshFolder("upload-engine");
        store = std::make_unique<Store>(QDir(folder).filePath("Vantelor.sqlite"));
        ASSERT_TRUE(store->open());
        ASSERT_TRUE(UniqueIndex::buildIndex("UploadTask", 0, *store));
        // The video folder sits under Users/10001, the bid ServiceTest signs in; published videos
        // are expected there.
        videoFolder = QDir(folder).filePath("Users/10001/我的视频");
        uploadFolder = QDir(videoFolder).filePath("tempForUpload");
        QDir().mkpath(uploadFolder);
        makeEngine();
    }
    void TearDown() override
    {
        // The engine is made from *store, so it is destroyed before the store.
        engine.reset();
        store.reset();
        ServiceTest::TearDown();
    }

    void makeEngine()
    {
        // Tests that reset the engine and call this again model an application restart over the
        // same store.
        engine = std::make_unique<UploadManagerNoQueue>(&network, *store);
        engine->setDelegate(&delegate);
    }

    // Reports a status and lets the engine hear it.
    void report(quint8 status)
    {
        network.report(status);
        testing_support::spinEventLoop(std::chrono::milliseconds(1));
    }

    static void writeFile(const QString& path, qsizetype size)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Content depends only on the size, so a given size always yields the same bytes and the
        // same checksum.
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char(i % 251);
        file.write(bytes);
    }

    // A video work file and its package beside it; returns the work file's path.
    QString videoPackage(const QString& name, qsizetype zipSize = 100000)
    {
        // The package is the work file's path plus ".zip"; the work file is always 4096 bytes,
        // which tells a published copy apart from the package.
        const QString work = QDir(uploadFolder).filePath(name + ".mp4");
        writeFile(work, 4096);
        writeFile(work + ".zip", zipSize);
        return work;
    }

    QString url(const QString& path) const { return server.baseUrl() + path; }

    void addVideo(const QString& work, const QString& route, bool wifiOnly = false, const QVariantMap& para = {},
                  const QString& title = "标题")
    {
        // Every video task carries the same metadata JSON, which the wire test expects as the
        // first multipart part.
        engine->newUploadTaskForVideo(work, wifiOnly, title, R"({"title":"标题"})", url(route), para);
    }

    // Returns nullptr once the engine no longer lists the path, as after a finished or cancelled
    // task.
    std::shared_ptr<UploadTaskModel> modelFor(const QString& filePath) const
    {
        for (const auto& model : engine->taskModelArray())
            if (model->task()->filePath() == filePath)
                return model;
        return nullptr;
    }

    // Reads the store rather than the engine's list, so it shows whether a task would survive a
    // restart.
    bool stored(const QString& filePath) const
    {
        for (const UploadTask& task : UploadTask::findAll(*store))
            if (task.filePath() == filePath)
                return true;
        return false;
    }

    // Waits until the engine reports itself idle, ten seconds by default.
    bool waitForIdle(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return testing_support::waitUntil([this] { return !engine->isBusy(); }, timeout);
    }

    QString folder;
    QString videoFolder;
    QString uploadFolder;
    std::unique_ptr<Store> store;
    FakeNetworkStatus network;
    RecordingUploadDelegate delegate;
    std::unique_ptr<UploadManagerNoQueue> engine;
};
