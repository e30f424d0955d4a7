/*
 * Fetches server-side settings and an optional advertisement address through form posts and keeps
 * them in the engine's user defaults. A fetch runs on the engine's other queue:
 * _updateOnlineConfig tries the configuration host and then the fallback host, and turns the
 * answer into stored settings. When shouldGetAdURL_ is set, it then makes a second post for the
 * advertisement address, and afterwards the main thread gets a notification carrying the stored
 * online parameters. updateOnlineConfig and getAdURLFromServer set shouldGetAdURL_ before the
 * queued fetch reads it. A request made without an application key waits in
 * updateOnlineConfigJobFlag_ until the key notification arrives, and adURL_ is written on the
 * queue's thread and read by callers under mutex_.
 */
#include "TallyOnlineConfig.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyFormPost.h"

#include <MainQueue.h>
#include <NotificationCenter.h>
#include <UserDefaults.h>

#include <QDebug>
#include <QSemaphore>

namespace stelvix {

namespace {

const QString reportPolicyKey = QStringLiteral("report_policy");
const QString reportIntervalKey = QStringLiteral("stelvix_report_interval");
const QString adRequestKey = QStringLiteral("ad_request");
const QString lastConfigTimeKey = QStringLiteral("last_config_time");
const QString onlineParamsKey = QStringLiteral("online_params");

// Bounds for a served report_interval; a value outside them becomes the minimum rather than the
// nearer bound.
constexpr qint64 minReportInterval = 10;
constexpr qint64 maxReportInterval = 86400;

} // namespace

TallyOnlineConfig::TallyOnlineConfig(TallyEngine& engine)
    : engine_(engine)
    , context_(SVANUtil::mainThreadContext())
{
    // Registered under context_, so the destructor can remove this observer before the lambda's
    // captured this dangles.
    NotificationCenter::defaultCenter().addObserver(context_.get(), QStringLiteral("svGotAppkeyNotification"),
                                                    [this](const Notification&) { gotAppkey(); });
}

TallyOnlineConfig::~TallyOnlineConfig()
{
    NotificationCenter::defaultCenter().removeObserver(context_.get());
}

TallyOnlineConfig& TallyOnlineConfig::sharedInstance()
{
    return TallyEngine::shared().onlineConfig();
}

void TallyOnlineConfig::updateOnlineConfig()
{
    // A plain update clears the advertisement address instead of fetching it (see executeData).
    shouldGetAdURL_ = false;
    if (engine_.app().appid().isEmpty()) {
        // With no application key the fetch is deferred: the flag, false at construction, becomes
        // true, and gotAppkey runs the update when the key arrives.
        toggleUpdateOnlineConfigFlag();
        return;
    }
    engine_.otherQueue().start([this] { _updateOnlineConfig(); });
}

void TallyOnlineConfig::gotAppkey()
{
    bool expected = true;
    // compare_exchange lets only one key notification run the deferred update, and only when one
    // is pending.
    if (updateOnlineConfigJobFlag_.compare_exchange_strong(expected, false))
        updateOnlineConfig();
}

void TallyOnlineConfig::toggleUpdateOnlineConfigFlag()
{
    updateOnlineConfigJobFlag_ = !updateOnlineConfigJobFlag_.load();
}

void TallyOnlineConfig::_updateOnlineConfig()
{
    // The fallback host is tried only after the first attempt fails and not while the engine is
    // stopping. The notification follows either way, with whatever parameters are stored.
    if (!getOnlineConfigParams(engine_.configUrl()) && !engine_.isStopping())
        getOnlineConfigParams(engine_.configFallbackUrl());
    mainQueue().async(context_.get(), [this] { postOnlineConfigDidFinishedNotification(); });
}

bool TallyOnlineConfig::getOnlineConfigParams(const QString& url)
{
    QString error;
    const std::optional<QByteArray> data = getData(url, &error);
    if (!data) {
        if (!error.isEmpty())
            debugLog(QStringLiteral("(Error   OnlineConfig) %1").arg(error));
        return false;
    }
    // Only a body that arrived is parsed; a failed post leaves the stored settings and adURL_ as
    // they were.
    executeData(*data);
    return true;
}

std::optional<QByteArray> TallyOnlineConfig::getData(const QString& url, QString* error) const
{
    return post(url + QStringLiteral("/check_config_update"), setConfigData(), QStringLiteral("OnlineConfig"), error);
}

std::optional<QByteArray> TallyOnlineConfig::post(const QString& url, const QVariantMap& content, const QString& logName,
                                                  QString* error) const
{
    return TallyFormPost::postContent(engine_, url, content, logName, error);
}

QVariant TallyOnlineConfig::storedAdRequest() const
{
    const QVariant stored = engine_.defaults()->objectForKey(adRequestKey);
    // With nothing stored the request is 1, so the advertisement address is fetched by default.
    return stored.isValid() ? stored : QVariant(1);
}

QVariantMap TallyOnlineConfig::setConfigData() const
{
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    QVariantMap content{
        {QStringLiteral("package"), SVANUtil::appPackageNameString()},
        {QStringLiteral("sdk_version"), SVANUtil::sdkVersionString()},
        {QStringLiteral("appkey"), engine_.app().appid()},
        {QStringLiteral("sdk_type"), SVANUtil::sdkTypeString()},
        {QStringLiteral("type"), QStringLiteral("online_config")},
        {adRequestKey, storedAdRequest()},
        {QStringLiteral("channel"), engine_.app().channel()},
        {QStringLiteral("time"), SVANUtil::timeString()},
    };
    // report_policy and last_config_time are sent only when stored, so a first request omits them.
    if (const QVariant policy = defaults->objectForKey(reportPolicyKey); policy.isValid())
        content.insert(reportPolicyKey, policy);
    if (const QVariant time = defaults->objectForKey(lastConfigTimeKey); time.isValid())
        content.insert(lastConfigTimeKey, time);
    return content;
}

void TallyOnlineConfig::executeData(const QByteArray& data)
{
    // An answer that does not yield a map gives an empty map through toMap, which changes nothing
    // stored; the advertisement step still runs.
    const QVariant parsed = SVANUtil::JSONValue(QString::fromUtf8(data));
    debugLog(QStringLiteral("(Response OnlineConfig) %1").arg(SVANUtil::JSONFragment(parsed)));
    const QVariantMap answer = parsed.toMap();
    updateUserDefaults(answer);
    if (shouldGetAdURL())
        prepareFetchAdURL(answer);
    else
        setAdURL(QStringLiteral(""));
}

void TallyOnlineConfig::updateUserDefaults(const QVariantMap& answer)
{
    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    if (answer.contains(reportPolicyKey)) {
        const int policy = answer.value(reportPolicyKey).toInt();
        defaults->setObject(reportPolicyKey, policy);
        defaults->synchronize();
        engine_.app().setReportPolicy(policy);
    }
    if (answer.contains(QStringLiteral("report_interval"))) {
        const qint64 value = answer.value(QStringLiteral("report_interval")).toLongLong();
        // Example: 300 stays 300, while 5 or 100000 both become 10. TallyApp clamps the result
        // again before it is applied.
        const qint64 interval = value >= minReportInterval && value <= maxReportInterval ? value : minReportInterval;
        defaults->setObject(reportIntervalKey, interval);
        defaults->synchronize();
        engine_.app().setLogSendInterval(TallyApp::clampedLogSendInterval(double(interval)));
    }
    if (answer.contains(adRequestKey)) {
        defaults->setObject(adRequestKey, answer.value(adRequestKey));
        defaults->synchronize();
    }
    const QVariant update = answer.value(QStringLiteral("config_update"));
    // Only the string "Yes" counts; a boolean true or any other text leaves last_config_time and
    // online_params untouched.
    if (update.typeId() == QMetaType::QString && update.toString() == QLatin1String("Yes")) {
        defaults->setObject(lastConfigTimeKey, answer.value(lastConfigTimeKey));
        if (answer.contains(onlineParamsKey))
            defaults->setObject(onlineParamsKey, answer.value(onlineParamsKey));
    }
    defaults->synchronize();
}

std::optional<QVariantMap> TallyOnlineConfig::getConfigParams() const
{
    const QVariant stored = engine_.defaults()->objectForKey(onlineParamsKey);
    // Parameters stored as anything but a map count as none.
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    debugLog(QStringLiteral("(online_params) %1").arg(SVANUtil::JSONFragment(stored)));
    return stored.toMap();
}

QString TallyOnlineConfig::getConfigParams(const QString& key) const
{
    const std::optional<QVariantMap> params = getConfigParams();
    if (!params || !params->contains(key))
        return {};
    const QVariant value = params->value(key);
    // Nested maps and lists come back as JSON text, and other values go through
    // QVariant::toString, so a number 5 gives "5".
    if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        return SVANUtil::JSONFragment(value);
    return value.toString();
}

QString TallyOnlineConfig::getAdURLFromServer()
{
    shouldGetAdURL_ = true;
    // Warns and returns at once without a key, with no deferred fetch such as updateOnlineConfig
    // makes.
    if (engine_.app().appid().isEmpty()) {
        qWarning().noquote() << QStringLiteral("Stelvix: 请在 [Tally startWithAppkey:] 之后调用 [Tally getAdURL]");
        return QStringLiteral("");
    }
    // The exchange waits on a thread of the other queue, never in an event loop of the caller's.
    auto done = std::make_shared<QSemaphore>();
    // The semaphore is shared with the job so it outlives whichever side finishes last. The caller
    // blocks in acquire until the whole fetch, including the advertisement post, has run.
    engine_.otherQueue().start([this, done] {
        _updateOnlineConfig();
        done->release();
    });
    done->acquire();
    // Read after the job's release; when both configuration posts fail, the previous value is
    // returned unchanged.
    return adURL();
}

void TallyOnlineConfig::prepareFetchAdURL(const QVariantMap& answer)
{
    // The answer's ad_request outranks the stored one. Example: an answer with ad_request 0 clears
    // the address, while with none in the answer and nothing stored, 1 is used and the address is
    // fetched.
    const QVariant request = answer.contains(adRequestKey) ? answer.value(adRequestKey) : storedAdRequest();
    if (request.toInt() < 1)
        setAdURL(QStringLiteral(""));
    else
        fetchAdURL();
}

void TallyOnlineConfig::fetchAdURL()
{
    QString error;
    if (const std::optional<QByteArray> data = getAdData(engine_.adUrl(), &error))
        executeADData(*data);
    else
        setAdURL(QStringLiteral(""));
}

QVariantMap TallyOnlineConfig::setAdConfigData() const
{
    QVariantMap content{
        {QStringLiteral("appkey"), engine_.app().appid()},
        {QStringLiteral("device_id"), SVANUtil::openUDIDString()},
        {QStringLiteral("mc"), SVANUtil::deviceMacAddressString()},
        {QStringLiteral("os_version"), SVANUtil::osVersionString()},
        {QStringLiteral("sdk_type"), SVANUtil::sdkTypeString()},
        {QStringLiteral("sdk_version"), SVANUtil::sdkVersionString()},
        {QStringLiteral("channel"), engine_.app().channel()},
        {adRequestKey, storedAdRequest()},
        {QStringLiteral("protocol_version"), QStringLiteral("1")},
    };
    if (const QString idfa = SVANUtil::idfa(); !idfa.isEmpty())
        content.insert(QStringLiteral("aid"), idfa);
    return content;
}

std::optional<QByteArray> TallyOnlineConfig::getAdData(const QString& url, QString* error) const
{
    return post(url + QStringLiteral("/api/get_ad_url"), setAdConfigData(), QStringLiteral("AdService"), error);
}

void TallyOnlineConfig::executeADData(const QByteArray& data)
{
    const QVariant parsed = SVANUtil::JSONValue(QString::fromUtf8(data));
    debugLog(QStringLiteral("(Response AdService) %1").arg(SVANUtil::JSONFragment(parsed)));
    const QVariantMap answer = parsed.toMap();
    // A missing status reads as -1, so only an answer with status 0 and a count of at least 1 goes
    // on to its ad_urls.
    const int status = answer.value(QStringLiteral("status"), -1).toInt();
    const int count = answer.value(QStringLiteral("count")).toInt();
    if (status != 0 || count < 1) {
        setAdURL(QStringLiteral(""));
        return;
    }
    const QVariantList urls = answer.value(QStringLiteral("ad_urls")).toList();
    if (urls.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Exception occurred: %1, %2").arg(QStringLiteral("no ad_urls in the answer"), SVANUtil::JSONFragment(parsed));
        setAdURL(QStringLiteral(""));
        return;
    }
    // Only the first of the listed addresses is kept.
    setAdURL(urls.first().toString());
}

void TallyOnlineConfig::postOnlineConfigDidFinishedNotification()
{
    // Carries the stored online parameters, or an empty map when none are stored.
    NotificationCenter::defaultCenter().postNotification(QStringLiteral("OnlineConfigDidFinishedNotification"), this,
                                                         getConfigParams().value_or(QVariantMap()));
}

QString TallyOnlineConfig::adURL() const
{
    std::lock_guard lock(mutex_);
    return adURL_;
}

void TallyOnlineConfig::setAdURL(const QString& url)
{
    std::lock_guard lock(mutex_);
    adURL_ = url;
}

} // namespace stelvix
