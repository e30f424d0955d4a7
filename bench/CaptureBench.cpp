// Records an X display through RecordAndMerge exactly as the record screen does (recordings of
// 7 s or less are thrown away, an interrupted microphone discards the recording) and prints,
// last, one JSON line with the pacing and cost figures. It ends as soon as the recording is saved,
// dropped or kept for the next start (a full disk), or cannot start; only a saved one exits with 0.
//   vantelor-capture-bench --display :N --seconds S --preset P --out DIR
//   vantelor-capture-bench --preset P --settings-for WxH   (prints "width height fps kbps" of the
//   recorder's output for a display of that size, so that comparisons encode the same picture)
//   vantelor-capture-bench --out DIR --recover   (saves what a killed recording left in DIR as the
//   next start does, and prints one JSON line per saved work: its picture and sound lengths)
#include "AppPaths.h"
#include "RecordAndMerge.h"
#include "RecordScreen.h"
#include "RecordingSetup.h"
#include "MediaProbe.h"
#include "Store.h"
#include "UnsavedRecordings.h"
#include "X11ShmFrameSource.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMap>
#include <QJsonArray>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

double peakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Answers as the record screen does, and ends the run when the recording is saved, dropped or kept
// for the next start.
class BenchOwner : public RecordProcessDelegate {
public:
    RecordAndMerge* recorder = nullptr;
    QString outcome;

    bool RecordProcess(RecordBase*, int event, const QString& parameter) override
    {
        switch (event) {
        case AudioInterrupted:
            finish(QStringLiteral("discarded: microphone interrupted"));
            return true;
        case ScreenFinished:
            if (recorder->recordDuration() <= 7) {
                finish(QStringLiteral("discarded: 7 s or less"));
                return true;
            }
            return false;
        case MergeFailed:
            finish(QStringLiteral("failed: ") + parameter);
            return true;
        case MergeSavedAgain:
            finish(QStringLiteral("saved"));
            return false;
        case RecordingKept:
            finish(parameter == diskFullParameter
                       ? QStringLiteral("not saved, the disk is full: kept for the next start")
                       : QStringLiteral("not saved (%1): kept for the next start").arg(parameter));
            return false;
        default:
            return false;
        }
    }

private:
    void finish(const QString& what)
    {
        outcome = what;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
};

// CPU seconds of each live thread of this process, by thread name, on stderr.
void printThreadTimes()
{
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    QMap<QString, double> byName;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            byName[name] += (fields[11].toDouble() + fields[12].toDouble()) / ticksPerSecond;
    }
    for (auto it = byName.cbegin(); it != byName.cend(); ++it)
        std::fprintf(stderr, "thread %-16s %7.3f s\n", qPrintable(it.key()), it.value());
}

QString notStarted(RecordScreen::StartFailure failure)
{
    return failure == RecordScreen::StartFailure::NoDisplay
        ? QStringLiteral("not started: the display cannot be read")
        : QStringLiteral("not started: the picture file cannot be written (a full or read-only disk)");
}

} // namespace

// "width height fps kbps" of what the recorder writes for a display of the given size.
int printSettingsFor(const QString& display, int preset)
{
    const QStringList sides = display.split(QLatin1Char('x'));
    const QSize size = sides.size() == 2 ? QSize(sides[0].toInt(), sides[1].toInt()) : QSize();
    if (size.isEmpty()) {
        std::fprintf(stderr, "--settings-for wants WIDTHxHEIGHT, not %s\n", qPrintable(display));
        return 2;
    }
    const QSize output = RecordScreen::outputSizeFor(preset, size);
    const RecordScreen::Preset settings = RecordScreen::presetFor(preset);
    std::printf("%d %d %d %d\n", output.width(), output.height(), settings.fps, settings.kbps);
    return 0;
}

int recoverLeftovers(QCoreApplication& app)
{
    UnsavedRecordings unsaved(RecordingSetup::standard());
    QStringList saved;
    unsaved.recover([&](const QStringList& paths) {
        saved = paths;
        app.quit();
    });
    app.exec();
    for (const QString& path : saved) {
        const std::optional<MediaInfo> info = MediaProbe::probe(path);
        std::printf("{\"saved\":\"%s\",\"pictures_seconds\":%.3f,\"sound_seconds\":%.3f}\n", qPrintable(path),
                    info ? info->videoDuration.count() / 1e6 : 0.0, info ? info->audioDuration.count() / 1e6 : 0.0);
    }
    return saved.isEmpty() ? 1 : 0;
}

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.addOption({"display", "X display to record.", "display", qEnvironmentVariable("DISPLAY")});
    parser.addOption({"seconds", "Length of the recording.", "seconds", "60"});
    parser.addOption({"preset", "Video quality preset 0 to 3.", "preset", "3"});
    parser.addOption({"out", "Folder for the recording (becomes VANTELOR_HOME).", "dir", "capture-bench"});
    parser.addOption({"threads", "Encoder threads (default: the recorder's).", "threads"});
    parser.addOption({"recover", "Save what a killed recording left in the folder, and exit."});
    parser.addOption({"settings-for", "Print the output settings for a display of this size and exit.", "WxH"});
    parser.addHelpOption();
    {
        QCoreApplication probe(argc, argv);
        parser.process(probe);
        if (parser.isSet("settings-for"))
            return printSettingsFor(parser.value("settings-for"), parser.value("preset").toInt());
    }
    const QString out = QDir(parser.value("out")).absolutePath();
    QDir().mkpath(out);
    qputenv("VANTELOR_HOME", QFile::encodeName(out));
    QCoreApplication app(argc, argv);

    Store store(AppPaths::storeFile());
    if (!store.open()) {
        std::fprintf(stderr, "cannot open the store %s\n", qPrintable(AppPaths::storeFile()));
        return 1;
    }
    Store::setDefaultStore(&store);
    if (parser.isSet("recover"))
        return recoverLeftovers(app);

    RecordingSetup setup = RecordingSetup::standard();
    setup.preset = parser.value("preset").toInt();
    if (parser.isSet("threads"))
        setup.encoderThreads = parser.value("threads").toInt();
    const QString display = parser.value("display");
    setup.frameSourceFactory = [display] { return std::make_unique<X11ShmFrameSource>(display); };

    BenchOwner owner;
    RecordAndMerge recorder(setup);
    owner.recorder = &recorder;
    recorder.setDelegate(&owner);

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    recorder.startRecording();
    if (recorder.isRecording()) {
        QTimer::singleShot(static_cast<int>(parser.value("seconds").toDouble() * 1000), Qt::PreciseTimer, &app,
                           [&] {
                               printThreadTimes();
                               recorder.stopRecording();
                           });
        app.exec();
    } else {
        owner.outcome = notStarted(recorder.startFailure());
    }
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();

    const RecordScreen::Statistics stats = recorder.recordScreen()->statistics();
    std::fprintf(stderr, "%s\n", qPrintable(owner.outcome));
    const QString output = owner.outcome == "saved" ? recorder.recordFilePath() : QString();
    // Written by hand to keep the keys in this order.
    std::printf("{\"frames\":%lld,\"dropped\":%lld,\"ticks\":%lld,\"cpu_seconds\":%.3f,\"wall_seconds\":%.3f,"
                "\"peak_rss_mb\":%.1f,\"output\":%s}\n",
                static_cast<long long>(stats.frames), static_cast<long long>(stats.dropped),
                static_cast<long long>(stats.ticks), cpu, wall, peakRssMegabytes(),
                QJsonDocument(QJsonArray{output}).toJson(QJsonDocument::Compact).mid(1).chopped(1).constData());
    Store::setDefaultStore(nullptr);
    return owner.outcome == "saved" ? 0 : 1;
}
