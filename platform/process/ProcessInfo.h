#pragma once

#include <QString>

struct ProcessInfo {
    qint64 pid = 0;
    QString name;          // the kernel's short command name
    int cpuPercent = 0;    // average CPU use over the process's life, in percent
    double startTime = 0;  // seconds since 1970 when the process started
};
