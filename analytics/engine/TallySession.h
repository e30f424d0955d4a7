#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

namespace stelvix {

class TallyEngine;

// Starts the component with the application key and turns the application's activation,
// deactivation and termination into launch and terminate records. All session work runs in
// order on the engine's serial executor.
class TallySession {
public:
    explicit TallySession(TallyEngine& engine);
    ~TallySession();

    static TallySession& sharedInstance();

    // The start call; see TallyEngine::start.
    static void startWithAppkey(const QString& appKey);
    static void startWithAppkey(const QString& appKey, int reportPolicy, const QString& channelId);
    static void postGotAppkeyNotification();
    // The stored server policy when there is one, else the given policy.
    int updateReportPolicy(int policy) const;

    // On activation: a new launch.
    void startSession();
    // On resignation or termination (name: the notification's); closes the session.
    void stopSession(const QString& notificationName = QString());
    void ensureFirstLaunch();
    void addObserverForSession();

    bool observerAdded() const { return observerAdded_.load(); }
    bool firstStartSessionHasFinished() const { return firstStartSessionHasFinished_.load(); }
    bool launchHasBegan() const { return launchHasBegan_.load(); }
    bool appInBackGround() const { return appInBackGround_.load(); }
    bool appBeKilling() const { return appBeKilling_.load(); }
    void setLaunchHasBegan(bool begun) { launchHasBegan_ = begun; }
    void setAppInBackGround(bool inBackground) { appInBackGround_ = inBackground; }
    void setAppBeKilling(bool killing) { appBeKilling_ = killing; }
    // The main-thread object that observes the application and owns the session's timers.
    QObject* context() const { return context_.get(); }

    // A session's length in whole seconds for its terminate record: beyond two hours it counts
    // as one hour.
    static double sessionSeconds(double elapsed);

    QString description() const;

private:
    void addObservers();
    void appLaunch();
    void appLaunchRecord();
    void appTerminate();
    void appTerminateRecord();

    TallyEngine& engine_;
    std::unique_ptr<QObject> context_;
    std::atomic<bool> observerAdded_ = false;
    std::atomic<bool> firstStartSessionHasFinished_ = false;
    std::atomic<bool> launchHasBegan_ = false;
    std::atomic<bool> appInBackGround_ = false;
    std::atomic<bool> appBeKilling_ = false;
};

} // namespace stelvix
