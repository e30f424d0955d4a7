/*
 * Starts a private dbus-daemon, reads the address it prints, and hands out named Qt connections to
 * it; the destructor closes those connections before stopping the daemon.
 */
#include "PrivateSessionBus.h"

#include <QStandardPaths>

PrivateSessionBus::PrivateSessionBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Without dbus-daemon the address stays empty, which isRunning() reports as false.
    if (program.isEmpty())
        return;
    daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(5000))
        return;
    QByteArray line;
    // Reads until a newline has arrived or five seconds pass without output.
    while (!line.contains('\n') && daemon_.waitForReadyRead(5000))
        line += daemon_.readAllStandardOutput();
    address_ = QString::fromUtf8(line).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString& name : connections_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // Kills the daemon if it has not ended three seconds after the terminate request.
        if (!daemon_.waitForFinished(3000))
            daemon_.kill();
        daemon_.waitForFinished(1000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString& name)
{
    connections_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}
