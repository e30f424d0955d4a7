/*
 * Implements Tally's class operations as forwards to the process-wide TallyEngine and its parts:
 * app settings, page views, events, update checks, online configuration, location, session and
 * store. A few checks happen here before forwarding: a blank application version and an empty
 * wrapper type or version are dropped, the send interval is clamped by TallyApp, labelled and
 * attribute durations outside the range are dropped, and a counter becomes an attribute.
 * startWithAppkey() goes to TallySession's class operation directly rather than through engine().
 */
#include "Tally.h"

#include "TallyApp.h"
#include "TallyCheckUpdate.h"
#include "TallyOnlineConfig.h"
#include "TallyEngine.h"
#include "TallyEvent.h"
#include "TallyInternal.h"
#include "TallyLocation.h"
#include "TallyPageView.h"
#include "TallySession.h"

namespace stelvix {

namespace {

// 7199999 ms is one millisecond under two hours (7200000 ms).
constexpr int maxCheckedDurationMs = 7199999;

TallyEngine& engine()
{
    return TallyEngine::shared();
}

bool inRange(int ms)
{
    // Both ends are included: 1 and 7199999 pass, 0, negatives and 7200000 do not.
    return ms >= 1 && ms <= maxCheckedDurationMs;
}

} // namespace

void Tally::setAppVersion(const QString& version)
{
    // Trimming is only for the check: "   " is ignored, while " 2.0 " is stored with its spaces.
    if (!version.trimmed().isEmpty())
        engine().app().setAppVersion(version);
}

void Tally::setCrashReportEnabled(bool enabled)
{
    engine().setCrashReportEnabled(enabled);
}

void Tally::setLogEnabled(bool enabled)
{
    engine().app().setLogEnabled(enabled);
}

void Tally::setLogSendInterval(double seconds)
{
    // The limits on the interval are TallyApp::clampedLogSendInterval()'s, applied before storing.
    engine().app().setLogSendInterval(TallyApp::clampedLogSendInterval(seconds));
}

void Tally::logPageView(const QString& pageName, int seconds) { engine().pageViews().logPageView(pageName, seconds); }
void Tally::beginLogPageView(const QString& pageName) { engine().pageViews().beginLogPageView(pageName); }
void Tally::endLogPageView(const QString& pageName) { engine().pageViews().endLogPageView(pageName); }

void Tally::event(const QString& eventId) { engine().events().event(eventId); }
void Tally::event(const QString& eventId, const QString& label) { engine().events().event(eventId, label); }
void Tally::event(const QString& eventId, qint64 acc) { engine().events().event(eventId, acc); }
void Tally::event(const QString& eventId, const QString& label, qint64 acc) { engine().events().event(eventId, label, acc); }
void Tally::event(const QString& eventId, const QVariantMap& attributes) { engine().events().event(eventId, attributes); }

void Tally::eventAttributesCounter(const QString& eventId, const QVariantMap& attributes, int counter)
{
    // A zero counter sends the attributes unchanged, with no "__ct__" added.
    if (counter == 0) {
        event(eventId, attributes);
        return;
    }
    QVariantMap counted = attributes;
    // The counter goes in as decimal text, 3 as "3" and -2 as "-2", replacing any "__ct__" the
    // caller passed; the caller's map itself is left untouched.
    counted.insert(QStringLiteral("__ct__"), QString::number(counter));
    event(eventId, counted);
}

void Tally::beginEvent(const QString& eventId) { engine().events().beginEvent(eventId); }
void Tally::endEvent(const QString& eventId) { engine().events().endEvent(eventId); }
void Tally::beginEvent(const QString& eventId, const QString& label) { engine().events().beginEvent(eventId, label); }
void Tally::endEvent(const QString& eventId, const QString& label) { engine().events().endEvent(eventId, label); }

void Tally::beginEvent(const QString& eventId, const QString& primaryKey, const QVariantMap& attributes)
{
    engine().events().beginEvent(eventId, primaryKey, attributes);
}

void Tally::endEventPrimarykey(const QString& eventId, const QString& primaryKey)
{
    engine().events().endEventPrimarykey(eventId, primaryKey);
}

void Tally::eventDurations(const QString& eventId, int ms)
{
    // No range check here: this form records whatever the events part accepts.
    engine().events().eventDurations(eventId, ms);
}

void Tally::eventDurations(const QString& eventId, const QString& label, int ms)
{
    if (inRange(ms))
        engine().events().eventDurations(eventId, label, ms);
}

void Tally::eventAttributesDurations(const QString& eventId, const QVariantMap& attributes, int ms)
{
    if (inRange(ms))
        engine().events().eventAttributesDurations(eventId, attributes, ms);
}

void Tally::checkUpdate() { engine().checkUpdate().checkUpdate(); }

void Tally::checkUpdate(const QString& title, const QString& cancelButtonTitle, const QString& otherButtonTitles)
{
    engine().checkUpdate().checkUpdate(title, cancelButtonTitle, otherButtonTitles);
}

void Tally::checkUpdateWithDelegate(QObject* delegate, const QString& selector)
{
    engine().checkUpdate().checkUpdateWithDelegate(delegate, selector);
}

void Tally::updateOnlineConfig() { engine().onlineConfig().updateOnlineConfig(); }
QString Tally::getConfigParams(const QString& key) { return engine().onlineConfig().getConfigParams(key); }
std::optional<QVariantMap> Tally::getConfigParams() { return engine().onlineConfig().getConfigParams(); }
// Forwards to getAdURLFromServer(), so the caller waits as long as that takes.
QString Tally::getAdURL() { return engine().onlineConfig().getAdURLFromServer(); }

void Tally::setLatitudeLongitude(double latitude, double longitude)
{
    engine().location().setLatitudeLongitude(latitude, longitude);
}

void Tally::startSession(QObject*)
{
    // The object argument is ignored; only the session part is started.
    engine().session().startSession();
}

void Tally::startWithAppkey(const QString& appKey)
{
    TallySession::startWithAppkey(appKey);
}

void Tally::startWithAppkey(const QString& appKey, int reportPolicy, const QString& channelId)
{
    TallySession::startWithAppkey(appKey, reportPolicy, channelId);
}

void Tally::setWrapperType(const QString& type)
{
    // Only an empty type is refused; unlike setAppVersion() there is no trimming, so "  " is
    // stored.
    if (!type.isEmpty())
        engine().store().setWrapperType(type);
}

void Tally::setWrapperVersion(const QString& version)
{
    if (!version.isEmpty())
        engine().store().setWrapperVersion(version);
}

void Tally::setWrapperType(const QString& type, const QString& version)
{
    // Each half is checked on its own, so an empty type with a version still stores the version.
    setWrapperType(type);
    setWrapperVersion(version);
}

} // namespace stelvix
