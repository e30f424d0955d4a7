// A process that quits on signals through QuitAfterWork, as the application does, and keeps its
// main thread busy for a while after it starts: it writes "busy" to its output, spins for the
// number of milliseconds given as its argument without returning to the event loop, writes
// "idle" and runs its event loop until a signal quits it.

#include "QuitAfterWork.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QuitAfterWork::installOnSignals();
    const auto busyFor = std::chrono::milliseconds(argc > 1 ? std::atoi(argv[1]) : 3000);
    QTimer::singleShot(0, [busyFor] {
        std::printf("busy\n");
        std::fflush(stdout);
        const auto end = std::chrono::steady_clock::now() + busyFor;
        while (std::chrono::steady_clock::now() < end) {
        }
        std::printf("idle\n");
        std::fflush(stdout);
    });
    return app.exec();
}
