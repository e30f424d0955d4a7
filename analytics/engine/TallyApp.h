#pragma once

#include <QString>

#include <memory>
#include <mutex>

class UserDefaults;

namespace stelvix {

// The component's settings: application key, channel, report policy, send interval, the logging
// and crash-report switches and the application version the records carry. Safe from any thread.
class TallyApp {
public:
    // defaults: where "report_policy" is read; null means UserDefaults::standard().
    explicit TallyApp(UserDefaults* defaults = nullptr);

    static TallyApp& sharedInstance();
    static void setSharedInstance(std::shared_ptr<TallyApp> app); // tests

    QString appid() const;
    void setAppid(const QString& appid);
    QString channel() const;
    void setChannel(const QString& channel);
    QString appVersion() const;
    void setAppVersion(const QString& version);

    // The policy in force: a "report_policy" stored by the online configuration wins, unmapped.
    int reportPolicy() const;
    // Stores the mapped policy: 4 → 3, 6 → 6, 7 → 7 (1 on systems older than 4.0), all else → 1.
    void setReportPolicy(int policy);
    static int mappedReportPolicy(int policy, const QString& osVersion);

    bool logEnabled() const;
    void setLogEnabled(bool enabled);
    bool postCrashReportEnabled() const;
    void setPostCrashReportEnabled(bool enabled);
    double logSendInterval() const;
    void setLogSendInterval(double seconds); // any value; see clampedLogSendInterval
    // 90 s when the value is below 90 s or above one day, else the value.
    static double clampedLogSendInterval(double seconds);
    bool appCrashed() const;
    void setAppCrashed(bool crashed);
    bool appCrashedHandlerInstalled() const;
    void setAppCrashedHandlerInstalled(bool installed);

    // Written whether or not logging is on.
    static void noAppKeyException();
    QString description() const;

private:
    std::shared_ptr<UserDefaults> defaults() const;

    UserDefaults* defaults_;
    mutable std::mutex mutex_;
    QString appid_;
    QString channel_ = QStringLiteral("App Store");
    QString appVersion_;
    int reportPolicy_ = 0;
    bool logEnabled_ = false;
    bool postCrashReportEnabled_ = true;
    double logSendInterval_ = 90.0;
    bool appCrashed_ = false;
    bool appCrashedHandlerInstalled_ = false;
};

} // namespace stelvix
