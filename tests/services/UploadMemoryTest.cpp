#include "UploadEngineSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

// Large enough that buffering it would dwarf the bound below; bench/ uploads a gigabyte.
constexpr qint64 largeFileSize = qint64(512) << 20;

// Runs a real event loop (no sleeping between events) until the predicate holds.
bool runEventLoopUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (predicate())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return predicate();
}

// A sparse package of largeFileSize bytes (it reads as zeros) in that folder; empty when it could
// not be made.
QString makeLargePackage(const QString& folder)
{
    const QString zip = QDir(folder).filePath("big.JPG.zip");
    QFile file(zip);
    return file.open(QIODevice::WriteOnly) && file.resize(largeFileSize) ? zip : QString();
}

// Uploads the package to that address; the peak growth of this process's memory meanwhile, in
// MB, or -1 when the upload did not complete.
qint64 uploadPeakGrowthMb(UploadManagerNoQueue& engine, const RecordingUploadDelegate& delegate, const QString& zip,
                          const QString& address)
{
    testing_support::MemoryGrowth memory;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { memory.peakGrowthKb(); });
    sampler.start(10);

    QElapsedTimer clock;
    clock.start();
    engine.newUploadTaskForPhoto(zip, false, 1, "{}", address, {});
    if (!runEventLoopUntil([&] { return delegate.completed.size() == 1; }, std::chrono::seconds(120)))
        return -1;
    sampler.stop();
    const qint64 growthMb = memory.peakGrowthKb() / 1024;
    std::cout << "512 MiB upload: " << clock.elapsed() << " ms, peak memory growth " << growthMb << " MB" << std::endl;
    return growthMb;
}

void expectWholeFileArrived(const RecordedRequest& request)
{
    ASSERT_EQ(request.parts.size(), 2);
    EXPECT_EQ(request.parts[1].size, largeFileSize);
    EXPECT_EQ(request.parts[1].md5, "aa559b4e3523a6c931f08f4df52d58f2"); // 2^29 zero bytes
}

// The fake server shares this process, so its buffers count too; holding the file would take all
// 512 MB.
TEST_F(UploadEngineTest, LargeFileStreamsInBoundedMemory)
{
    const QString zip = makeLargePackage(uploadFolder);
    ASSERT_FALSE(zip.isEmpty());
    server.answer("POST /upload/", FakeResponse::json(R"({"code":0})"));
    report(4);

    const qint64 growthMb = uploadPeakGrowthMb(*engine, delegate, zip, url("/upload"));
    ASSERT_GE(growthMb, 0) << "the upload did not complete";
    EXPECT_LT(growthMb, 128);
    expectWholeFileArrived(server.requests().last());
}

// A server that stops reading for two seconds: the upload waits with the rest of the file rather
// than reading it ahead, and so does the fake's socket.
TEST_F(UploadEngineTest, LargeFileWaitsForASlowServerInBoundedMemory)
{
    const QString zip = makeLargePackage(uploadFolder);
    ASSERT_FALSE(zip.isEmpty());
    server.answer("POST /upload/", FakeResponse::afterPause(FakeResponse::json(R"({"code":0})"), 64 << 20, 2000));
    report(4);

    const qint64 growthMb = uploadPeakGrowthMb(*engine, delegate, zip, url("/upload"));
    ASSERT_GE(growthMb, 0) << "the upload did not complete";
    EXPECT_LT(growthMb, 128);
    expectWholeFileArrived(server.requests().last());
}

} // namespace
