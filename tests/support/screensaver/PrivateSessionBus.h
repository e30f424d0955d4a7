#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

// A D-Bus session daemon of the test's own (dbus-daemon --session), and named connections to it.
// isRunning() is false where dbus-daemon is missing.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A new connection to the daemon under a unique Qt connection name.
    QDBusConnection connect(const QString& name);

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};
