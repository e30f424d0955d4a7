#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QStringList>

// The org.freedesktop.ScreenSaver service on a test bus: hands out cookies for Inhibit and
// remembers which inhibitions are still held.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // Registers the service and its object on the connection; isRegistered() tells whether it worked.
    explicit FakeScreenSaver(QDBusConnection bus);
    ~FakeScreenSaver() override;

    bool isRegistered() const { return registered_; }
    int activeInhibitions() const { return int(active_.size()); }
    int inhibitCalls() const { return inhibitCalls_; }
    QStringList applications() const { return applications_; }

public slots:
    uint Inhibit(const QString& applicationName, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    uint next_ = 1000;
    QSet<uint> active_;
    int inhibitCalls_ = 0;
    QStringList applications_;
};
