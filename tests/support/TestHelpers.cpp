#include "TestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

namespace testing_support {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinEventLoop(std::chrono::milliseconds duration)
{
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QString freshFolder(const QString& name)
{
    QDir root(qEnvironmentVariable("VANTELOR_HOME", QDir::tempPath()));
    QDir folder(root.filePath(name));
    folder.removeRecursively();
    root.mkpath(name);
    return folder.absolutePath();
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

namespace {

// "VmRSS" (resident now) or "VmHWM" (the peak) of this process, in kB; -1 when unknown.
qint64 memoryKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

MemoryGrowth::MemoryGrowth()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    peakReset_ = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    baselineKb_ = memoryKb("VmRSS");
    sampledPeakKb_ = baselineKb_;
}

qint64 MemoryGrowth::peakGrowthKb()
{
    sampledPeakKb_ = std::max(sampledPeakKb_, memoryKb("VmRSS"));
    if (peakReset_)
        sampledPeakKb_ = std::max(sampledPeakKb_, memoryKb("VmHWM"));
    return sampledPeakKb_ - baselineKb_;
}

} // namespace testing_support
