// Starts the analytics component as the application does, then crashes the way its argument
// says, a moment after the first launch has been made:
//   analytics_crash_helper segv|overflow|abort|throw|throw-thread|segv-locked|segv-executor|run|file
// "run" does not crash; it keeps running until it is stopped. "file" files two events, a
// key-value event and a page view, prints "filed" and keeps running (to be killed).
// "segv-on-input" faults on the main thread once a line arrives on its standard input.
// "segv-locked" faults on the main thread while it writes the log cache, holding the store's
// lock and the cache writer; "segv-executor" faults on the analytics engine's own thread. The
// crash tests start it twice. An open session is stamped as alive every 250 ms, so that the end
// of a killed session is known closely after a short idle time.

#include "SVANEvent.h"
#include "Tally.h"
#include "TallyEngine.h"
#include "TallyInternal.h"

#include <SerialQueue.h>

#include <NotificationCenter.h>

#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace {

int* volatile nowhere = nullptr;

// Recurses until the stack runs out; the endless recursion is the point.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline]] int overflow(int depth) // NOLINT(misc-no-recursion)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return overflow(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

// A record whose cache form cannot be written: the fault comes while the store is locked.
class FaultingEvent : public stelvix::SVANEvent {
public:
    using SVANEvent::SVANEvent;
    void encode(QCborMap&) const override { *nowhere = 1; }
};

void file()
{
    stelvix::Tally::event(QStringLiteral("killed_event"));
    stelvix::Tally::event(QStringLiteral("killed_labelled"), QStringLiteral("label"));
    stelvix::Tally::event(QStringLiteral("killed_kv"), QVariantMap{{QStringLiteral("level"), QStringLiteral("7")}});
    stelvix::Tally::logPageView(QStringLiteral("KilledPage"), 12);
    std::printf("filed\n");
    std::fflush(stdout);
}

void crash(const QString& mode)
{
    if (mode == QLatin1String("segv"))
        *nowhere = 1;
    else if (mode == QLatin1String("overflow"))
        std::printf("%d\n", overflow(0));
    else if (mode == QLatin1String("abort"))
        std::abort();
    else if (mode == QLatin1String("throw"))
        throw std::runtime_error("main thread failed");
    else if (mode == QLatin1String("throw-thread"))
        std::thread([] { throw std::runtime_error("worker failed"); }).detach();
    else if (mode == QLatin1String("segv-locked")) {
        stelvix::TallyInternal& store = stelvix::TallyEngine::shared().store();
        store.addEvent(std::make_shared<FaultingEvent>(store.sessionID()));
        store.writeCacheNow();
    } else if (mode == QLatin1String("segv-executor"))
        stelvix::TallyEngine::shared().executor().async([] { *nowhere = 1; });
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    NotificationCenter::defaultCenter().addObserver(&app, QStringLiteral("TallyCrashCatch"), [&app](const Notification&) {
        std::printf("TallyCrashCatch on main thread: %d\n", int(QThread::currentThread() == app.thread()));
        std::fflush(stdout);
    });
    // The application's own liveness period.
    stelvix::TallyEngine::setSharedEnvironment(stelvix::TallyEngine::Environment{});
    stelvix::Tally::startWithAppkey(QStringLiteral("crashkey"));
    if (mode == QLatin1String("file"))
        QTimer::singleShot(1500, &app, [] { file(); });
    else if (mode == QLatin1String("segv-on-input"))
        std::thread([&app] {
            std::getchar();
            QMetaObject::invokeMethod(&app, [] { crash(QStringLiteral("segv")); }, Qt::QueuedConnection);
        }).detach();
    else if (mode != QLatin1String("run"))
        QTimer::singleShot(1500, &app, [mode] { crash(mode); });
    return app.exec();
}
