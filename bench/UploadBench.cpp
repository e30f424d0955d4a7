// Uploads one file of the given size through the upload engine to a running fake (vantelor-webfake)
// and prints one JSON line: bytes, seconds, MB/s and the process's peak resident memory. The file
// is a new sparse one, or a hard link to the given file (the engine deletes what it sent).
// Usage: vantelor-upload-bench <fake base URL> <size in MiB> [file of that size]
#include "FakeNetworkStatus.h"
#include "Store.h"
#include "UniqueIndex.h"
#include "UploadManagerNoQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

namespace {

class Finish : public UploadManagerNoQueueDelegate {
public:
    void uploadTaskCompletion(const std::shared_ptr<UploadTaskModel>&, const QByteArray&) override { quit(0); }
    void uploadTaskFailure(const std::shared_ptr<UploadTaskModel>&, const QString&) override { quit(1); }
    static void quit(int code) { QCoreApplication::exit(code); }
};

long peakResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        QTextStream(stderr) << "usage: vantelor-upload-bench <fake base URL> <size in MiB> [file of that size]\n";
        return 2;
    }
    const QString baseUrl = QString::fromLocal8Bit(argv[1]);
    const qint64 bytes = QByteArray(argv[2]).toLongLong() << 20;

    // Beside a given file, so that the hard link stays on its file system.
    QTemporaryDir folder(argc == 4 ? QFileInfo(QString::fromLocal8Bit(argv[3])).absolutePath() + "/engine-XXXXXX"
                                   : QDir::tempPath() + "/vantelor-upload-bench-XXXXXX");
    const QString package = QDir(folder.path()).filePath("album/tempForUpload/bench.JPG.zip");
    QDir().mkpath(QFileInfo(package).absolutePath());
    if (argc == 4) {
        if (::link(argv[3], QFile::encodeName(package).constData()) != 0 || QFileInfo(package).size() != bytes)
            return 1;
    } else {
        QFile file(package);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes))
            return 1;
        file.close();
    }

    Store store(QDir(folder.path()).filePath("Vantelor.sqlite"));
    if (!store.open() || !UniqueIndex::buildIndex("UploadTask", 0, store))
        return 1;
    FakeNetworkStatus network;
    UploadManagerNoQueue engine(&network, store);
    Finish finish;
    engine.setDelegate(&finish);
    network.report(NetworkStatusMonitor::ReachableViaWiFi);

    const long residentBefore = peakResidentKb();
    QElapsedTimer clock;
    clock.start();
    engine.newUploadTaskForPhoto(package, false, 1, "{}", baseUrl + "/upload", {});
    const int result = app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    QTextStream(stdout) << QStringLiteral(R"({"tool":"engine","ok":%1,"bytes":%2,"seconds":%3,"MBps":%4,"peak_rss_kb":%5,"rss_before_kb":%6})")
                               .arg(result == 0 ? "true" : "false")
                               .arg(bytes)
                               .arg(seconds, 0, 'f', 3)
                               .arg(bytes / 1e6 / seconds, 0, 'f', 1)
                               .arg(peakResidentKb())
                               .arg(residentBefore)
                        << Qt::endl;
    return result;
}
