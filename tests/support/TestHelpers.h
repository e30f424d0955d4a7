#pragma once

#include <QString>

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

} // namespace testing_support
