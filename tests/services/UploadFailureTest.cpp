#include "UploadEngineSupport.h"
#include "UploadManager.h"
#include "UploadRequest.h"


#include <sys/socket.h>
#include <unistd.h>

#include <thread>

// How the engine tells a failed upload: at once, in the user's words, the detail only in the log.

namespace {

using namespace std::chrono_literals;
using testing_support::spinEventLoop;
using testing_support::closedPort;
using testing_support::waitUntil;

const QByteArray accepted = R"({"code":0,"id":"777"})";
const QString connectionText = QStringLiteral("网络连接异常");
// What a row adds when the package went out whole and no answer told what became of it.
const QString mayHaveArrived = QStringLiteral("，可能已上传，重新上传可能重复发布");
const QString timedOutText = QStringLiteral("请求超时") + mayHaveArrived;
const QString serverText = QStringLiteral("服务器异常") + mayHaveArrived;
const QString unreadableText = QStringLiteral("上传文件无法读取");
// Far larger than the socket buffers: a connection that breaks early breaks before the body is out.
constexpr qsizetype largerThanTheBuffers = 32 << 20;

// Shorter time limits for one test.
struct ShortLimits {
    ShortLimits()
    {
        UploadRequest::setTimeout(1500ms);
        UploadRequest::setAnswerDeadline(600ms);
    }
    ~ShortLimits()
    {
        UploadRequest::setTimeout(60s);
        UploadRequest::setAnswerDeadline(60s);
    }
};

struct FailureCase {
    const char* name;
    std::function<void(FakeWebServer&)> script; // answers of "POST /upload/"
    std::function<QString(const FakeWebServer&)> address;
    QString text;
    qsizetype packageSize = 300000;
};

QString uploadAddress(const FakeWebServer& server)
{
    return server.baseUrl() + "/upload";
}

// The whole package is read, then the answer breaks off.
FakeResponse cutMidAnswer()
{
    FakeResponse response = FakeResponse::json(accepted + QByteArray(100, ' '));
    response.action = FakeResponse::Action::DropMidAnswer;
    return response;
}

std::vector<FailureCase> failureCases()
{
    const auto answer = [](FakeResponse response) {
        return [response](FakeWebServer& server) { server.answer("POST /upload/", response); };
    };
    FakeResponse midBody = FakeResponse::of(FakeResponse::Action::DropMidBody);
    midBody.dropAfterBodyBytes = 64 * 1024;
    // Longer than any answer the service gives: libcurl says "Failure writing output to
    // destination" beside status 200.
    const FakeResponse flood = FakeResponse::json(R"({"code":0,"pad":")"
                                                  + QByteArray(ServiceBase::maximumAnswerBytes + 1024, 'x') + R"("})");
    // Accepted in the end, but only after seconds of one byte every 100 ms.
    const FakeResponse trickled = FakeResponse::trickle(accepted + QByteArray(80, ' '), 100);
    return {
        {"closedPort", [](FakeWebServer&) {}, [](const FakeWebServer&) {
             return QStringLiteral("http://127.0.0.1:%1/upload").arg(closedPort());
         }, connectionText},
        {"droppedOnRequest", answer(FakeResponse::of(FakeResponse::Action::DropOnRequest)), uploadAddress, connectionText,
         largerThanTheBuffers},
        {"droppedMidBody", answer(midBody), uploadAddress, connectionText, largerThanTheBuffers},
        {"droppedMidAnswer", answer(cutMidAnswer()), uploadAddress, connectionText + mayHaveArrived},
        {"silent", answer(FakeResponse::of(FakeResponse::Action::NeverAnswer)), uploadAddress, timedOutText},
        {"trickledAnswer", answer(trickled), uploadAddress, timedOutText},
        {"http500", answer(FakeResponse::json(accepted, 500)), uploadAddress, serverText},
        {"floodedAnswer", answer(flood), uploadAddress, serverText},
        {"redirectElsewhere", answer(FakeResponse::redirect("http://localhost:1/upload/", 307)), uploadAddress,
         QStringLiteral("被重定向，下次启动重传")},
        {"movedPermanently", answer(FakeResponse::redirect("/landing/", 301)), uploadAddress, serverText},
        {"found", answer(FakeResponse::redirect("/landing/", 302)), uploadAddress, serverText},
        {"seeOther", answer(FakeResponse::redirect("/landing/", 303)), uploadAddress, serverText},
    };
}

class UploadFailureTest : public UploadEngineTest {
protected:
    void SetUp() override
    {
        UploadEngineTest::SetUp();
        server.answer("/landing/", FakeResponse::json(accepted));
        server.answer("POST /upload/next/", FakeResponse::json(accepted));
    }
};

// Whatever ends an upload, the list hears of it at once with a short text of ours (no libcurl
// text), the task waits as failed with its row, and the next task is sent.
TEST_F(UploadFailureTest, TheListIsToldAtOnceInTheUsersWords)
{
    ShortLimits limits;
    report(4);
    for (const FailureCase& c : failureCases()) {
        SCOPED_TRACE(c.name);
        server.clearAnswers();
        server.answer("/landing/", FakeResponse::json(accepted));
        server.answer("POST /upload/next/", FakeResponse::json(accepted));
        c.script(server);
        delegate.failures.clear();
        delegate.completed.clear();
        const QString work = videoPackage(c.name, c.packageSize);
        const QString next = videoPackage(QStringLiteral("%1-next").arg(c.name));
        engine->newUploadTaskForVideo(work, false, "标题", "{}", c.address(server), {});
        addVideo(next, "/upload/next");

        ASSERT_TRUE(waitUntil([&] { return !delegate.failures.isEmpty(); }, 8s));
        EXPECT_EQ(delegate.failures, (QList<QPair<QString, QString>>{{work, c.text}}));
        const auto model = modelFor(work);
        ASSERT_TRUE(model);
        EXPECT_EQ(model->status(), UploadTaskModel::Failed);
        EXPECT_TRUE(stored(work));
        ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
        EXPECT_EQ(delegate.completed[0], next);
    }
    EXPECT_TRUE(server.requestsTo("/landing/").isEmpty()) << "an upload redirected to a GET is not followed";
}

TEST_F(UploadFailureTest, MissingPackageAndFailedRegistrationAreToldToo)
{
    report(4);
    const QString gone = videoPackage("gone");
    QFile::remove(gone + ".zip");
    addVideo(gone, "/upload/next");
    ASSERT_TRUE(waitUntil([&] { return delegate.failures.size() == 1; }));
    EXPECT_EQ(delegate.failures[0], qMakePair(gone, unreadableText));

    server.answer("/durnix/video/sync_info/from_app", FakeResponse::of(FakeResponse::Action::DropOnRequest));
    const QString game = videoPackage("game");
    addVideo(game, "/upload/next", false,
             {{"bid", "10001"}, {"aid", "501"}, {"sid", "601"}, {"appid", "2807"}, {"needToSync", "1"}});
    ASSERT_TRUE(waitUntil([&] { return delegate.failures.size() == 2; }));
    EXPECT_EQ(delegate.failures[1], qMakePair(game, QStringLiteral("游戏视频同步失败")));
    EXPECT_EQ(modelFor(game)->status(), UploadTaskModel::Failed);
}

// A listener that takes connections into its backlog but reads nothing until drained, so that a
// client's body stops after the socket buffers are full.
class StalledListener {
public:
    StalledListener() { socket_ = testing_support::loopbackListener(&port_); }
    ~StalledListener()
    {
        if (reader_.joinable())
            reader_.join();
        ::close(socket_);
    }
    quint16 port() const { return port_; }

    // Accepts the connection and reads it to its end, in a thread of its own.
    void drain()
    {
        reader_ = std::thread([this] {
            const int connection = ::accept(socket_, nullptr, nullptr);
            timeval wait{10, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[65536];
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
            ::close(connection);
        });
    }

private:
    int socket_ = -1;
    quint16 port_ = 0;
    std::thread reader_;
};

// A package that shrinks while it is sent ends the upload (libcurl: "operation aborted by
// callback"); the list is told that the file could not be read.
TEST_F(UploadFailureTest, PackageShrinkingWhileSentIsToldAsUnreadable)
{
    StalledListener listener;
    report(4);
    const QString work = videoPackage("shrinking", 64 << 20);
    engine->newUploadTaskForVideo(work, false, "标题", "{}",
                                  QStringLiteral("http://127.0.0.1:%1/upload").arg(listener.port()), {});
    spinEventLoop(200ms);
    ASSERT_TRUE(QFile::resize(work + ".zip", 0));
    listener.drain();
    ASSERT_TRUE(waitUntil([&] { return !delegate.failures.isEmpty(); }));
    EXPECT_EQ(delegate.failures, (QList<QPair<QString, QString>>{{work, unreadableText}}));
    EXPECT_EQ(modelFor(work)->status(), UploadTaskModel::Failed);
}

// The queued engine passes on the same texts.
TEST_F(UploadFailureTest, QueuedEngineTellsTheSameTexts)
{
    UploadManager queued(&network, *store);
    RecordingUploadDelegate queuedDelegate;
    queued.setDelegate(&queuedDelegate);
    report(4);
    const struct {
        FakeResponse answer;
        QString text;
    } cases[] = {
        {FakeResponse::json(accepted, 500), serverText},
        {FakeResponse::json(R"({"code":0,"pad":")" + QByteArray(ServiceBase::maximumAnswerBytes + 1024, 'x') + R"("})"),
         serverText},
        {cutMidAnswer(), connectionText + mayHaveArrived},
    };
    for (const auto& c : cases) {
        server.answer("POST /upload/", c.answer);
        queuedDelegate.failures.clear();
        queued.newUploadTaskForVideo(videoPackage("queued"), "一", "{}", url("/upload"), {});
        ASSERT_TRUE(waitUntil([&] { return !queuedDelegate.failures.isEmpty(); }));
        EXPECT_EQ(queuedDelegate.failures[0].second, c.text);
    }
}

// A same-server redirect that keeps the method sends the package again and is read as usual.
TEST_F(UploadFailureTest, RedirectKeepingThePostIsFollowed)
{
    server.answer("POST /upload/", FakeResponse::redirect("/landing/", 307));
    report(4);
    const QString work = videoPackage("moved");
    addVideo(work, "/upload");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));
    const QList<RecordedRequest> landed = server.requestsTo("/landing/");
    ASSERT_EQ(landed.size(), 1);
    EXPECT_EQ(landed[0].method, "POST");
    EXPECT_TRUE(landed[0].complete);
    EXPECT_TRUE(delegate.failures.isEmpty());
}

} // namespace
