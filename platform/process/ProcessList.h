#pragma once

#include "ProcessInfo.h"

#include <QList>

#include <optional>

// The running processes, read from /proc.
class ProcessList {
public:
    // Every process, highest pid first; nothing when /proc cannot be read.
    static std::optional<QList<ProcessInfo>> snapshot(const QString& procRoot = QStringLiteral("/proc"));
};
