/*
 * Builds and wires the analytics engine. It owns one of each component, each constructed with a
 * reference to the engine, plus a two-thread pool for other work and two serial queues, one for
 * session work and one for sends. Environment can override each outside dependency (settings, HTTP
 * client, defaults, clock, identifiers, paths and service addresses), and an empty or null entry
 * selects the platform default. start checks the key, stores key, channel and policy, then defers
 * first-launch handling by a second on the main queue. shared() returns one never-destroyed engine
 * with crash capture on and a post-routine that shuts it down.
 */
#include "TallyEngine.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyCheckUpdate.h"
#include "TallyCrash.h"
#include "TallyGameAnalytics.h"
#include "TallyOnlineConfig.h"
#include "TallySocialAnalytics.h"
#include "TallyEnvelope.h"
#include "TallyEvent.h"
#include "TallyInternal.h"
#include "TallyJob.h"
#include "TallyLocation.h"
#include "TallyNetworkClient.h"
#include "TallyPageView.h"
#include "TallySession.h"
#include "TallyThrift.h"

#include <AppPaths.h>
#include <MainQueue.h>
#include <NotificationCenter.h>
#include <SerialQueue.h>
#include <ServiceUrls.h>
#include <UserDefaults.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QSemaphore>

namespace stelvix {

TallyEngine::TallyEngine()
    : TallyEngine(Environment())
{
}

TallyEngine::TallyEngine(Environment environment)
    : environment_(std::move(environment))
    , app_(environment_.app ? environment_.app : &TallyApp::sharedInstance())
    , http_(environment_.http ? environment_.http : std::make_shared<TallyNetworkClient>(environment_.httpDeadlineMs))
{
    store_ = std::make_unique<TallyInternal>(*this);
    envelope_ = std::make_unique<TallyEnvelope>(*this);
    session_ = std::make_unique<TallySession>(*this);
    job_ = std::make_unique<TallyJob>(*this);
    events_ = std::make_unique<TallyEvent>(*this);
    pageViews_ = std::make_unique<TallyPageView>(*this);
    location_ = std::make_unique<TallyLocation>(*this);
    crash_ = std::make_unique<TallyCrash>(*this);
    onlineConfig_ = std::make_unique<TallyOnlineConfig>(*this);
    checkUpdate_ = std::make_unique<TallyCheckUpdate>(*this);
    gameAnalytics_ = std::make_unique<TallyGameAnalytics>(*this);
    socialAnalytics_ = std::make_unique<TallySocialAnalytics>(*this);
    // At most two tasks on this pool, such as update checks, run at the same time.
    otherQueue_.setMaxThreadCount(2);
    // The queues are created after every component, so a component constructor finds executor_ and
    // sendQueue_ still null and must not post to them.
    executor_ = std::make_unique<SerialQueue>(QStringLiteral("stelvix.session"));
    sendQueue_ = std::make_unique<SerialQueue>(QStringLiteral("stelvix.send"));
}

TallyEngine::~TallyEngine()
{
    // A send still running posts its end to the executor: stop the send queue first.
    sendQueue_.reset();
    executor_.reset();
    // The cache writer stops only after every queue that could ask for a write has drained.
    otherQueue_.waitForDone();
    store_->stopCacheWriter();
    // socialAnalytics_ is released here explicitly; the other members follow in reverse
    // declaration order.
    socialAnalytics_.reset();
}

namespace {
TallyEngine::Environment& sharedEnvironment()
{
    // shared() copies this on first use, so setSharedEnvironment has an effect only before the
    // first shared() call.
    static TallyEngine::Environment environment;
    return environment;
}
} // namespace

void TallyEngine::setSharedEnvironment(Environment environment)
{
    sharedEnvironment() = std::move(environment);
}

TallyEngine& TallyEngine::shared()
{
    // Never destroyed: its queues may still run while the process's other statics go away. A send
    // in progress is ended while the application object still exists.
    static TallyEngine* engine = [] {
        Environment environment = sharedEnvironment();
        // The shared engine captures crashes whatever the stored environment says.
        environment.captureCrashes = true;
        auto* created = new TallyEngine(environment);
        // The post routine runs when the application object is destroyed and allows shutdown up to
        // 10 s; without an application object nothing is registered and no automatic shutdown
        // happens.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { TallyEngine::shared().shutdown(10000); });
        return created;
    }();
    return *engine;
}

void TallyEngine::start(const QString& appKey, int reportPolicy, const QString& channelId)
{
    debugLog(QStringLiteral("analytics sdk version %1 , app version %2").arg(SVANUtil::sdkVersionString(), SVANUtil::appVersionString()));
    // A whitespace-only key counts as missing: a warning is written and the settings stay
    // untouched.
    if (appKey.trimmed().isEmpty()) {
        TallyApp::noAppKeyException();
        return;
    }
    app_->setAppid(appKey);
    // The notification follows setAppid, so observers such as the deferred update check already
    // see the key.
    TallySession::postGotAppkeyNotification();
    // A blank channel keeps the current one.
    if (!channelId.trimmed().isEmpty())
        app_->setChannel(channelId);
    // The policy passes through the session before TallyApp maps and stores it.
    app_->setReportPolicy(session_->updateReportPolicy(reportPolicy));
    session_->addObserverForSession();
    // The builder reads the screen, which belongs to this (the main) thread: make it here.
    thrift();
    mainQueue().after(1.0, session_->context(), [this] { session_->ensureFirstLaunch(); });
}

void TallyEngine::setCrashReportEnabled(bool enabled)
{
    app_->setPostCrashReportEnabled(enabled);
    // Once the handlers are installed, later enables return here; disabling only clears the switch
    // and leaves the handlers in place.
    if (!enabled || !environment_.captureCrashes || app_->appCrashedHandlerInstalled())
        return;
    app_->setAppCrashedHandlerInstalled(true);
    TallyCrash* crash = crash_.get();
    // Installation is deferred 10 ms on the main queue, while the catch observer is registered at
    // once.
    mainQueue().after(0.01, crash->context(), [crash] { crash->installUncaughtExceptionHandler(); });
    NotificationCenter::defaultCenter().addObserver(crash->context(), QStringLiteral("TallyCrashCatch"),
                                                    [crash](const Notification& notification) { crash->saveCrashInfo(notification); });
}

bool TallyEngine::waitForIdle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Executor, then sends, then executor again: the first drain lets queued session work post
    // sends, the second lets sends post their ends back, and the third runs those ends. All three
    // share one deadline, and the first queue that fails to drain in the remaining time returns
    // false; a negative timeout waits without limit.
    for (SerialQueue* queue : {executor_.get(), sendQueue_.get(), executor_.get()}) {
        // The shared_ptr keeps the semaphore alive for the marker task even after a timed-out wait
        // returns.
        auto done = std::make_shared<QSemaphore>();
        queue->async([done] { done->release(); });
        if (!done->tryAcquire(1, int(deadline.remainingTime())))
            return false;
    }
    return true;
}

void TallyEngine::shutdown(int timeoutMs)
{
    // Setting stopping_ first lets retry paths such as the update fallback see it, and aborting
    // the client lets the queues drain quickly.
    stopping_ = true;
    http_->abort();
    waitForIdle(timeoutMs);
    // The writer is stopped even when waitForIdle timed out.
    store_->stopCacheWriter();
}

void TallyEngine::finishJob(bool sendRest)
{
    // The job is marked as stopped before the follow-up is queued.
    job_->setJobRunning(false);
    executor_->async([this, sendRest] {
        // While no session runs the cache file is the store's copy: bring it up to date.
        if (session_->appInBackGround())
            store_->saveCacheFile();
        // The job that the gate let through goes on with what the kept envelope did not carry.
        if (sendRest && !session_->appBeKilling())
            store_->beginPerformJob();
    });
}

std::shared_ptr<UserDefaults> TallyEngine::defaults() const
{
    if (environment_.defaults)
        return std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>(), environment_.defaults);
    return UserDefaults::standardShared();
}

double TallyEngine::now() const
{
    return environment_.now ? environment_.now() : SVANUtil::now();
}

QString TallyEngine::dateString(double seconds) const
{
    // fromMSecsSinceEpoch yields local time, so the date follows the local time zone.
    return QDateTime::fromMSecsSinceEpoch(SVANUtil::milliseconds(seconds)).toString(QStringLiteral("yyyy-MM-dd"));
}

QString TallyEngine::accessString() const
{
    return environment_.access ? environment_.access() : SVANUtil::accessString();
}

QString TallyEngine::deviceModel() const
{
    return environment_.deviceModel ? environment_.deviceModel() : SVANUtil::deviceModelString();
}

QString TallyEngine::identifier(const QString& domain) const
{
    if (environment_.identifier)
        return environment_.identifier(domain);
    if (domain == QLatin1String("idfv"))
        return SVANUtil::idfv();
    if (domain == QLatin1String("oid"))
        return SVANUtil::openUDIDString();
    if (domain == QLatin1String("idfa"))
        return SVANUtil::idfa();
    // Any other domain, unknown ones included, falls back to the MAC address string.
    return SVANUtil::deviceMacAddressString();
}

QString TallyEngine::cachesPath() const
{
    return environment_.cachesPath.isEmpty() ? AppPaths::caches() : environment_.cachesPath;
}

QString TallyEngine::primaryUrl() const
{
    return environment_.primaryUrl.isEmpty() ? ServiceUrls::analytics() : environment_.primaryUrl;
}

QString TallyEngine::fallbackUrl() const
{
    return environment_.fallbackUrl.isEmpty() ? ServiceUrls::analyticsFallback() : environment_.fallbackUrl;
}

namespace {
QString either(const QString& configured, const char* variable, const char* host)
{
    // An empty configured value defers to ServiceUrls::fromEnvironment with the variable name and
    // the built-in host.
    return configured.isEmpty() ? ServiceUrls::fromEnvironment(variable, QString::fromLatin1(host)) : configured;
}
} // namespace

QString TallyEngine::configUrl() const
{
    return either(environment_.configUrl, "VANTELOR_ANALYTICS_CONFIG_URL", "http://oc.stelvix.com");
}

QString TallyEngine::configFallbackUrl() const
{
    return either(environment_.configFallbackUrl, "VANTELOR_ANALYTICS_CONFIG_FALLBACK_URL", "http://oc2.stelvix.com");
}

QString TallyEngine::adUrl() const
{
    return either(environment_.adUrl, "VANTELOR_ANALYTICS_AD_URL", "http://ad.stelvix.com");
}

QString TallyEngine::updateUrl() const
{
    return either(environment_.updateUrl, "VANTELOR_ANALYTICS_UPDATE_URL", "http://oc.stelvix.com");
}

QString TallyEngine::updateFallbackUrl() const
{
    return either(environment_.updateFallbackUrl, "VANTELOR_ANALYTICS_UPDATE_FALLBACK_URL", "http://oc2.stelvix.com");
}

QString TallyEngine::shareUrl() const
{
    return either(environment_.shareUrl, "VANTELOR_ANALYTICS_SHARE_URL", "http://sns.stelvix.com");
}

TallyThrift& TallyEngine::thrift()
{
    std::lock_guard lock(thriftMutex_);
    // The builder is created once, lazily, under thriftMutex_; start calls this on the main thread
    // so construction happens there.
    if (!thrift_) {
        TallyThrift::Environment environment;
        environment.source = store_.get();
        // The builder gets the raw defaults pointer and the raw identifier override, not the
        // engine's fallback chain for either.
        environment.defaults = environment_.defaults;
        environment.app = app_;
        environment.now = [this] { return now(); };
        environment.identifier = environment_.identifier;
        thrift_ = std::make_unique<TallyThrift>(environment);
    }
    return *thrift_;
}

} // namespace stelvix
