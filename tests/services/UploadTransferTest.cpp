#include "LoginService.h"
#include "NameServiceSandbox.h"
#include "NetworkAccess.h"
#include "SilentNameServer.h"
#include "UploadEngineSupport.h"
#include "UploadTransfer.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QElapsedTimer>
#include <QNetworkCookieJar>

#include <thread>

namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

const QByteArray accepted = R"({"code":0,"id":"777"})";

// While the main thread is busy the first progress report waits in its queue; the report of the
// whole body sent still arrives after it, before the end.
TEST_F(UploadEngineTest, TheLastProgressReportReachesABusyMainThread)
{
    server.answer("POST /upload/", FakeResponse::json(accepted));
    const QString file = QDir(uploadFolder).filePath("body.bin");
    writeFile(file, 8 << 20);
    UploadTransfer transfer(QUrl(url("/upload/")), {}, {"head", file, "tail"}, 10s);
    QList<qint64> reports;
    bool finishedAfterLastReport = false;
    QObject::connect(&transfer, &UploadTransfer::uploadProgress, [&](qint64 sent, qint64 total) {
        EXPECT_EQ(total, transfer.bodySize());
        reports.append(sent);
    });
    QObject::connect(&transfer, &UploadTransfer::finished,
                     [&] { finishedAfterLastReport = reports.value(reports.size() - 1) == transfer.bodySize(); });
    ASSERT_TRUE(transfer.start());

    // The main thread stays away from its event loop until the answer has surely been read.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!server.requests().value(0).complete && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);

    ASSERT_TRUE(waitUntil([&] { return transfer.isFinished(); }));
    EXPECT_FALSE(transfer.hasError()) << transfer.errorString().toStdString();
    ASSERT_GE(reports.size(), 1);
    EXPECT_EQ(reports.last(), transfer.bodySize());
    EXPECT_TRUE(finishedAfterLastReport);
}

// An upload stopped while its host name is still being looked up ends at once, without waiting for
// the resolver, here asking a name server that never answers.
TEST_F(UploadEngineTest, AnAbortDuringANameLookupThatNeverEndsReturnsAtOnce)
{
    if (!NameServiceSandbox::isInside())
        return NameServiceSandbox::runThisTestInside();
    SilentNameServer names;
    ASSERT_TRUE(names.isListening());
    ASSERT_TRUE(NameServiceSandbox::useNameServer(names.address()));
    const QString file = QDir(uploadFolder).filePath("body.bin");
    writeFile(file, 1000);
    auto transfer = std::make_unique<UploadTransfer>(QUrl("http://upload.vantelor.test/upload/"), UploadTransfer::Headers{},
                                                     UploadTransfer::Body{"head", file, "tail"}, 60s);
    ASSERT_TRUE(transfer->start());
    ASSERT_TRUE(waitUntil([&] { return names.queries() > 0; }, 30s));

    QElapsedTimer stop;
    stop.start();
    transfer->abort();
    transfer.reset(); // joins the sending thread
    EXPECT_LT(stop.elapsed(), 1000);
}

// Removes the cookies a test left in the application's jar.
struct JarCleaner {
    QUrl url;
    ~JarCleaner()
    {
        QNetworkCookieJar* jar = NetworkAccess::shared().cookieJar();
        for (const QNetworkCookie& cookie : jar->cookiesForUrl(url))
            jar->deleteCookie(cookie);
    }
};

// The application keeps one cookie jar: what an upload answer sets is sent with the web-API
// requests and with the next upload, as a web-API answer's cookies are.
TEST_F(UploadEngineTest, CookiesOfAnUploadAnswerGoIntoTheApplicationsJar)
{
    JarCleaner cleaner{QUrl(server.baseUrl() + "/")};
    FakeResponse answer = FakeResponse::json(accepted);
    answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("upload_session=s1; Path=/")));
    answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("upload_route=r7; Path=/upload")));
    server.answerOnce("POST /upload/", answer);
    server.answer("POST /upload/", FakeResponse::json(accepted));
    report(4);
    addVideo(videoPackage("first"), "/upload");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 1; }));

    QStringList names;
    for (const QNetworkCookie& cookie : NetworkAccess::shared().cookieJar()->cookiesForUrl(QUrl(url("/upload/"))))
        names.append(QString::fromUtf8(cookie.name() + '=' + cookie.value()));
    names.sort();
    EXPECT_EQ(names, (QStringList{"upload_route=r7", "upload_session=s1"}));

    addVideo(videoPackage("second"), "/upload");
    ASSERT_TRUE(waitUntil([&] { return delegate.completed.size() == 2; }));
    const QByteArray uploadCookies = server.requestsTo("/upload/").value(1).headers.value("cookie");
    EXPECT_TRUE(uploadCookies.contains("upload_session=s1")) << uploadCookies.toStdString();
    EXPECT_TRUE(uploadCookies.contains("upload_route=r7")) << uploadCookies.toStdString();

    server.answer("/api/mobile.php", FakeResponse::json(R"({"code":1,"msg":"no"})"));
    LoginService login("a@b.c", "secret1");
    RecordingServiceDelegate loginDelegate;
    ASSERT_TRUE(run(login, loginDelegate));
    const QByteArray apiCookies = lastRequest().headers.value("cookie");
    EXPECT_EQ(apiCookies, "upload_session=s1") << "the path of the other cookie is /upload";
}

} // namespace
