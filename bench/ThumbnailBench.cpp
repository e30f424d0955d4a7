// Thumbnails of a works library of 200 videos and 2,000 pictures: time per thumbnail and peak
// memory, beside the ffmpeg command line doing the same job on the same files.
//
// The library is generated once (H.264 540x960 at 30 fps with AAC, 4 to 8 s, one key frame per
// second; JPEG 1280x720) and kept in VANTELOR_BENCH_LIBRARY (default: <tmp>/vantelor-bench-library).
// Peak memory is the process's high-water mark, so run one benchmark per process to read it
// (bench/run-thumbnail-bench.sh does).

#include "KTCategory.h"
#include "MediaFileManager.h"
#include "MediaProbe.h"
#include "Mp4Fixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QtConcurrent>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <memory>
#include <vector>

// The process environment, handed to posix_spawnp so each ffmpeg child inherits PATH and the other
// variables.
extern char** environ;

namespace {

constexpr int videoCount = 200;
constexpr int pictureFolderCount = 100;
constexpr int picturesPerFolder = 20;
// Written last by generate(). If it is absent, the library is treated as unfinished and generated
// again, and a different name forces a regeneration.
const QString completeMarker = QStringLiteral("complete-v1");

// Filled once by prepare() before any benchmark runs. The benchmarks then only read it. videos and
// halves line up by index, as do pictures and singlePictureFolders.
struct Library {
    QString root;
    std::unique_ptr<MediaFileManager> manager;
    QStringList videos;
    std::vector<double> halves; // seconds, as given to ffmpeg -ss
    QStringList pictureFolders;
    QStringList pictures;
    QStringList singlePictureFolders; // one folder per picture (hard links), for per-picture timing
};

// A function-local static, so every benchmark sees the same library that prepare() filled.
Library& library()
{
    static Library lib;
    return lib;
}

QString libraryRoot()
{
    const QString configured = qEnvironmentVariable("VANTELOR_BENCH_LIBRARY");
    return configured.isEmpty() ? QDir::temp().filePath(QStringLiteral("vantelor-bench-library")) : configured;
}

// Steps the hue by 37 degrees per index, wrapping at 360. For example, i = 10 gives 370 % 360 =
// 10.
QColor hueColour(int i)
{
    return QColor::fromHsv((i * 37) % 360, 200, 220);
}

void writeVideo(const QString& folder, int i)
{
    // File names are one minute apart, so i = 3 gives "20140101_120300".
    const QString name = QDateTime(QDate(2014, 1, 1), QTime(12, 0)).addSecs(i * 60).toString(QStringLiteral("yyyyMMdd_HHmmss"));
    Mp4Fixture::Recipe recipe;
    recipe.size = QSize(540, 960);
    recipe.fpsNum = 30;
    // Durations step by 0.43 s over ten values, from 4.0 s (i % 10 == 0) to 7.87 s (i % 10 == 9).
    // Halfway through each clip the colour changes.
    recipe.durationSeconds = 4.0 + (i % 10) * 0.43;
    recipe.colour = hueColour(i);
    recipe.changes = {{recipe.durationSeconds / 2, hueColour(i + 5)}};
    recipe.texture = true;
    recipe.audio = true;
    QString error;
    if (!Mp4Fixture::write(QDir(folder).filePath(name + QStringLiteral(".mp4")), recipe, &error))
        qFatal("cannot write video %d: %s", i, qPrintable(error));
}

void writePicture(const QString& path, int seed)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1280, 720);
    gradient.setColorAt(0, hueColour(seed));
    gradient.setColorAt(1, hueColour(seed + 9).darker(200));
    painter.fillRect(image.rect(), gradient);
    // Seeded with the picture index, so the 40 rectangles are the same on every generation.
    QRandomGenerator random(seed);
    for (int k = 0; k < 40; ++k)
        painter.fillRect(random.bounded(1280), random.bounded(720), random.bounded(200), random.bounded(200),
                         hueColour(seed + k));
    painter.end();
    if (!image.save(path, "JPG", 95))
        qFatal("cannot write %s", qPrintable(path));
}

void generate(Library& lib)
{
    const QString videos = lib.manager->videoSaveDirectory();
    std::vector<int> indices(videoCount);
    std::iota(indices.begin(), indices.end(), 0);
    // The videos are written in parallel. Each index writes its own file name, so the workers
    // never share a file.
    QtConcurrent::blockingMap(indices, [&](int i) { writeVideo(videos, i); });

    const QString pictures = lib.manager->userPictureDirectory();
    std::vector<int> pictureIndices(pictureFolderCount * picturesPerFolder);
    std::iota(pictureIndices.begin(), pictureIndices.end(), 0);
    // The folders and their thumbnail and tempForUpload subfolders are created serially, before
    // the parallel writes that need them.
    for (int f = 0; f < pictureFolderCount; ++f) {
        const QString folder = QDir(pictures).filePath(QStringLiteral("相册%1").arg(f, 3, 10, QLatin1Char('0')));
        QDir().mkpath(folder + QStringLiteral("/thumbnail"));
        QDir().mkpath(folder + QStringLiteral("/tempForUpload"));
    }
    QtConcurrent::blockingMap(pictureIndices, [&](int n) {
        const QString folder = QDir(pictures).filePath(
            QStringLiteral("相册%1").arg(n / picturesPerFolder, 3, 10, QLatin1Char('0')));
        // Pictures are 61.001 s apart, so the names never collide even with second precision. For
        // example, n = 2 gives 08:02:02.002 and "20140101_080202_002.JPG".
        const QDateTime at = QDateTime(QDate(2014, 1, 1), QTime(8, 0)).addMSecs(qint64(n) * 61'001);
        writePicture(QDir(folder).filePath(at.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".JPG")), n);
    });
    // Opening the file for writing creates it empty. Because this comes after both blockingMap
    // calls, an interrupted run leaves no marker.
    QFile marker(QDir(lib.root).filePath(completeMarker));
    if (!marker.open(QIODevice::WriteOnly))
        qFatal("cannot finish the library");
}

void prepare()
{
    Library& lib = library();
    lib.root = libraryRoot();
    lib.manager = std::make_unique<MediaFileManager>(QDir(lib.root).filePath(QStringLiteral("Documents")));
    lib.manager->createUserDirectoryWithBid(QStringLiteral("1"));
    if (!QFile::exists(QDir(lib.root).filePath(completeMarker))) {
        fprintf(stderr, "generating the library in %s ...\n", qPrintable(lib.root));
        generate(lib);
    }

    lib.videos = lib.manager->videoFiles();
    for (const QString& video : lib.videos) {
        const std::optional<MediaInfo> info = MediaProbe::probe(video);
        // Half the probed duration. The count is divided by 1e6 to get seconds, and a file that
        // cannot be probed gets 0, which makes ffmpeg read from the start.
        lib.halves.push_back(info ? double((info->duration / 2).count()) / 1e6 : 0);
    }
    const QDir pictures(lib.manager->userPictureDirectory());
    const QDir flat(QDir(lib.root).filePath(QStringLiteral("flat")));
    for (const QString& name : pictures.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = pictures.filePath(name);
        lib.pictureFolders << folder;
        for (const QString& picture : lib.manager->pictureFilesInDirectory(folder)) {
            // Each single folder is named after the picture's index in the overall listing order.
            // Reuse across runs therefore depends on the sorted folder names and
            // pictureFilesInDirectory returning files in the same order.
            const QString single = flat.filePath(QString::number(lib.pictures.size()));
            // The hard link is made only when the folder is missing, so later runs reuse it. A
            // hard link needs the flat tree and the library on one file system.
            if (!QFileInfo::exists(single)) {
                QDir().mkpath(single);
                ::link(QFile::encodeName(picture).constData(),
                       QFile::encodeName(QDir(single).filePath(QFileInfo(picture).fileName())).constData());
            }
            lib.pictures << picture;
            lib.singlePictureFolders << single;
        }
    }
    // Counts a library whose marker exists but whose files were changed or partly removed.
    if (lib.videos.size() != videoCount || lib.pictures.size() != pictureFolderCount * picturesPerFolder)
        qFatal("incomplete library in %s: remove it and run again", qPrintable(lib.root));
}

double peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // ru_maxrss is taken as kilobytes and divided by 1024 to give megabytes.
    return usage.ru_maxrss / 1024.0;
}

void reportMemory(benchmark::State& state)
{
    state.counters["peak_rss_MB"] = peakMegabytes(RUSAGE_SELF);
}

// Runs a command, returning its exit status and adding its peak memory to peakKb (max).
int run(const QStringList& arguments, long& peakKb)
{
    // The QByteArrays have to outlive posix_spawnp, because argv points into their data.
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up on PATH. A spawn failure is reported as -1, the same as a
    // child killed by a signal.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 returns the finished child's own resource usage. So peakKb tracks the largest single
    // ffmpeg run, not a sum.
    wait4(pid, &status, 0, &usage);
    peakKb = std::max(peakKb, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

QStringList ffmpegFrame(const QString& video, double half)
{
    // Putting -ss before -i makes ffmpeg seek the input before decoding. The time is printed with
    // six decimals, so 2.0 becomes "2.000000". The raw frame is discarded into /dev/null, so only
    // the decode is timed.
    return {QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-ss"), QString::number(half, 'f', 6), QStringLiteral("-i"), video,
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-y"), QStringLiteral("/dev/null")};
}

QStringList ffmpegPicture(const QString& picture)
{
    // Scales the picture until it covers 220x220, then crops to exactly that size.
    return {QStringLiteral("ffmpeg"), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-i"), picture, QStringLiteral("-vf"),
            QStringLiteral("scale=220:220:force_original_aspect_ratio=increase,crop=220:220"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
            QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-y"), QStringLiteral("/dev/null")};
}

void perItem(benchmark::State& state)
{
    // kIsRate together with kInvert turns the iteration count into seconds per iteration, that is,
    // per thumbnail.
    state.counters["per_thumbnail"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// --- videos ---------------------------------------------------------------------------------

void BM_VideoThumbnail(benchmark::State& state)
{
    Library& lib = library();
    int i = 0;
    for (auto _ : state) {
        bool done = false;
        QImage image;
        // The result arrives through a callback. i cycles through the 200 videos in order.
        lib.manager->thumbnailFromVideoAtPath(lib.videos.at(i++ % videoCount), [&](const QImage& thumbnail) {
            image = thumbnail;
            done = true;
        });
        // Each iteration spins the event loop until its own callback has run, so the measured time
        // covers one full request.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (image.isNull())
            state.SkipWithError("no thumbnail");
    }
    perItem(state);
    reportMemory(state);
}
BENCHMARK(BM_VideoThumbnail)->Iterations(videoCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// All 200 asked at once, as a list screen does; the worker pool makes them side by side.
void BM_VideoThumbnailAllAtOnce(benchmark::State& state)
{
    Library& lib = library();
    for (auto _ : state) {
        int done = 0;
        for (const QString& video : lib.videos)
            lib.manager->thumbnailFromVideoAtPath(video, [&](const QImage&) { ++done; });
        while (done < videoCount)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Each iteration made videoCount thumbnails, so the rate uses iterations × 200.
    state.counters["per_thumbnail"] = benchmark::Counter(double(state.iterations()) * videoCount,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    reportMemory(state);
}
BENCHMARK(BM_VideoThumbnailAllAtOnce)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegVideoThumbnail(benchmark::State& state)
{
    Library& lib = library();
    long peakKb = 0;
    int i = 0;
    for (auto _ : state) {
        const int k = i++ % videoCount;
        if (run(ffmpegFrame(lib.videos.at(k), lib.halves.at(k)), peakKb) != 0)
            state.SkipWithError("ffmpeg failed");
    }
    perItem(state);
    state.counters["child_peak_rss_MB"] = peakKb / 1024.0;
}
BENCHMARK(BM_FfmpegVideoThumbnail)->Iterations(videoCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 200 commands, as many at a time as the machine has cores.
void BM_FfmpegVideoThumbnailAllAtOnce(benchmark::State& state)
{
    Library& lib = library();
    // Atomic, because the blockingMap workers update it at the same time.
    std::atomic<long> peakKb{0};
    for (auto _ : state) {
        std::vector<int> indices(videoCount);
        std::iota(indices.begin(), indices.end(), 0);
        QThreadPool pool;
        // A fresh pool per iteration, capped at the core count, so at most that many ffmpeg
        // processes run at once.
        pool.setMaxThreadCount(QThread::idealThreadCount());
        QtConcurrent::blockingMap(&pool, indices, [&](int k) {
            long peak = 0;
            run(ffmpegFrame(lib.videos.at(k), lib.halves.at(k)), peak);
            // compare_exchange_weak reloads seen on failure. The loop stops once the stored
            // maximum is at least peak.
            long seen = peakKb.load();
            while (peak > seen && !peakKb.compare_exchange_weak(seen, peak)) {
            }
        });
    }
    state.counters["per_thumbnail"] = benchmark::Counter(double(state.iterations()) * videoCount,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["child_peak_rss_MB"] = peakKb.load() / 1024.0;
}
BENCHMARK(BM_FfmpegVideoThumbnailAllAtOnce)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DurationText(benchmark::State& state)
{
    Library& lib = library();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.manager->durationFromVideoAtPath(lib.videos.at(i++ % videoCount)));
    perItem(state);
    reportMemory(state);
}
BENCHMARK(BM_DurationText)->Iterations(videoCount)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- pictures -------------------------------------------------------------------------------

// Each picture through the folder thumbnail path (listing, reduced decoding, scale and crop).
void BM_PictureThumbnail(benchmark::State& state)
{
    Library& lib = library();
    int i = 0;
    for (auto _ : state) {
        // A single-picture folder goes through the folder thumbnail path, so each iteration covers
        // exactly one picture's listing, decoding and crop. Anything other than 220x220 counts as
        // a failure.
        const QImage thumbnail = lib.manager->thumbnailFromPictureDirectoryPath(lib.singlePictureFolders.at(i++ % lib.pictures.size()));
        if (thumbnail.size() != QSize(220, 220))
            state.SkipWithError("no thumbnail");
    }
    perItem(state);
    reportMemory(state);
}
BENCHMARK(BM_PictureThumbnail)->Iterations(pictureFolderCount * picturesPerFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pictures decoded at full size first, for comparison with the reduced decoding.
void BM_PictureThumbnailFullDecode(benchmark::State& state)
{
    Library& lib = library();
    int i = 0;
    for (auto _ : state) {
        // Decodes the whole JPEG at full size before the shared scale-and-crop call.
        const QImage picture(lib.pictures.at(i++ % lib.pictures.size()));
        benchmark::DoNotOptimize(KTCategory::imageScaleAndCropToMaxSize(picture, QSizeF(220, 220)));
    }
    perItem(state);
    reportMemory(state);
}
BENCHMARK(BM_PictureThumbnailFullDecode)->Iterations(pictureFolderCount * picturesPerFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture folder list: one thumbnail per folder of 20 pictures.
void BM_PictureFolderThumbnail(benchmark::State& state)
{
    Library& lib = library();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.manager->thumbnailFromPictureDirectoryPath(lib.pictureFolders.at(i++ % pictureFolderCount)));
    perItem(state);
    reportMemory(state);
}
BENCHMARK(BM_PictureFolderThumbnail)->Iterations(pictureFolderCount)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tenth picture: each command costs a process start, so the whole library would take minutes.
void BM_FfmpegPictureThumbnail(benchmark::State& state)
{
    Library& lib = library();
    long peakKb = 0;
    int i = 0;
    for (auto _ : state) {
        // (i * 10) % 2000 visits pictures 0, 10, …, 1990 across the 200 iterations.
        if (run(ffmpegPicture(lib.pictures.at((i++ * 10) % lib.pictures.size())), peakKb) != 0)
            state.SkipWithError("ffmpeg failed");
    }
    perItem(state);
    state.counters["child_peak_rss_MB"] = peakKb / 1024.0;
}
BENCHMARK(BM_FfmpegPictureThumbnail)->Iterations(pictureFolderCount * picturesPerFolder / 10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Set before the QGuiApplication is built, so no display is needed for QImage and QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the benchmark flags from argv, so anything left over is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Runs after argument checking and before any benchmark, because every benchmark reads
    // library().
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
