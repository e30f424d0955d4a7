/*
 * Turns application lifecycle notifications into session records. Once addObserverForSession has
 * run, becoming active calls startSession, and resigning or terminating calls stopSession; both
 * hand their work to the engine's executor. There, appLaunch writes a launch record and queues the
 * launch job. appTerminate writes a terminate record with page views, duration and any location
 * fix, queues the terminate job and saves the cache. appInBackGround_ keeps a quit after a
 * resignation from closing the session twice, and launchHasBegan_ decides whether a launch starts
 * a new session ID and whether a terminate has a duration.
 */
#include "TallySession.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyInternal.h"
#include "TallyJob.h"
#include "TallyLocation.h"
#include "TallyPageView.h"

#include <ApplicationLifecycle.h>
#include <MainQueue.h>
#include <NotificationCenter.h>
#include <SerialQueue.h>
#include <UserDefaults.h>

#include <QDebug>
#include <QSemaphore>
#include <QThread>

namespace stelvix {

namespace {
// Longer measured sessions are recorded as cappedSessionSeconds instead.
constexpr double maxSessionSeconds = 7200;
constexpr double cappedSessionSeconds = 3600;
}

TallySession::TallySession(TallyEngine& engine)
    : engine_(engine)
    , context_(SVANUtil::mainThreadContext())
{
}

TallySession::~TallySession()
{
    NotificationCenter::defaultCenter().removeObserver(context_.get());
}

TallySession& TallySession::sharedInstance()
{
    return TallyEngine::shared().session();
}

void TallySession::startWithAppkey(const QString& appKey)
{
    // Starts with report policy 1 and an empty channel.
    TallyEngine::shared().start(appKey, 1, QString());
}

void TallySession::startWithAppkey(const QString& appKey, int reportPolicy, const QString& channelId)
{
    TallyEngine::shared().start(appKey, reportPolicy, channelId);
}

void TallySession::postGotAppkeyNotification()
{
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("svGotAppkeyNotification"));
}

int TallySession::updateReportPolicy(int policy) const
{
    const QVariant stored = engine_.defaults()->objectForKey(QStringLiteral("report_policy"));
    // A stored report_policy outranks the one passed in.
    return stored.isValid() ? stored.toInt() : policy;
}

void TallySession::addObserverForSession()
{
    // exchange lets only the first call register observers and set crash reporting.
    if (observerAdded_.exchange(true))
        return;
    addObservers();
    engine_.setCrashReportEnabled(engine_.app().postCrashReportEnabled());
}

void TallySession::addObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(context_.get(), ApplicationLifecycle::didBecomeActive, [this](const Notification&) { startSession(); });
    center.addObserver(context_.get(), ApplicationLifecycle::willResignActive,
                       [this](const Notification&) { stopSession(ApplicationLifecycle::willResignActive); });
    center.addObserver(context_.get(), ApplicationLifecycle::willTerminate,
                       [this](const Notification&) { stopSession(ApplicationLifecycle::willTerminate); });
}

void TallySession::ensureFirstLaunch()
{
    if (!firstStartSessionHasFinished())
        startSession();
}

void TallySession::startSession()
{
    // Set on the calling thread before the queued work, so ensureFirstLaunch called afterwards
    // never starts a second launch.
    firstStartSessionHasFinished_ = true;
    engine_.executor().async([this] {
        appInBackGround_ = false;
        // The store keeps its pending records across activations (the cache file mirrors it):
        // emptying and reloading it here would race with a send in progress, whose accepted
        // records could come back from the file and be sent again.
        engine_.store().removeEventBeginTimes();
        appLaunch();
    });
}

void TallySession::appLaunch()
{
    TallyInternal& store = engine_.store();
    store.moveTmpContainer();
    // What earlier processes left is read once, by the first launch.
    if (!store.cacheLoaded())
        store.loadCache();
    appLaunchRecord();
    engine_.job().preparePerformJob(TallyJob::Launch);
}

void TallySession::appLaunchRecord()
{
    TallyInternal& store = engine_.store();
    // The first launch keeps the session ID the store already holds; each later activation makes a
    // new one.
    if (launchHasBegan())
        store.setSessionID(SVANUtil::sessionId(engine_.app().appid()));
    const double now = engine_.now();
    store.setLastLaunchTime(now);
    store.setLastSessionId(store.sessionID());
    store.addLaunch(std::make_shared<SVANLaunch>(store.sessionID(), now));
    launchHasBegan_ = true;
}

void TallySession::stopSession(const QString& notificationName)
{
    const bool terminating = notificationName == ApplicationLifecycle::willTerminate;
    std::shared_ptr<QSemaphore> done;
    if (terminating)
        done = std::make_shared<QSemaphore>();
    engine_.executor().async([this, terminating, done] {
        if (terminating)
            appBeKilling_ = true;
        // A quit after a resignation closes nothing more; what is pending is saved.
        if (terminating && appInBackGround())
            engine_.store().saveCacheAndClean(true);
        else {
            appInBackGround_ = true;
            appTerminate();
        }
        if (done)
            done->release();
    });
    // The process ends after this notification: wait, briefly, until the cache is written.
    if (done && !done->tryAcquire(1, engine_.terminateWaitMs()))
        qWarning().noquote() << "Stelvix: the log cache was not written before the end of the process";
}

void TallySession::appTerminate()
{
    appTerminateRecord();
    // After a crash no terminate job is queued, but the record and the cache save still happen.
    if (!engine_.app().appCrashed())
        engine_.job().preparePerformJob(TallyJob::Terminate);
    engine_.store().saveCacheAndClean(true);
}

void TallySession::appTerminateRecord()
{
    TallyInternal& store = engine_.store();
    const double now = engine_.now();
    auto record = std::make_shared<SVANTerminate>(store.sessionID(), 0.0, now);
    // takePageViews empties the page view list, so each view goes into one terminate record only.
    record->setPageViews(engine_.pageViews().takePageViews());

    // Before any launch the session has no length.
    record->setDuration(launchHasBegan() ? sessionSeconds(now - store.lastLaunchTime()) : 0.0);

    if (const auto fix = engine_.location().takeFix()) {
        record->setLatitude(fix->latitude);
        record->setLongitude(fix->longitude);
        record->setGps_time(SVANUtil::milliseconds(fix->gpsTime));
    }
    store.addTerminate(record);
}

double TallySession::sessionSeconds(double elapsed)
{
    const double seconds = double(qint32(SVANUtil::wholeSeconds(elapsed)));
    // Example: 9000 s is recorded as 3600, while 7200 s stays 7200.
    return seconds > maxSessionSeconds ? cappedSessionSeconds : seconds;
}

QString TallySession::description() const
{
    return QStringLiteral("<TallySession:   observerAdded=%1, firstStartSessionHasFinished=%2, launchHasBegan=%3>")
        .arg(int(observerAdded()))
        .arg(int(firstStartSessionHasFinished()))
        .arg(int(launchHasBegan()));
}

} // namespace stelvix
