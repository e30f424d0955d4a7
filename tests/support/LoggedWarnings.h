#pragma once

#include <QStringList>

namespace testing_support {

// The warnings (and worse) logged on any thread while it lives; one at a time.
class LoggedWarnings {
public:
    LoggedWarnings();
    ~LoggedWarnings();
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    QStringList lines() const;
    // The lines that contain the text.
    QStringList containing(const QString& text) const { return lines().filter(text); }
};

} // namespace testing_support
