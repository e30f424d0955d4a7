#include "PulsePipeMicrophone.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

QString pactl(const QStringList& arguments, bool* ok)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    const bool finished = process.waitForFinished(5000);
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

PulsePipeMicrophone::PulsePipeMicrophone(Duration dropoutAt, Duration dropoutLength, double clockRate,
                                         std::vector<LateDelivery> lateDeliveries)
    : PulsePipeMicrophone(Behaviour{dropoutAt, dropoutLength, clockRate, std::move(lateDeliveries)})
{
}

PulsePipeMicrophone::PulsePipeMicrophone(Behaviour behaviour)
    : behaviour_(std::move(behaviour))
{
    static int counter = 0;
    name_ = QStringLiteral("vantelor_pipe_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    const QString fifo = folder_.filePath(QStringLiteral("microphone.fifo"));
    bool ok = false;
    const QString index = pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                                 QStringLiteral("source_name=") + name_, QStringLiteral("file=") + fifo,
                                 QStringLiteral("format=s16le"), QStringLiteral("rate=44100"), QStringLiteral("channels=2")},
                                &ok);
    if (!ok)
        return;
    module_ = index.toInt();
    // The source counts what waits in the pipe as its latency, as a card counts its buffer: a
    // reader that comes late finds the sound there, stamped right, as from a real card.
    pipe_ = std::make_unique<SoundPipe>(QFile::encodeName(fifo).constData(), pipeBytes);
    if (!pipe_->isOpen())
        return;
    qputenv("PULSE_SOURCE", name_.toUtf8());
    start_ = Clock::now();
    writer_ = std::thread([this] { feed(); });
}

PulsePipeMicrophone::~PulsePipeMicrophone()
{
    running_ = false;
    if (writer_.joinable())
        writer_.join();
    pipe_.reset();
    if (module_ >= 0) {
        bool ok = false;
        pactl({QStringLiteral("unload-module"), QString::number(module_)}, &ok);
    }
    qunsetenv("PULSE_SOURCE");
}

void PulsePipeMicrophone::feed()
{
    // A card's clock does not wait for the processor: where the system allows it, the writer runs
    // before ordinary threads, the sound server's included, so a busy machine does not hold its
    // samples back.
    sched_param realtime{};
    realtime.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime);
    constexpr int rate = 44100;
    constexpr int chunk = rate / 100;
    const double clockRate = behaviour_.clockRate;
    std::vector<std::int16_t> samples(2 * chunk);
    for (std::int64_t written = 0; running_; written += chunk) {
        const auto at = std::chrono::microseconds(std::llround(written * 1e6 / (rate * clockRate)));
        // A card hands over its samples once it has captured them, at the end of their stretch.
        const auto captured = std::chrono::microseconds(std::llround((written + chunk) * 1e6 / (rate * clockRate)));
        std::this_thread::sleep_until(start_ + handedOverAt(captured));
        if (at >= behaviour_.dropoutAt && at < behaviour_.dropoutAt + behaviour_.dropoutLength)
            continue; // lost
        fill(samples, written);
        if (!pipe_->writeAll(samples.data(), samples.size() * sizeof(std::int16_t), running_))
            return;
    }
}

void PulsePipeMicrophone::fill(std::vector<std::int16_t>& samples, std::int64_t first) const
{
    constexpr int rate = 44100;
    const auto frames = static_cast<std::int64_t>(samples.size() / 2);
    const std::int64_t markerFrames = behaviour_.markerPeriod.count() * rate / 1000;
    const std::int64_t markerLengthFrames = markerLength.count() * rate / 1000;
    for (std::int64_t i = 0; i < frames; ++i) {
        const std::int64_t frame = first + i;
        const bool marker = markerFrames > 0 && frame >= markerFrames && frame % markerFrames < markerLengthFrames;
        const double t = static_cast<double>(frame) / rate;
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>((marker ? 31000 : 16384) * std::sin(2 * M_PI * 440 * t));
    }
}

std::chrono::microseconds PulsePipeMicrophone::handedOverAt(std::chrono::microseconds captured) const
{
    std::chrono::microseconds handedOver = captured;
    // Sound due within the early stretch is all handed over when it begins.
    if (behaviour_.earlyBy > Duration::zero() && captured > behaviour_.earlyAt && captured <= behaviour_.earlyAt + behaviour_.earlyBy)
        handedOver = behaviour_.earlyAt;
    for (const LateDelivery& late : behaviour_.lateDeliveries) {
        if (captured < late.at)
            continue;
        const auto catchingUp = std::chrono::duration_cast<std::chrono::microseconds>((captured - late.at) / late.catchUp);
        handedOver = std::max(handedOver, late.at + late.by + catchingUp);
    }
    return handedOver;
}
