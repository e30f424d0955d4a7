#pragma once

#include <QString>

#include <exception>

namespace stelvix {

// The component's debug line: written to the log as "Stelvix: <text>" only while
// TallyApp's logging is switched on.
void debugLog(const QString& text);

// A caught exception, always written: "Exception occurred: <what>, <kind>".
void logException(const std::exception& exception);

} // namespace stelvix
