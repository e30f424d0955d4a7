#include "UploadEngineSupport.h"
#include "UploadManager.h"
#include "UploadRequest.h"
#include "UploadResendRule.h"

// A package sent in full whose answer never came may be stored on the server: it is never sent
// again without the user asking.

namespace {

using namespace std::chrono_literals;
using testing_support::spinEventLoop;
using testing_support::waitUntil;

const QByteArray accepted = R"({"code":0,"id":"777"})";
// What the row of a package that may have arrived adds to what went wrong.
const QString mayHaveArrived = QStringLiteral("，可能已上传，重新上传可能重复发布");

class UploadUnansweredTest : public UploadEngineTest {
protected:
    void TearDown() override
    {
        UploadRequest::setAnswerDeadline(60s);
        UploadEngineTest::TearDown();
    }

    bool storedAwaitingAnswer(const QString& filePath) const
    {
        for (const UploadTask& task : UploadTask::findAll(*store))
            if (task.filePath() == filePath)
                return task.awaitingAnswer();
        return false;
    }

    // Quits and starts again: a new engine reloads the user's stored tasks on Wi-Fi.
    void restartApplication()
    {
        engine.reset();
        makeEngine();
        report(4);
        engine->initLocalUploadTask();
    }
};

// A server that accepts the package and then answers a byte at a time holds the task only until
// the answer deadline; after a restart the task waits for the user, who sends it once more.
TEST_F(UploadUnansweredTest, TrickledAnswerEndsAtTheDeadlineAndOnlyTheUserSendsAgain)
{
    UploadRequest::setAnswerDeadline(500ms);
    // The whole answer would take over 20 s; the inactivity time-out (60 s) never fires.
    server.answer("POST /upload/", FakeResponse::trickle(accepted + QByteArray(200, ' '), 100));
    report(4);
    const QString work = videoPackage("trickled");
    addVideo(work, "/upload");
    ASSERT_TRUE(waitUntil([&] { return !delegate.failures.isEmpty(); }, 8s));
    EXPECT_EQ(delegate.failures[0], qMakePair(work, QStringLiteral("请求超时") + mayHaveArrived));
    EXPECT_EQ(modelFor(work)->status(), UploadTaskModel::Failed);
    EXPECT_TRUE(storedAwaitingAnswer(work));

    restartApplication();
    const auto model = modelFor(work);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->status(), UploadTaskModel::Failed);
    spinEventLoop(300ms);
    EXPECT_EQ(server.requestsTo("/upload/").size(), 1) << "the package is not sent again by itself";

    server.answer("POST /upload/", FakeResponse::json(accepted));
    engine->restartUploadTask(model);
    EXPECT_FALSE(storedAwaitingAnswer(work));
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(server.requestsTo("/upload/").size(), 2);
    EXPECT_FALSE(stored(work));
}

struct QuitCase {
    const char* name;
    FakeResponse answer;
    qsizetype packageSize;
    bool sentInFull;
    UploadTaskModel::Status afterRestart;
    QString rowAfterRestart; // of a task that waits for the user
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};

FakeResponse cutShort()
{
    FakeResponse response = FakeResponse::of(FakeResponse::Action::DropMidBody);
    response.dropAfterBodyBytes = 64 * 1024;
    return response;
}

class UploadQuitTest : public UploadUnansweredTest, public ::testing::WithParamInterface<QuitCase> {};

// What a quit leaves: a task whose package was sent in full and not answered with what became of
// it (no answer, an error status, an answer without a code) waits for the user, its row saying why
// as it did before the quit; one cut short, or refused plainly (a refusing code, a status that says
// the request was not taken), is sent again after the restart as before.
TEST_P(UploadQuitTest, OnlyAnUnansweredWholePackageWaitsForTheUser)
{
    const QuitCase& c = GetParam();
    server.answerOnce("POST /upload/", c.answer);
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    const QString work = videoPackage("quit", c.packageSize);
    addVideo(work, "/upload");
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1 && server.requests()[0].complete == c.sentInFull; }))
        << server.requestCount() << " requests";
    if (c.answer.action == FakeResponse::Action::NeverAnswer)
        ASSERT_TRUE(waitUntil([&] { return storedAwaitingAnswer(work); }));
    else
        ASSERT_TRUE(waitUntil([&] { return !delegate.failures.isEmpty(); }));
    EXPECT_EQ(storedAwaitingAnswer(work), c.afterRestart == UploadTaskModel::Failed);

    restartApplication();
    const auto model = modelFor(work);
    ASSERT_TRUE(model);
    if (c.afterRestart == UploadTaskModel::Failed) {
        EXPECT_EQ(model->status(), UploadTaskModel::Failed);
        EXPECT_EQ(model->failureText(), c.rowAfterRestart);
        spinEventLoop(300ms);
        EXPECT_EQ(server.requestCount(), 1);
        engine->restartUploadTask(model);
    }
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_FALSE(stored(work));
}

// The answer's head and half its body, then the connection closes.
FakeResponse cutMidAnswer(FakeResponse response = FakeResponse::json(accepted + QByteArray(100, ' ')))
{
    response.action = FakeResponse::Action::DropMidAnswer;
    return response;
}

const QString serverText = QStringLiteral("服务器异常") + mayHaveArrived;

INSTANTIATE_TEST_SUITE_P(
    Quits, UploadQuitTest,
    ::testing::Values(
        QuitCase{"answerNeverCame", FakeResponse::of(FakeResponse::Action::NeverAnswer), 1000000, true,
                 UploadTaskModel::Failed, QStringLiteral("服务器未应答") + mayHaveArrived},
        // Far larger than the socket buffers: the sender sees the body cut short.
        QuitCase{"bodyCutShort", cutShort(), 32 << 20, false, UploadTaskModel::Waiting, {}},
        QuitCase{"refused", FakeResponse::json(R"({"code":-1})"), 1000000, true, UploadTaskModel::Waiting, {}},
        // A gateway that gave up waiting for the service, which may have stored the package.
        QuitCase{"gatewayTimeout", FakeResponse::html("<h1>504 Gateway Time-out</h1>", 504), 1000000, true,
                 UploadTaskModel::Failed, serverText},
        QuitCase{"serverError", FakeResponse::json(accepted, 500), 1000000, true, UploadTaskModel::Failed, serverText},
        QuitCase{"seeOther", FakeResponse::redirect("/landing/", 303), 1000000, true, UploadTaskModel::Failed, serverText},
        QuitCase{"answerCutShort", cutMidAnswer(), 1000000, true, UploadTaskModel::Failed,
                 QStringLiteral("网络连接异常") + mayHaveArrived},
        // The status read before the connection broke tells what became of the package.
        QuitCase{"refusalCutShort", cutMidAnswer(FakeResponse::html("<h1>413 Request Entity Too Large</h1>", 413)),
                 1000000, true, UploadTaskModel::Waiting, {}},
        QuitCase{"serverErrorCutShort", cutMidAnswer(FakeResponse::html("<h1>502 Bad Gateway</h1>", 502)), 1000000,
                 true, UploadTaskModel::Failed, serverText},
        QuitCase{"answerWithoutCode", FakeResponse::html("<p>ok</p>"), 1000000, true, UploadTaskModel::Failed,
                 QStringLiteral("应答无法识别") + mayHaveArrived},
        QuitCase{"payloadTooLarge", FakeResponse::html("<h1>413</h1>", 413), 1000000, true,
                 UploadTaskModel::Waiting, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    QList<QPair<QString, FakeResponse>> routes;
    int sendsPerStart; // whole packages, every hop counted
    QString reason;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class UploadRefusalTest : public UploadUnansweredTest, public ::testing::WithParamInterface<RefusalCase> {};

// A package the server refuses plainly goes again by itself at the next starts, each send told on
// its row, and then waits for the user, its row saying so.
TEST_P(UploadRefusalTest, IsSentAgainAtTheNextTwoStartsThenWaitsForTheUser)
{
    const RefusalCase& c = GetParam();
    for (const auto& [route, response] : c.routes)
        server.answer(route, response);
    report(4);
    const QString work = videoPackage(c.name);
    addVideo(work, "/upload");
    const QString again = c.reason + QStringLiteral("，下次启动重传");
    const QString waits = c.reason + QStringLiteral("，不再自动重传");
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        if (start > 1)
            restartApplication();
        ASSERT_TRUE(waitUntil([&] { return delegate.failures.size() == start; }, 20s));
        const QString row = start < 3 ? again : waits;
        ASSERT_TRUE(modelFor(work));
        EXPECT_EQ(modelFor(work)->failureText(), row);
        EXPECT_EQ(server.requestCount(), start * c.sendsPerStart);
    }

    restartApplication();
    const auto model = modelFor(work);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->status(), UploadTaskModel::Failed);
    EXPECT_EQ(model->failureText(), waits);
    spinEventLoop(300ms);
    EXPECT_EQ(server.requestCount(), 3 * c.sendsPerStart) << "not sent by itself again";

    server.answer("POST /upload/", FakeResponse::json(accepted));
    engine->restartUploadTask(model);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(server.requestCount(), 3 * c.sendsPerStart + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UploadRefusalTest,
    ::testing::Values(
        RefusalCase{"payloadTooLarge", {{"POST /upload/", FakeResponse::html("<h1>413</h1>", 413)}}, 1,
                    QStringLiteral("文件过大")},
        RefusalCase{"tooManyRequests", {{"POST /upload/", FakeResponse::html("<h1>429</h1>", 429)}}, 1,
                    QStringLiteral("请求过多")},
        // Each hop sends the whole package again, to the limit of redirects followed.
        RefusalCase{"redirectChain",
                    {{"POST /upload/", FakeResponse::redirect("/upload/1/", 307)},
                     {"POST /upload/1/", FakeResponse::redirect("/upload/2/", 307)},
                     {"POST /upload/2/", FakeResponse::redirect("/upload/3/", 308)}},
                    3, QStringLiteral("被重定向")},
        RefusalCase{"refusingCode", {{"POST /upload/", FakeResponse::json(R"({"code":6,"msg":"busy"})")}}, 1,
                    QStringLiteral("服务器拒绝")}),
    [](const auto& info) { return std::string(info.param.name); });

// The queued engine keeps the same rule for the stored tasks it reloads.
TEST_F(UploadUnansweredTest, QueuedEngineLeavesAnUnansweredPackageToTheUser)
{
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(1);
    const QString work = videoPackage("stored");
    addVideo(work, "/upload");
    engine->cancelAllUploadTask(); // the row stays
    UploadTask task = UploadTask::findAll(*store).value(0);
    ASSERT_TRUE(UploadResendRule::noteWholeBodySent(task, *store));

    UploadManager queued(&network, *store);
    RecordingUploadDelegate queuedDelegate;
    queued.setDelegate(&queuedDelegate);
    report(4);
    ASSERT_EQ(queued.taskModelArray().size(), 1);
    const auto model = queued.taskModelArray()[0];
    EXPECT_EQ(model->status(), UploadTaskModel::Failed);
    queued.nextUploadOperation();
    spinEventLoop(300ms);
    EXPECT_EQ(server.requestCount(), 0);

    queued.restartUploadTask(model);
    ASSERT_TRUE(waitUntil([&] { return queuedDelegate.completed.size() == 1; }));
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace
