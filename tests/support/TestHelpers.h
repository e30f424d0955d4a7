#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <functional>

namespace testing_support {

// Runs the main thread's event loop until the predicate holds or the time-out passes.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Runs the event loop for the given time.
void spinEventLoop(std::chrono::milliseconds duration);

// A fresh, empty folder under the test's VANTELOR_HOME.
QString freshFolder(const QString& name);

// A port on 127.0.0.1 where nothing listens (one that was just let go).
quint16 closedPort();

// A TCP socket listening on 127.0.0.1 at a port the kernel chose, which goes to *port; -1 when
// none can be made. The caller closes it.
int loopbackListener(quint16* port);

// How far this process's resident memory rises above what it was when the measure was made: the
// kernel's high-water mark, reset at the start (where /proc/self/clear_refs allows), and samples
// taken whenever peakGrowthKb() is asked.
class MemoryGrowth {
public:
    MemoryGrowth();
    // The highest resident size seen since the start, less the resident size at the start.
    qint64 peakGrowthKb();

private:
    qint64 baselineKb_ = 0;
    qint64 sampledPeakKb_ = 0;
    bool peakReset_ = false;
};

} // namespace testing_support
