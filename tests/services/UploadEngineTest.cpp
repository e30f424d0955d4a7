/*
 * Drives UploadManagerNoQueue against the fake web server to pin down how it queues, sends and
 * settles upload tasks. Tests feed network statuses through report(), add video or photo tasks,
 * then wait on the recording delegate or on the server's record of requests. They check that at
 * most one request is open at a time, the multipart shape of a request, what a finished task
 * leaves on disk and in the store, which failures keep a task stored for a later restart, and that
 * a reload or restart sends again only what it should. Two plain tests cover the helpers
 * publishedVideoName and uploadAddress.
 */
#include "HttpDefaults.h"
#include "NotificationCenter.h"
#include "PictureUploadStatus.h"
#include "UploadRequest.h"
#include "UploadEngineSupport.h"

#include <QFileInfo>

#include <thread>

namespace {

using std::chrono::milliseconds;
using testing_support::spinEventLoop;
using testing_support::waitUntil;

// Code 0 with id "777"; the registration tests expect that id to be sent on.
const QByteArray accepted = R"({"code":0,"id":"777"})";

TEST_F(UploadEngineTest, EligibilityFollowsTheWiFiChoiceAndTheNetworkStatus)
{
    // Answers are keyed on "/upload/" although tasks are added with "/upload": uploadAddress
    // appends the slash, as UploadAddressTest shows.
    server.answer("POST /upload/", FakeResponse::json(accepted));
    // Whether a new task starts at once, by its Wi-Fi choice and the last status heard; e.g.
    // {true, 2, false} keeps a Wi-Fi-only task waiting, while {false, nullopt, true} sends an
    // ordinary task before any report.
    const struct {
        bool wifiOnly;
        std::optional<quint8> status; // none: no report yet
        bool starts;
    } cases[] = {
        {true, std::nullopt, false}, {true, 1, false},  {true, 2, false},  {true, 4, true},
        {false, std::nullopt, true}, {false, 1, false}, {false, 2, true},  {false, 4, true},
    };
    for (const auto& c : cases) {
        // A fresh engine per case, so a status reported in an earlier case is not the last one
        // this engine heard.
        engine.reset();
        makeEngine();
        if (c.status)
            report(*c.status);
        // Names differ per case, e.g. wifiOnly true with status 4 gives "v14", so no case reuses
        // another's files.
        const QString work = videoPackage(QStringLiteral("v%1%2").arg(c.wifiOnly).arg(c.status.value_or(0)));
        addVideo(work, "/upload", c.wifiOnly);
        const auto model = modelFor(work);
        ASSERT_TRUE(model);
        // Checked right after the add call returns, so the decision to start must be made within
        // that call.
        EXPECT_EQ(model->status(), c.starts ? UploadTaskModel::Uploading : UploadTaskModel::Waiting)
            << "wifiOnly " << c.wifiOnly << " status " << int(c.status.value_or(0));
        EXPECT_EQ(engine->isBusy(), c.starts);
        // The case's upload must settle before the next case resets the engine.
        ASSERT_TRUE(waitForIdle());
    }
}

TEST_F(UploadEngineTest, WiFiOnlyTaskWaitsOnTheMobileNetworkWhileTheNextOneIsSent)
{
    FakeResponse slow = FakeResponse::json(accepted);
    // The delay keeps the first upload open while the status changes to 4.
    slow.delayMs = 150;
    server.answer("POST /upload/", slow);
    report(2);
    const QString wifiOnly = videoPackage("wifi");
    const QString any = videoPackage("any");
    addVideo(wifiOnly, "/upload", true);
    addVideo(any, "/upload", false);
    EXPECT_EQ(modelFor(wifiOnly)->status(), UploadTaskModel::Waiting);
    EXPECT_EQ(modelFor(any)->status(), UploadTaskModel::Uploading);
    report(4);
    // Status 4 makes the Wi-Fi-only task eligible, yet it waits while the other task is in flight.
    EXPECT_EQ(modelFor(wifiOnly)->status(), UploadTaskModel::Waiting); // one at a time
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }));
    // Sent in order: the task that could go first, then the Wi-Fi-only one.
    EXPECT_EQ(delegate.completed, (QStringList{any, wifiOnly}));
    EXPECT_EQ(server.maxConcurrentRequests(), 1);
}

TEST_F(UploadEngineTest, WireShapeAsTheServerReadsIt)
{
    // A global default; the request must carry exactly this string.
    HttpDefaults::setDefaultUserAgentString("tolvo/iOS/vantelor/test/v(9)");
    server.answer("POST /upload/video/", FakeResponse::json(accepted));
    const QString work = videoPackage("20240101_120000");
    addVideo(work, "/upload/video");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));

    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/upload/video/");
    EXPECT_EQ(request.headers.value("user-agent"), "tolvo/iOS/vantelor/test/v(9)");
    // The boundary is quoted and begins with a fixed prefix.
    EXPECT_TRUE(request.headers.value("content-type").startsWith("multipart/form-data; boundary=\"boundary_.oOo._"));
    EXPECT_EQ(request.headers.value("mime-version"), "1.0");
    // The declared length equals the body bytes received, so the body is sent with a known length.
    EXPECT_EQ(request.headers.value("content-length").toLongLong(), request.bodySize);
    // Nothing a client library adds by itself: no "Expect: 100-continue" pause, no "Accept".
    EXPECT_FALSE(request.headers.contains("expect"));
    EXPECT_FALSE(request.headers.contains("accept"));
    // Exactly two parts: the metadata field, then the package.
    ASSERT_EQ(request.parts.size(), 2);
    EXPECT_EQ(request.parts[0].name, "metadata");
    // A null file name means the metadata goes as a plain form field.
    EXPECT_TRUE(request.parts[0].fileName.isNull());
    EXPECT_EQ(request.parts[0].data, R"({"title":"标题"})");
    EXPECT_EQ(request.parts[1].name, "file");
    // The file part takes the package's own file name and its full size, the default zipSize of
    // 100000.
    EXPECT_EQ(request.parts[1].fileName, "20240101_120000.mp4.zip");
    EXPECT_EQ(request.parts[1].contentType, "application/zip");
    EXPECT_EQ(request.parts[1].size, 100000);
    EXPECT_EQ(request.parts[1].md5, "28cb595c158e9b74e34ae9e8da710fff"); // worked out with an independent MD5 tool
    // The delegate receives the server's answer bytes unchanged.
    EXPECT_EQ(delegate.answers.value(0), accepted);
}

TEST_F(UploadEngineTest, PublishedVideoTakesAFreeNameFromItsTitle)
{
    int notices = 0;
    QObject observer;
    // Counts the notification sent when a video is published; exactly one is expected.
    NotificationCenter::defaultCenter().addObserver(&observer, "Complete Upload Video", [&](const Notification&) { ++notices; });
    server.answer("POST /upload/", FakeResponse::json(accepted));
    // A file already named after the title makes the engine take the next free name, "测试(1).mp4".
    writeFile(QDir(videoFolder).filePath("测试.mp4"), 10);
    const QString work = videoPackage("20240101_120000");
    report(4);
    addVideo(work, "/upload", false, {}, "测试");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_TRUE(QFileInfo::exists(QDir(videoFolder).filePath("测试(1).mp4")));
    // The published copy is the 4096-byte work file, not the package.
    EXPECT_EQ(QFileInfo(QDir(videoFolder).filePath("测试(1).mp4")).size(), 4096);
    // After success the work file, the package, the stored row and the listed model are all gone.
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(QFileInfo::exists(work + ".zip"));
    EXPECT_FALSE(stored(work));
    EXPECT_TRUE(engine->taskModelArray().isEmpty());
    EXPECT_EQ(notices, 1);
}

TEST(PublishedVideoNameTest, StaysOnePathSegment)
{
    // Slashes become underscores and leading dots are dropped, so "../../etc/x" becomes
    // "_.._etc_x"; a title left empty or blank, such as "..", falls back to the work file's base
    // name "work".
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {"测试", "测试.mp4"},
        {"a/b", "a_b.mp4"},
        {"../../etc/x", "_.._etc_x.mp4"},
        {"..", "work.mp4"},
        {"", "work.mp4"},
        {"  ", "work.mp4"},
        {".hidden", "hidden.mp4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UploadManagerNoQueue::publishedVideoName(c.title, "/x/tempForUpload/work.mp4"), c.name)
            << c.title.toStdString();
}

// A slash is appended to a non-empty path, one already there is kept, an empty path is left alone,
// and the slash goes before the query.
TEST(UploadAddressTest, PathEndsInASlash)
{
    const struct {
        QString given;
        QString sent;
    } cases[] = {
        {"http://h/bus/photo/enroll.php", "http://h/bus/photo/enroll.php/"},
        {"http://h/up/", "http://h/up/"},
        {"http://h", "http://h"},
        {"http://h/up?x=1", "http://h/up/?x=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UploadRequest::uploadAddress(c.given).toString(), c.sent);
}

TEST_F(UploadEngineTest, PictureMarkIsSetForTheTasksOwnUser)
{
    // The photo address arrives with the slash appended, like the video ones.
    server.answer("POST /bus/photo/enroll.php/", FakeResponse::json(R"({"code":0})"));
    const QString album = QDir(folder).filePath("Users/10001/我的图片/相册");
    QDir().mkpath(album + "/tempForUpload");
    const QString picture = album + "/20240101_120000_123.JPG";
    // The package sits in the album's tempForUpload folder, while the mark is keyed by the
    // picture's path in the album itself.
    const QString zip = album + "/tempForUpload/20240101_120000_123.JPG.zip";
    writeFile(zip, 5000);
    // Two marks for the same picture, one per user, neither yet uploaded.
    for (const QString& bid : {QStringLiteral("10001"), QStringLiteral("20002")}) {
        PictureUploadStatus mark;
        mark.setPicturePath(picture);
        mark.setUserBid(bid);
        mark.setDidUploaded(false);
        ASSERT_TRUE(mark.save(*store));
    }
    // Status 1 keeps the task waiting, so the bid can change before it is sent.
    report(1);
    engine->newUploadTaskForPhoto(zip, false, 31, "{}", url("/bus/photo/enroll.php"), {});
    AppGlobalVar::sharedAppGlobalVar().setBid("20002"); // another user signs in before it is sent
    report(4);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    // Only the mark of the bid signed in when the task was added is set, so the task keeps its
    // owner's bid.
    EXPECT_EQ(PictureUploadStatus::find(picture, "10001", *store)->didUploaded(), true);
    EXPECT_EQ(PictureUploadStatus::find(picture, "20002", *store)->didUploaded(), false);
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_FALSE(stored(zip));
}

TEST_F(UploadEngineTest, WaitingPictureTasksFollowARenamedFolder)
{
    server.answer("POST /bus/photo/enroll.php/", FakeResponse::json(R"({"code":0})"));
    const QString pictures = QDir(folder).filePath("Users/10001/我的图片");
    const QString oldAlbum = pictures + "/旧相册";
    const QString newAlbum = pictures + "/新相册";
    // "旧相册2" shares the start of "旧相册", so the rename has to match whole folder names.
    const QString otherZip = pictures + "/旧相册2/tempForUpload/b.JPG.zip";
    QDir().mkpath(oldAlbum + "/tempForUpload");
    QDir().mkpath(QFileInfo(otherZip).path());
    writeFile(oldAlbum + "/tempForUpload/a.JPG.zip", 5000);
    writeFile(otherZip, 5000);
    PictureUploadStatus mark;
    // The mark already names the picture under the new album, so completion has to map to the
    // renamed path.
    mark.setPicturePath(newAlbum + "/a.JPG");
    mark.setUserBid("10001");
    mark.setDidUploaded(false);
    ASSERT_TRUE(mark.save(*store));

    // Status 1 keeps both tasks waiting through the rename.
    report(1);
    engine->newUploadTaskForPhoto(oldAlbum + "/tempForUpload/a.JPG.zip", false, 31, "{}", url("/bus/photo/enroll.php"), {});
    engine->newUploadTaskForPhoto(otherZip, false, 31, "{}", url("/bus/photo/enroll.php"), {});
    // The folder is renamed on disk before the engine is told, and the stored path must follow it.
    ASSERT_TRUE(QDir().rename(oldAlbum, newAlbum));
    engine->pictureFolderRenamed(oldAlbum, newAlbum);

    const QString movedZip = newAlbum + "/tempForUpload/a.JPG.zip";
    EXPECT_TRUE(stored(movedZip)) << "the stored task follows the folder";
    EXPECT_TRUE(stored(otherZip)) << "a folder whose name only starts alike stays";
    report(4);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }));
    EXPECT_TRUE(delegate.failures.isEmpty());
    EXPECT_TRUE(delegate.completed.contains(movedZip));
    EXPECT_EQ(PictureUploadStatus::find(newAlbum + "/a.JPG", "10001", *store)->didUploaded(), true);
}

struct FaultCase {
    const char* name;
    // Any failure kind the fake server can produce, from a JSON code to a dropped connection.
    FakeResponse response;
    bool picture;
    // A null QString expects a null message, which the test checks apart from its text.
    std::optional<QString> message; // none: the delegate is not told
    // The droppedMidBody case needs 32 MiB so the cut comes before the whole package is sent.
    qsizetype packageSize = 1000000;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

FakeResponse droppedMidBody()
{
    // The server drops the connection once 64 KiB of the body has been read.
    FakeResponse response = FakeResponse::of(FakeResponse::Action::DropMidBody);
    response.dropAfterBodyBytes = 64 * 1024;
    return response;
}

class UploadFaultTest : public UploadEngineTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UploadFaultTest, TaskFailsStaysStoredAndIsSentAgainOnRestart)
{
    const FaultCase& c = GetParam();
    // A standing answer: the network library sends a request again by itself when a reused
    // connection drops before the answer.
    server.answer("POST /upload/a/", c.response);
    server.answer("POST /upload/b/", FakeResponse::json(accepted));
    // Status 1 holds both tasks until both are added, so the failing one goes first once 4 is
    // reported.
    report(1);
    QString first;
    if (c.picture) {
        first = QDir(uploadFolder).filePath("p.JPG.zip");
        writeFile(first, c.packageSize);
        engine->newUploadTaskForPhoto(first, false, 31, "{}", url("/upload/a"), {});
    } else {
        first = videoPackage("a", c.packageSize);
        addVideo(first, "/upload/a");
    }
    const QString second = videoPackage("b");
    addVideo(second, "/upload/b");
    report(4);

    // The second task completes although the first failed: a failure does not stop the queue.
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(delegate.completed.value(0), second);
    const auto model = modelFor(first);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->status(), UploadTaskModel::Failed);
    EXPECT_TRUE(stored(first));
    if (c.message) {
        ASSERT_EQ(delegate.failures.size(), 1);
        EXPECT_EQ(delegate.failures[0].second, *c.message);
        EXPECT_EQ(delegate.failures[0].second.isNull(), c.message->isNull());
    } else {
        EXPECT_TRUE(delegate.failures.isEmpty());
    }

    // The network library may have sent more than one attempt; the restart must add exactly one.
    const qsizetype attempts = server.requestsTo("/upload/a/").size();
    server.answer("POST /upload/a/", FakeResponse::json(accepted));
    engine->restartUploadTask(model);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }));
    EXPECT_EQ(server.requestsTo("/upload/a/").size(), attempts + 1);
    // The restart's request arrived whole, not cut short.
    EXPECT_TRUE(server.requestsTo("/upload/a/").last().complete);
    // The successful restart removes the stored row.
    EXPECT_FALSE(stored(first));
    EXPECT_EQ(server.maxConcurrentRequests(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UploadFaultTest,
    ::testing::Values(FaultCase{"videoCodeMinusOne", FakeResponse::json(R"({"code":-1})"), false, QString()},
                      FaultCase{"pictureCodeMinusOne", FakeResponse::json(R"({"code":-1})"), true,
                                QStringLiteral("相册不存在，上传失败")},
                      FaultCase{"codeSix", FakeResponse::json(R"({"code":6,"msg":"busy"})"), false, QString()},
                      // The package went out whole into the socket buffers before the server failed.
                      FaultCase{"http500", FakeResponse::json(R"({"code":0,"id":"1"})", 500), false,
                                QStringLiteral("服务器异常，可能已上传，重新上传可能重复发布")},
                      // Far larger than the socket buffers: the body is cut short.
                      FaultCase{"droppedMidBody", droppedMidBody(), false, QStringLiteral("网络连接异常"), 32 << 20},
                      FaultCase{"htmlWith200", FakeResponse::html("<html>ok</html>"), false,
                                QStringLiteral("应答无法识别，可能已上传，重新上传可能重复发布")},
                      FaultCase{"codeMissing", FakeResponse::json(R"({"id":"1"})"), false,
                                QStringLiteral("应答无法识别，可能已上传，重新上传可能重复发布")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UploadEngineTest, StatusFlapDuringAnUploadNeverSendsTwoAtOnce)
{
    FakeResponse slow = FakeResponse::json(accepted);
    slow.delayMs = 300;
    server.answer("POST /upload/", slow);
    report(4);
    const QString first = videoPackage("first");
    const QString second = videoPackage("second");
    addVideo(first, "/upload");
    addVideo(second, "/upload");
    // Waits until the first upload is open at the server before the status flaps.
    ASSERT_TRUE(waitUntil([&] { return server.openRequests() == 1; }));
    report(1);
    report(4);
    report(2);
    // The second task stays waiting though the status went back to 4 and then 2 mid-upload.
    EXPECT_EQ(modelFor(second)->status(), UploadTaskModel::Waiting);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }));
    EXPECT_EQ(server.maxConcurrentRequests(), 1);
    // Every report reaches the delegate in order, the first 4 included.
    EXPECT_EQ(delegate.statuses, (QList<int>{4, 1, 4, 2}));
}

// The server may have stored a package it never answered for: after the reload it waits for the
// user instead of being sent again.
TEST_F(UploadEngineTest, EngineDestroyedWhileAwaitingTheAnswerListsTheTaskForTheUser)
{
    // The first request is never answered; any later one is accepted.
    server.answerOnce("POST /upload/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    const QString work = videoPackage("interrupted");
    addVideo(work, "/upload");
    // The body arrived whole, so only the answer is missing.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1 && server.requests()[0].complete; }));
    // The stored row is marked as awaiting an answer before the engine is destroyed, which models
    // the application quitting.
    ASSERT_TRUE(waitUntil([&] { return UploadTask::findAll(*store).value(0).awaitingAnswer(); }));
    engine.reset();

    makeEngine();
    report(4);
    engine->initLocalUploadTask();
    engine->initLocalUploadTask(); // a second log-in lists nothing twice
    ASSERT_EQ(engine->taskModelArray().size(), 1);
    // Listed as Failed rather than Waiting, so it is not sent by itself.
    EXPECT_EQ(engine->taskModelArray()[0]->status(), UploadTaskModel::Failed);
    spinEventLoop(milliseconds(200));
    // 200 ms with no new request shows nothing was sent after the reload.
    EXPECT_EQ(server.requestCount(), 1);

    // Only the user's restart sends the package again.
    engine->restartUploadTask(engine->taskModelArray()[0]);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_FALSE(stored(work));
    EXPECT_EQ(server.requestCount(), 2);
}

TEST_F(UploadEngineTest, ReloadListsOnlyTheSignedInUsersTasks)
{
    // Status 1 keeps both tasks from being sent.
    report(1);
    addVideo(videoPackage("mine"), "/upload");
    // The second task is added while bid 20002 is signed in.
    AppGlobalVar::sharedAppGlobalVar().setBid("20002");
    addVideo(videoPackage("theirs"), "/upload");
    // The list is emptied but the rows stay, so the reload reads from the store.
    engine->cancelAllUploadTask();
    AppGlobalVar::sharedAppGlobalVar().setBid("10001");
    engine->initLocalUploadTask();
    ASSERT_EQ(engine->taskModelArray().size(), 1);
    EXPECT_EQ(QFileInfo(engine->taskModelArray()[0]->task()->filePath()).fileName(), "mine.mp4");
    // Never sent, so it comes back Waiting, not Failed.
    EXPECT_EQ(engine->taskModelArray()[0]->status(), UploadTaskModel::Waiting);
}

TEST_F(UploadEngineTest, CancelStopsTheUploadDeletesTheTaskAndStartsTheNext)
{
    // The first request stays open, so the cancel hits an upload in flight.
    server.answerOnce("POST /upload/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    const QString first = videoPackage("first");
    const QString second = videoPackage("second");
    addVideo(first, "/upload");
    addVideo(second, "/upload");
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    // Cancelling deletes the work file, the package and the stored row.
    engine->cancelUploadTask(modelFor(first));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_FALSE(QFileInfo::exists(first + ".zip"));
    EXPECT_FALSE(stored(first));
    // The next task starts at once.
    EXPECT_EQ(modelFor(second)->status(), UploadTaskModel::Uploading);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(delegate.completed[0], second);
    // A cancel is not reported as a failure.
    EXPECT_TRUE(delegate.failures.isEmpty());
}

TEST_F(UploadEngineTest, CancelAllEmptiesTheListAndKeepsRowsAndFiles)
{
    // On an empty list it has no effect.
    engine->cancelAllUploadTask(); // nothing to do
    // No request is ever answered, so the first upload is still open when everything is cancelled.
    server.answer("POST /upload/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    report(4);
    const QString first = videoPackage("first");
    const QString second = videoPackage("second");
    addVideo(first, "/upload");
    addVideo(second, "/upload");
    ASSERT_TRUE(waitUntil([&] { return server.openRequests() == 1; }));
    engine->cancelAllUploadTask();
    // The list is emptied and the engine idle before the call returns.
    EXPECT_TRUE(engine->taskModelArray().isEmpty());
    EXPECT_FALSE(engine->isBusy());
    // The open request is closed at the server.
    EXPECT_TRUE(waitUntil([&] { return server.openRequests() == 0; }));
    // Rows and files stay, so a later initLocalUploadTask can list the tasks again.
    EXPECT_TRUE(stored(first) && stored(second));
    EXPECT_TRUE(QFileInfo::exists(first + ".zip"));
    // Gives late callbacks a chance to arrive; none may.
    spinEventLoop(milliseconds(50));
    EXPECT_TRUE(delegate.failures.isEmpty());
    EXPECT_TRUE(delegate.completed.isEmpty());
}

TEST_F(UploadEngineTest, RestartOfAModelNotListedOnlyTriesTheNextTask)
{
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(1);
    const QString work = videoPackage("waiting");
    addVideo(work, "/upload");
    // A model the engine never listed, holding an empty task.
    auto stranger = std::make_shared<UploadTaskModel>(std::make_shared<UploadTask>());
    stranger->setStatus(UploadTaskModel::Failed);
    report(4);
    engine->restartUploadTask(stranger);
    // The stranger is left untouched.
    EXPECT_EQ(stranger->status(), UploadTaskModel::Failed);
    // The call still moves the queue: the waiting task is sent.
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
}

// Reports go up to 99%, and then the one of the whole package sent, after which the answer is
// awaited.
TEST_F(UploadEngineTest, ProgressIsReportedUpTo99PercentThenTheWholePackage)
{
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    // A 4 MiB package yields many progress reports.
    const QString work = videoPackage("progress", 4 * 1024 * 1024);
    addVideo(work, "/upload");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    ASSERT_FALSE(delegate.progress.isEmpty());
    const auto [lastWritten, lastExpected] = delegate.progress.last();
    // The last report is the whole package.
    EXPECT_EQ(lastWritten, lastExpected);
    // Every report before the last stays at or under 99%.
    for (const auto& [written, expected] : delegate.progress.first(delegate.progress.size() - 1)) {
        EXPECT_GT(expected, 0);
        EXPECT_LE(float(written) / float(expected), 0.99f);
    }
}

TEST_F(UploadEngineTest, PackageStreamsWhileTheMainThreadIsBusy)
{
    constexpr qsizetype size = 16 << 20;
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    const QString work = videoPackage("busy", size);
    addVideo(work, "/upload");
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));

    // From here on the main thread stays away from its event loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    RecordedRequest request;
    // Polls with sleeps, never spinning the event loop, for up to ten seconds; the body must still
    // arrive whole.
    while (!request.complete && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(10));
        request = server.requests().value(0);
    }
    // On failure, shows how many body bytes arrived.
    EXPECT_TRUE(request.complete) << request.bodySize << " bytes of the body arrived";

    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    // The file part arrived at its full 16 MiB.
    EXPECT_EQ(server.requests().value(0).parts.value(1).size, size);
}

TEST_F(UploadEngineTest, SilentServerTimesOutAndTheNextTaskIsSent)
{
    // Sets a 400 ms timeout for this test and puts 60 s back on exit, even when an assertion
    // returns early.
    struct TimeoutGuard {
        TimeoutGuard() { UploadRequest::setTimeout(milliseconds(400)); }
        ~TimeoutGuard() { UploadRequest::setTimeout(std::chrono::seconds(60)); }
    } shortTimeout;
    server.answerOnce("POST /upload/", FakeResponse::of(FakeResponse::Action::NeverAnswer));
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    const QString silent = videoPackage("silent");
    const QString next = videoPackage("next");
    addVideo(silent, "/upload");
    addVideo(next, "/upload");

    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(delegate.completed[0], next);
    EXPECT_EQ(modelFor(silent)->status(), UploadTaskModel::Failed);
    EXPECT_TRUE(stored(silent));
    // Exactly one failure, for the silent task, with the timeout message.
    EXPECT_EQ(delegate.failures,
              (QList<QPair<QString, QString>>{{silent, QStringLiteral("请求超时，可能已上传，重新上传可能重复发布")}}));
    EXPECT_EQ(server.maxConcurrentRequests(), 1);
}

// Videos of a mobile-game-site game are registered after their upload.
class UploadRegistrationTest : public UploadEngineTest {
protected:
    // Passed to addVideo in the tests below, which expect a registration request after the upload.
    const QVariantMap para{{"bid", "10001"}, {"aid", "501"}, {"sid", "601"}, {"appid", "2807"},
                           {"is_plavory", "1"}, {"needToSync", "1"}};
};

TEST_F(UploadRegistrationTest, RegisteredVideoFinishes)
{
    server.answer("POST /upload/", FakeResponse::json(accepted));
    // Registration is answered for any method.
    server.answer("/durnix/video/sync_info/from_app", FakeResponse::json(R"({"code":0})"));
    report(4);
    const QString work = videoPackage("game");
    addVideo(work, "/upload", false, para);
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    const QList<RecordedRequest> sync = server.requestsTo("/durnix/video/sync_info/from_app");
    ASSERT_EQ(sync.size(), 1);
    // The registration carries the id from the upload's answer.
    EXPECT_EQ(sync[0].member("id"), QJsonValue("777"));
    // The fake server checks the request's signature.
    EXPECT_EQ(sync[0].signatureValid, true);
    EXPECT_FALSE(stored(work));
}

TEST_F(UploadRegistrationTest, RefusedRegistrationStillFinishesTheUploadedVideo)
{
    // A refusal by code and an unreadable HTML answer are both tried.
    for (const FakeResponse& refusal : {FakeResponse::json(R"({"code":5,"msg":"no"})"), FakeResponse::html("<html>")}) {
        server.clearRequests();
        delegate.completed.clear();
        server.answer("POST /upload/", FakeResponse::json(accepted));
        server.answer("/durnix/video/sync_info/from_app", refusal);
        report(4);
        const QString work = videoPackage("game");
        addVideo(work, "/upload", false, para, "游戏视频");
        ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
        EXPECT_EQ(server.requestsTo("/durnix/video/sync_info/from_app").size(), 1);
        // The upload is not sent again after a refused registration.
        EXPECT_EQ(server.requestsTo("/upload/").size(), 1);
        EXPECT_FALSE(stored(work));
        // The task is fully finished: no row, no model, no work files.
        EXPECT_FALSE(modelFor(work));
        EXPECT_FALSE(QFile::exists(work + ".zip"));
        EXPECT_FALSE(QFile::exists(work));
        EXPECT_TRUE(QFile::exists(QDir(videoFolder).filePath("游戏视频.mp4")));
        // Removed so the next round's title is free and gives the same name.
        QFile::remove(QDir(videoFolder).filePath("游戏视频.mp4"));
        EXPECT_TRUE(delegate.failures.isEmpty());
    }
}

TEST_F(UploadRegistrationTest, FailedRegistrationKeepsTheTaskAndRestartOnlyRegisters)
{
    // The connection is dropped as soon as the registration request arrives.
    for (const FakeResponse& failure : {FakeResponse::of(FakeResponse::Action::DropOnRequest)}) {
        server.clearRequests();
        delegate.completed.clear();
        server.answer("POST /upload/", FakeResponse::json(accepted));
        server.answer("/durnix/video/sync_info/from_app", failure);
        report(4);
        const QString work = videoPackage("game");
        addVideo(work, "/upload", false, para);
        // Waits for the registration attempt, then for the engine to go idle.
        ASSERT_TRUE(waitUntil([&] { return !server.requestsTo("/durnix/video/sync_info/from_app").isEmpty(); }));
        ASSERT_TRUE(waitForIdle());
        const int registrations = int(server.requestsTo("/durnix/video/sync_info/from_app").size());
        const auto model = modelFor(work);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->status(), UploadTaskModel::Failed);
        EXPECT_TRUE(stored(work));
        // The id from the upload's answer is saved with the task, so a later restart can register
        // without uploading.
        EXPECT_EQ(UploadTask::findAll(*store).value(0).getParaDict()->value("id"), "777");

        // Even after the application restarts, only the registration is sent again.
        server.answer("/durnix/video/sync_info/from_app", FakeResponse::json(R"({"code":0})"));
        // Models an application restart over the same store.
        engine.reset();
        makeEngine();
        report(4);
        engine->initLocalUploadTask();
        ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
        // The package was still uploaded only once.
        EXPECT_EQ(server.requestsTo("/upload/").size(), 1);
        EXPECT_EQ(server.requestsTo("/durnix/video/sync_info/from_app").size(), registrations + 1);
        EXPECT_FALSE(stored(work));
    }
}

} // namespace

namespace {

TEST_F(UploadEngineTest, MissingPackageFailsTheTaskAndTheNextOneIsSent)
{
    server.answer("POST /upload/", FakeResponse::json(R"({"code":0})"));
    report(4);
    const QString gone = videoPackage("gone");
    // The package is removed before the task is added.
    QFile::remove(gone + ".zip");
    const QString present = videoPackage("present");
    addVideo(gone, "/upload");
    addVideo(present, "/upload");
    ASSERT_TRUE(testing_support::waitUntil([&] { return delegate.completed.size() == 1; }));
    EXPECT_EQ(delegate.completed[0], present);
    EXPECT_EQ(modelFor(gone)->status(), UploadTaskModel::Failed);
    EXPECT_TRUE(stored(gone));
    // Only the present task's request reached the server.
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace

namespace {

TEST_F(UploadEngineTest, AnswerCodeIsReadLikeTheWebApisCodes)
{
    const struct {
        const char* name;
        QByteArray answer;
        bool finished;
    } cases[] = {
        {"number", R"({"code":0,"id":"1"})", true},
        {"text", R"({"code":"0","id":"1"})", true},
        {"paddedText", R"({"code":" 0","id":"1"})", true},
        {"refusedText", R"({"code":"5"})", false},
        {"noCode", R"({"id":"1"})", false},
        {"wordCode", R"({"code":"ok"})", false},
    };
    report(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delegate.completed.clear();
        // Cleared each case, so the count is per case.
        server.clearRequests();
        server.answer("POST /upload/", FakeResponse::json(c.answer));
        const QString work = videoPackage(c.name);
        addVideo(work, "/upload");
        // Each case waits for its one request and for the engine to settle.
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1 && !engine->isBusy(); }));
        EXPECT_EQ(delegate.completed.size(), c.finished ? 1 : 0);
        // A failed task stays stored; a finished one is removed.
        EXPECT_EQ(stored(work), !c.finished);
        if (!c.finished) {
            EXPECT_EQ(modelFor(work)->status(), UploadTaskModel::Failed);
        }
    }
    // Nothing was sent twice.
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(UploadEngineTest, OverlongAnswerFailsTheTaskAndTheNextOneIsSent)
{
    // The answer exceeds maximumAnswerBytes by 1024 bytes.
    server.answerOnce("POST /upload/", FakeResponse::json(R"({"code":0,"pad":")"
                                                          + QByteArray(ServiceBase::maximumAnswerBytes + 1024, 'x')
                                                          + R"("})"));
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    const QString flooded = videoPackage("flooded");
    const QString next = videoPackage("next");
    addVideo(flooded, "/upload");
    addVideo(next, "/upload");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    // The next task still goes out and completes.
    EXPECT_EQ(delegate.completed[0], next);
    EXPECT_EQ(modelFor(flooded)->status(), UploadTaskModel::Failed);
    EXPECT_TRUE(stored(flooded));
}

// An upload's answer is not read past the bound either, with a Content-Length or in chunks: the
// fake counts what the network took of 100 MB before the engine hung up.
TEST_F(UploadEngineTest, LongAnswerIsLeftUnreadOnceItPassesTheBound)
{
    // The bound plus 2 MiB of room for what the network takes before the engine hangs up.
    constexpr qint64 takenAtMost = ServiceBase::maximumAnswerBytes + 2 * 1024 * 1024;
    report(4);
    for (const bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "Content-Length");
        server.clearRequests();
        // A 100 MB answer, sent once with a Content-Length or in chunks.
        server.answerOnce("POST /upload/", FakeResponse::stream(100 * 1000 * 1000, chunked));
        const QString work = videoPackage(chunked ? "chunked" : "sized");
        addVideo(work, "/upload");
        // Waits up to 20 s for the task to fail and the connection to close.
        ASSERT_TRUE(waitUntil([&] { return modelFor(work)->status() == UploadTaskModel::Failed && server.openRequests() == 0; },
                              std::chrono::seconds(20)));
        // Some of the answer was taken, but far less than all of it.
        EXPECT_LT(server.requests().value(0).answerBytesSent, takenAtMost);
        EXPECT_GT(server.requests().value(0).answerBytesSent, 0);
        EXPECT_TRUE(stored(work));
    }
}

} // namespace

namespace {

TEST_F(UploadEngineTest, RedirectToAnotherHostFailsTheTask)
{
    // A second server on its own port stands in for the other host.
    FakeWebServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.answer("/upload/", FakeResponse::json(accepted));
    for (const int status : {302, 307}) {
        SCOPED_TRACE(status);
        // Both 302 and 307 point to the other server.
        server.answer("POST /upload/",
                      FakeResponse::redirect("http://localhost:" + QByteArray::number(elsewhere.port()) + "/upload/", status));
        report(4);
        const QString work = videoPackage(QString::number(status));
        addVideo(work, "/upload");
        ASSERT_TRUE(waitUntil([&] { return modelFor(work) && modelFor(work)->status() == UploadTaskModel::Failed; }));
        EXPECT_TRUE(stored(work));
        // The package is kept for a later restart.
        EXPECT_TRUE(QFile::exists(work + ".zip"));
    }
    EXPECT_TRUE(delegate.completed.isEmpty());
    // The other server got nothing, so no redirect was followed.
    EXPECT_EQ(elsewhere.requestCount(), 0);
}

} // namespace
