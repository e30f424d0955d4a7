#pragma once

#include <QObject>

// Turns the Qt application's state changes and its quit into the application notifications
// below, posted on the default NotificationCenter from the main thread. A launch counts as
// becoming active; a quit always delivers resign-active before terminate.
class ApplicationLifecycle : public QObject {
    Q_OBJECT
public:
    static inline const QString didBecomeActive = QStringLiteral("UIApplicationDidBecomeActiveNotification");
    static inline const QString willResignActive = QStringLiteral("UIApplicationWillResignActiveNotification");
    static inline const QString didEnterBackground = QStringLiteral("UIApplicationDidEnterBackgroundNotification");
    static inline const QString willEnterForeground = QStringLiteral("UIApplicationWillEnterForegroundNotification");
    static inline const QString willTerminate = QStringLiteral("UIApplicationWillTerminateNotification");

    enum class State { NotRunning, Active, Inactive, Background };

    // Installs the adapter on the running QGuiApplication (once); the first activation is posted
    // from the event loop.
    static ApplicationLifecycle& install();
    static ApplicationLifecycle* instance();

    State state() const { return state_; }

    // Moves to a state, posting what lies on the way (also used by tests).
    void moveTo(State target);
    void terminate();

private:
    explicit ApplicationLifecycle(QObject* parent);
    void post(const QString& name);

    State state_ = State::NotRunning;
};
