/*
 * Runs UploadManager, the queued upload engine, against the fake server of the shared
 * UploadEngineTest fixture, which also provides the network, the store, report() and a second
 * engine. Each test turns video packages into upload tasks, steers reachability with report(),
 * then waits on the recording delegate or on the server's counters. In these tests requests go out
 * only after report(4). The cases cover sending one task at a time, failure followed by restart,
 * an unrecognised answer that stays failed across a new manager, reloading stored rows on a
 * reachability report, and a cancel that reaches the open request.
 */
#include "NotificationCenter.h"
#include "UploadEngineSupport.h"
#include "UploadManager.h"
#include "UploadOperationQueue.h"

namespace {

using testing_support::waitUntil;

class QueuedUploadEngineTest : public UploadEngineTest {
protected:
    void SetUp() override
    {
        UploadEngineTest::SetUp();
        // The queued manager is built on the fixture's own network and store, so rows written by
        // the fixture's engine are the rows it reloads in the reachability test.
        queued = std::make_unique<UploadManager>(&network, *store);
        // The delegate is set before any task exists, so no completion or failure can arrive
        // unrecorded.
        queued->setDelegate(&queuedDelegate);
    }
    void TearDown() override
    {
        // The manager holds the base fixture's network and store, so it is released before the
        // base teardown runs.
        queued.reset();
        UploadEngineTest::TearDown();
    }

    std::unique_ptr<UploadManager> queued;
    RecordingUploadDelegate queuedDelegate;
};

TEST_F(QueuedUploadEngineTest, SendsOneOperationAtATimeAndResumesTheNextOnWiFi)
{
    int notices = 0;
    QObject observer;
    // The observer lives on the stack for the whole test; each completion notification bumps the
    // counter, which must end at 2, one per task.
    NotificationCenter::defaultCenter().addObserver(&observer, "Complete Upload Video", [&](const Notification&) { ++notices; });
    FakeResponse slow = FakeResponse::json(R"({"code":0})");
    // The 100 ms delay keeps the first request open while the second task waits, so
    // maxConcurrentRequests can show whether the queue let both run at once.
    slow.delayMs = 100;
    server.answer("POST /upload/", slow);
    report(4);
    const QString first = videoPackage("first");
    const QString second = videoPackage("second");
    queued->newUploadTaskForVideo(first, "一", "{}", url("/upload"), {});
    queued->newUploadTaskForVideo(second, "二", "{}", url("/upload"), {});
    // Both operations sit in the queue even though the limit of 1 lets only one of them run at a
    // time.
    EXPECT_EQ(queued->httpClientQueue()->operationCount(), 2);
    EXPECT_EQ(queued->maxUploadTaskCount(), 1);

    ASSERT_TRUE(waitUntil([&] { return queuedDelegate.completed.size() == 2; }));
    // Completions arrive in the order the tasks were added.
    EXPECT_EQ(queuedDelegate.completed, (QStringList{first, second}));
    EXPECT_EQ(server.maxConcurrentRequests(), 1);
    EXPECT_EQ(notices, 2);
    EXPECT_TRUE(queued->taskModelArray().isEmpty());
    // The second multipart part carries the package, named after it with ".mp4.zip" appended.
    EXPECT_EQ(server.requests().first().parts.value(1).fileName, "first.mp4.zip");
}

TEST_F(QueuedUploadEngineTest, FailureMarksTheModelAndRestartQueuesItAgain)
{
    // answerOnce serves the 500 to the first request only; the restart then gets the code-0 answer
    // registered on the next line.
    server.answerOnce("POST /upload/", FakeResponse::json("{}", 500));
    server.answer("POST /upload/", FakeResponse::json(R"({"code":0})"));
    report(4);
    const QString work = videoPackage("failing");
    queued->newUploadTaskForVideo(work, "一", "{}", url("/upload"), {});
    ASSERT_TRUE(waitUntil([&] { return queuedDelegate.failures.size() == 1; }));
    const auto model = queued->taskModelArray().value(0);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->status(), UploadTaskModel::Failed);
    EXPECT_FALSE(queuedDelegate.failures[0].second.isEmpty());

    // The restart takes the same model object that the failure marked as Failed.
    queued->restartUploadTask(model);
    ASSERT_TRUE(waitUntil([&] { return queuedDelegate.completed.size() == 1; }));
}

// As in the other engine, a success status whose answer carries no code does not tell what became
// of the package: the task fails and, stored, waits for the user at the next start.
TEST_F(QueuedUploadEngineTest, AnAnswerWithoutACodeLeavesTheTaskToTheUser)
{
    server.answer("POST /upload/", FakeResponse::html("<p>stored?</p>"));
    report(4);
    const QString work = videoPackage("uncoded");
    queued->newUploadTaskForVideo(work, "一", "{}", url("/upload"), {});
    // The test waits for either outcome, so an unexpected success fails the check below instead of
    // hanging until waitUntil gives up.
    ASSERT_TRUE(waitUntil([&] { return queuedDelegate.failures.size() + queuedDelegate.completed.size() == 1; }));
    const QString text = QStringLiteral("应答无法识别，可能已上传，重新上传可能重复发布");
    EXPECT_EQ(queuedDelegate.failures, (QList<QPair<QString, QString>>{{work, text}}));
    // The stored row keeps the awaiting-answer mark, and this mark is what the manager below reads
    // back.
    EXPECT_TRUE(UploadTask::findAll(*store).value(0).awaitingAnswer());

    // A second manager on the same store stands for the next start of the program.
    UploadManager restarted(&network, *store);
    report(4);
    ASSERT_EQ(restarted.taskModelArray().size(), 1);
    EXPECT_EQ(restarted.taskModelArray()[0]->status(), UploadTaskModel::Failed);
    EXPECT_EQ(restarted.taskModelArray()[0]->failureText(), text);
    // Even when asked for the next operation, the task stays with the user: after 300 ms the
    // server has still seen only the first request.
    restarted.nextUploadOperation();
    testing_support::spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(QueuedUploadEngineTest, ReachabilityReportReloadsStoredTasksAndSendsThemOnWiFi)
{
    server.answer("POST /upload/", FakeResponse::json(R"({"code":0})"));
    report(1);
    // The fixture's other engine writes the stored row while report(1) is in force.
    engine->newUploadTaskForVideo(videoPackage("stored"), false, "一", "{}", url("/upload"), {});
    // The task is cancelled but its row stays in the store.
    engine->cancelAllUploadTask(); // the row stays
    // A report with 2 already makes the queued manager reload the stored row, yet nothing is sent.
    report(2);
    ASSERT_EQ(queued->taskModelArray().size(), 1);
    testing_support::spinEventLoop(std::chrono::milliseconds(100));
    EXPECT_EQ(server.requestCount(), 0) << "paused until a Wi-Fi report";
    report(4);
    // After the report with 4, an explicit call is still needed to start the reloaded operation.
    queued->nextUploadOperation();
    ASSERT_TRUE(waitUntil([&] { return queuedDelegate.completed.size() == 1; }));
}

TEST_F(QueuedUploadEngineTest, CancellingTheLastTaskCancelsEveryOperation)
{
    // The server never answers, so the only way the request can end is through the cancel.
    server.answer("POST /upload/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    report(4);
    queued->newUploadTaskForVideo(videoPackage("only"), "一", "{}", url("/upload"), {});
    ASSERT_TRUE(waitUntil([&] { return server.openRequests() == 1; }));
    queued->cancelUploadTask(queued->taskModelArray().value(0));
    EXPECT_TRUE(queued->taskModelArray().isEmpty());
    // Removing the operations and closing the connection happen asynchronously, so both are
    // awaited instead of checked at once.
    EXPECT_TRUE(waitUntil([&] { return queued->httpClientQueue()->operationCount() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return server.openRequests() == 0; }));
}

} // namespace
