/*
 * Helpers that keep the main thread's event loop running while a test waits, give it fresh folders
 * and loopback ports, and measure memory growth from /proc. waitUntil and spinEventLoop share one
 * loop: up to 10 ms of queued events, then a 1 ms sleep so the wait does not spin the processor.
 */
#include "TestHelpers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    // The predicate is checked before the deadline, so one that already holds returns true even
    // with a zero time-out, and it gets one last check after the final round of events.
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
    // The root is VANTELOR_HOME, or the system temp folder when that is unset; the old folder is
    // removed before being made again, so nothing from an earlier run remains.
    QDir root(qEnvironmentVariable("VANTELOR_HOME", QDir::tempPath()));
    QDir folder(root.filePath(name));
    folder.removeRecursively();
    root.mkpath(name);
    return folder.absolutePath();
}

quint16 closedPort()
{
    // The probe listens on a port the system picks and closes it when it goes out of scope, so the
    // returned port was free a moment before.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

int loopbackListener(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so bind lets the kernel choose one, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A failed socket call short-circuits the chain; the descriptor is closed only when it was
    // actually opened.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 1) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

namespace {

// "VmRSS" (resident now) or "VmHWM" (the peak) of this process, in kB; -1 when unknown.
qint64 memoryKb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS:   12345 kB" gives "12345" once the field name and colon are cut off,
    // the rest is trimmed and the text before the first space is taken.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

MemoryGrowth::MemoryGrowth()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" resets the kernel's high-water mark, so VmHWM counts only what happens from here
    // on.
    peakReset_ = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
    clearRefs.close();
    baselineKb_ = memoryKb("VmRSS");
    sampledPeakKb_ = baselineKb_;
}

qint64 MemoryGrowth::peakGrowthKb()
{
    sampledPeakKb_ = std::max(sampledPeakKb_, memoryKb("VmRSS"));
    // VmHWM is used only when the reset worked; otherwise it could hold a peak from before the
    // measure started.
    if (peakReset_)
        sampledPeakKb_ = std::max(sampledPeakKb_, memoryKb("VmHWM"));
    return sampledPeakKb_ - baselineKb_;
}

} // namespace testing_support
