#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QDBusPendingCallWatcher;

// The desktop's idle timer: while it is disabled, the screen saver and the screen lock stay away.
// It asks the session's org.freedesktop.ScreenSaver service (Inhibit / UnInhibit); where no such
// service runs, the failure is logged and the desktop may still lock.
//
// Main thread only. Calls on the bus never block: a cookie that arrives after the timer was
// enabled again is handed back at once.
class IdleTimer : public QObject {
    Q_OBJECT
public:
    explicit IdleTimer(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~IdleTimer() override;

    // The application's idle timer (on the session bus) unless replaced.
    static IdleTimer& shared();
    // Puts another timer in its place (nullptr goes back to the session bus one); the caller keeps it.
    static void setShared(IdleTimer* timer);

    void setIdleTimerDisabled(bool disabled);
    bool isIdleTimerDisabled() const { return disabled_; }
    // True while the screen saver service holds our inhibition.
    bool isInhibiting() const { return cookie_.has_value(); }

    static inline const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

signals:
    // The service answered an Inhibit (true) or an UnInhibit was sent (false); for tests.
    void inhibitionChanged(bool inhibiting);

private:
    void inhibit();
    void uninhibit();
    void inhibitFinished(QDBusPendingCallWatcher* watcher);

    QDBusConnection bus_;
    bool disabled_ = false;
    bool pending_ = false;
    std::optional<uint> cookie_;
};
