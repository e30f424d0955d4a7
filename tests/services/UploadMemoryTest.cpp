#include "UploadEngineSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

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

TEST_F(UploadEngineTest, LargeFileStreamsInBoundedMemory)
{
    // Large enough that buffering it would dwarf the bound below; bench/ uploads a gigabyte.
    constexpr qint64 size = qint64(512) << 20;
    const QString zip = QDir(uploadFolder).filePath("big.JPG.zip");
    {
        QFile file(zip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size)); // sparse: reads as zeros
    }
    server.answer("POST /upload/", FakeResponse::json(R"({"code":0})"));
    report(4);

    testing_support::MemoryGrowth memory;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { memory.peakGrowthKb(); });
    sampler.start(10);

    QElapsedTimer clock;
    clock.start();
    engine->newUploadTaskForPhoto(zip, false, 1, "{}", url("/upload"), {});
    ASSERT_TRUE(runEventLoopUntil([&] { return delegate.completed.size() == 1; }, std::chrono::seconds(120)));
    const qint64 elapsedMs = clock.elapsed();
    sampler.stop();

    const qint64 growthMb = memory.peakGrowthKb() / 1024;
    std::cout << "512 MiB upload: " << elapsedMs << " ms, peak memory growth " << growthMb << " MB" << std::endl;
    // The fake server shares this process and lags behind under load, so allow for its buffers;
    // holding the file would take all 512 MB.
    EXPECT_LT(growthMb, 128);

    const RecordedRequest request = server.requests().last();
    ASSERT_EQ(request.parts.size(), 2);
    EXPECT_EQ(request.parts[1].size, size);
    EXPECT_EQ(request.parts[1].md5, "aa559b4e3523a6c931f08f4df52d58f2"); // 2^29 zero bytes
}

} // namespace
