/*
 * Builds a list of process records from the procfs files under a given root. snapshot takes the
 * numeric directory names as pids and sorts them highest first. It reads the boot time and uptime
 * once, then parses each pid's stat file with readProcess. A process whose stat cannot be read or
 * parsed is dropped instead of failing the whole snapshot.
 */
#include "ProcessList.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double bootTime(const QString& procRoot)
{
    for (const QByteArray& line : readAll(procRoot + "/stat").split('\n')) {
        if (line.startsWith("btime "))
            return line.mid(6).trimmed().toDouble();
    }
    // Zero when no btime line is found; startTime is then just the seconds after boot.
    return 0;
}

double uptime(const QString& procRoot)
{
    // The first space-separated field of uptime is seconds since boot; an unreadable file gives 0.
    return readAll(procRoot + "/uptime").split(' ').value(0).toDouble();
}

// /proc/<pid>/stat: "pid (comm) state ..."; comm may hold spaces and parentheses, so the
// fields after it are counted from the last ')'.
std::optional<ProcessInfo> readProcess(const QString& procRoot, qint64 pid, double boot, double up)
{
    const QByteArray stat = readAll(QStringLiteral("%1/%2/stat").arg(procRoot).arg(pid));
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open)
        return std::nullopt;
    // close + 2 skips the ')' and the space after it, so splitting starts at the state field.
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    // rest[0] is field 3 (state); utime is field 14, stime 15, starttime 22.
    if (rest.size() < 20)
        return std::nullopt;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // With 100 ticks per second, utime 300 and stime 200 give (300 + 200) / 100 = 5 CPU seconds.
    const double cpuSeconds = (rest.at(11).toDouble() + rest.at(12).toDouble()) / ticks;
    const double startedAfterBoot = rest.at(19).toDouble() / ticks;
    // The 1 ms floor avoids dividing by zero or by a negative age, as when uptime could not be
    // read.
    const double alive = std::max(up - startedAfterBoot, 0.001);

    ProcessInfo info;
    info.pid = pid;
    info.name = QString::fromUtf8(stat.mid(open + 1, close - open - 1));
    // 5 CPU seconds over 50 seconds alive gives 10; int() truncates, and a process busy on several
    // cores can pass 100.
    info.cpuPercent = int(100.0 * cpuSeconds / alive);
    info.startTime = boot + startedAfterBoot;
    return info;
}

} // namespace

std::optional<QList<ProcessInfo>> ProcessList::snapshot(const QString& procRoot)
{
    QDir proc(procRoot);
    if (!proc.exists())
        return std::nullopt;
    QList<qint64> pids;
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (numeric)
            pids.append(pid);
    }
    // A root without any numeric entries counts as unreadable, not as a list of zero processes.
    if (pids.isEmpty())
        return std::nullopt;
    std::sort(pids.begin(), pids.end(), std::greater<>());

    const double boot = bootTime(procRoot);
    const double up = uptime(procRoot);
    QList<ProcessInfo> processes;
    for (qint64 pid : pids) {
        // A process may end between the listing and the read; it is simply left out.
        if (std::optional<ProcessInfo> info = readProcess(procRoot, pid, boot, up))
            processes.append(*info);
    }
    return processes;
}
