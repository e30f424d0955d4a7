#pragma once

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class SerialQueue;
class UserDefaults;

namespace stelvix {

class TallyApp;
class TallyCheckUpdate;
class TallyCrash;
class TallyGameAnalytics;
class TallyOnlineConfig;
class TallySocialAnalytics;
class TallyEvent;
class TallyEnvelope;
class TallyHttpClient;
class TallyInternal;
class TallyJob;
class TallyLocation;
class TallyPageView;
class TallySession;
class TallyThrift;

// The analytics engine: owns the log store, the envelope, the log builder, sessions, events and
// its queues — a serial executor for sessions, filing, the gate and cache I/O, the send queue
// (one send at a time) and the other queue (two at a time). The Tally facade reaches the shared
// engine; tests build their own with an injected clock, defaults, folder and HTTP client.
class TallyEngine {
public:
    struct Environment {
        TallyApp* app = nullptr;          // null: TallyApp::sharedInstance()
        UserDefaults* defaults = nullptr; // null: UserDefaults::standard()
        QString cachesPath;               // empty: AppPaths::caches()
        std::function<double()> now;      // seconds since 1970; empty: the wall clock
        std::shared_ptr<TallyHttpClient> http; // null: a QNetworkAccessManager client
        QString primaryUrl;               // empty: ServiceUrls::analytics()
        QString fallbackUrl;              // empty: ServiceUrls::analyticsFallback()
        // Further services; empty: their environment variable or the compiled-in host (see the .cpp).
        QString configUrl;
        QString configFallbackUrl;
        QString adUrl;
        QString updateUrl;
        QString updateFallbackUrl;
        QString shareUrl;
        std::function<QString()> access;  // network access type; empty: the interfaces'
        std::function<QString(const QString& domain)> identifier; // identity domains; empty: the device's
        std::function<QString()> deviceModel; // empty: the machine's model name
        int httpTimeoutMs = 60000;        // the longest an exchange may stay without a byte moving
        // The longest a whole exchange may take, however steadily its bytes move: half as long
        // again as the inactivity time-out. An envelope of a few hundred kilobytes and its short
        // answer take seconds even on a slow mobile network; a service that keeps an answer
        // trickling must not hold the send queue longer.
        int httpDeadlineMs = 90000;
        int terminateWaitMs = 5000;       // how long a quit or a crash waits for the cache to be written
        int cacheBatchMs = 500;           // changes reach the cache file within this time
        qint64 maxCacheBytes = 512 << 10; // the cache file's bound; the oldest events and page views go first
        // An open session is stamped as alive at least this often (and at every cache write): a
        // killed session's length, in whole seconds, is then known to within two seconds.
        int livenessMs = 1000;
        bool captureCrashes = false;      // install the process's crash handlers (the shared engine does)
    };

    TallyEngine();
    explicit TallyEngine(Environment environment);
    ~TallyEngine();
    TallyEngine(const TallyEngine&) = delete;
    TallyEngine& operator=(const TallyEngine&) = delete;

    // The process's engine, created on first use and kept to the end of the process.
    static TallyEngine& shared();
    // What the process's engine is made with, when called before its first use (it always
    // captures crashes). A host with other timings or services sets it; tests do.
    static void setSharedEnvironment(Environment environment);

    // The start call: sets the key, channel and policy, observes the application and makes
    // sure a first launch happens within a second. Call on the main thread.
    void start(const QString& appKey, int reportPolicy, const QString& channelId);

    // Switches crash reports; the first switch-on installs crash capture 0.01 s later (when this
    // engine captures crashes). Capture once installed stays installed.
    void setCrashReportEnabled(bool enabled);

    // Waits until the work queued so far on the executor and the send queue has run.
    bool waitForIdle(int timeoutMs);
    // Called by a send when it ends, on either outcome; sendRest starts the next send at once
    // with the records still pending.
    void finishJob(bool sendRest = false);
    // The process is ending: no new sends, the one in progress is ended, and the queues are given
    // up to timeoutMs to finish. Runs for the shared engine when the application object goes away.
    void shutdown(int timeoutMs);
    bool isStopping() const { return stopping_.load(); }

    TallyApp& app() const { return *app_; }
    // Held by the caller for the length of its use (tests may replace the standard defaults).
    std::shared_ptr<UserDefaults> defaults() const;
    double now() const;
    QString dateString(double seconds) const; // "yyyy-MM-dd", local time
    QString accessString() const;
    QString deviceModel() const;
    // The current identifier of an identity domain ("mc", "idfa", "idfv", "oid").
    QString identifier(const QString& domain) const;
    QString cachesPath() const;
    QString primaryUrl() const;
    QString fallbackUrl() const;
    QString configUrl() const;         // VANTELOR_ANALYTICS_CONFIG_URL: online configuration
    QString configFallbackUrl() const; // VANTELOR_ANALYTICS_CONFIG_FALLBACK_URL
    QString adUrl() const;             // VANTELOR_ANALYTICS_AD_URL: advertisement address
    QString updateUrl() const;         // VANTELOR_ANALYTICS_UPDATE_URL: update check
    QString updateFallbackUrl() const; // VANTELOR_ANALYTICS_UPDATE_FALLBACK_URL
    QString shareUrl() const;          // VANTELOR_ANALYTICS_SHARE_URL: share log
    TallyHttpClient& http() const { return *http_; }
    int httpTimeoutMs() const { return environment_.httpTimeoutMs; }
    int terminateWaitMs() const { return environment_.terminateWaitMs; }
    int cacheBatchMs() const { return environment_.cacheBatchMs; }
    int livenessMs() const { return environment_.livenessMs; }
    qint64 maxCacheBytes() const { return environment_.maxCacheBytes; }

    TallyInternal& store() const { return *store_; }
    TallyEnvelope& envelope() const { return *envelope_; }
    // Created on first use: it reads the device facts and the stored identities.
    TallyThrift& thrift();
    TallySession& session() const { return *session_; }
    TallyJob& job() const { return *job_; }
    TallyEvent& events() const { return *events_; }
    TallyPageView& pageViews() const { return *pageViews_; }
    TallyLocation& location() const { return *location_; }
    TallyCrash& crash() const { return *crash_; }
    TallyOnlineConfig& onlineConfig() const { return *onlineConfig_; }
    TallyCheckUpdate& checkUpdate() const { return *checkUpdate_; }
    TallyGameAnalytics& gameAnalytics() const { return *gameAnalytics_; }
    TallySocialAnalytics& socialAnalytics() const { return *socialAnalytics_; }
    SerialQueue& executor() const { return *executor_; }
    SerialQueue& sendQueue() const { return *sendQueue_; }
    QThreadPool& otherQueue() { return otherQueue_; }

private:
    Environment environment_;
    std::atomic<bool> stopping_ = false;
    TallyApp* app_;
    std::shared_ptr<TallyHttpClient> http_;
    std::unique_ptr<TallyInternal> store_;
    std::unique_ptr<TallyEnvelope> envelope_;
    std::mutex thriftMutex_;
    std::unique_ptr<TallyThrift> thrift_;
    std::unique_ptr<TallySession> session_;
    std::unique_ptr<TallyJob> job_;
    std::unique_ptr<TallyEvent> events_;
    std::unique_ptr<TallyPageView> pageViews_;
    std::unique_ptr<TallyLocation> location_;
    std::unique_ptr<TallyCrash> crash_;
    std::unique_ptr<TallyOnlineConfig> onlineConfig_;
    std::unique_ptr<TallyCheckUpdate> checkUpdate_;
    std::unique_ptr<TallyGameAnalytics> gameAnalytics_;
    std::unique_ptr<TallySocialAnalytics> socialAnalytics_;
    QThreadPool otherQueue_;
    // Destroyed first (in this order), so queued work still finds everything above.
    std::unique_ptr<SerialQueue> executor_;
    std::unique_ptr<SerialQueue> sendQueue_;
};

} // namespace stelvix
