#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

class QObject;

namespace stelvix {

// The analytics component's public face: class operations that forward to the shared engine.
// The application calls startWithAppkey() once at launch; the component then runs by itself
// from the application's life-cycle notifications.
class Tally {
public:
    Tally() = delete;

    static void setAppVersion(const QString& version);
    static void setCrashReportEnabled(bool enabled);
    static void setLogEnabled(bool enabled);
    static void setLogSendInterval(double seconds);

    static void logPageView(const QString& pageName, int seconds);
    static void beginLogPageView(const QString& pageName);
    static void endLogPageView(const QString& pageName);

    static void event(const QString& eventId);
    static void event(const QString& eventId, const QString& label);
    static void event(const QString& eventId, qint64 acc);
    static void event(const QString& eventId, const QString& label, qint64 acc);
    static void event(const QString& eventId, const QVariantMap& attributes);
    // A non-zero counter goes into the attributes as "__ct__".
    static void eventAttributesCounter(const QString& eventId, const QVariantMap& attributes, int counter);
    static void beginEvent(const QString& eventId);
    static void endEvent(const QString& eventId);
    static void beginEvent(const QString& eventId, const QString& label);
    static void endEvent(const QString& eventId, const QString& label);
    static void beginEvent(const QString& eventId, const QString& primaryKey, const QVariantMap& attributes);
    static void endEventPrimarykey(const QString& eventId, const QString& primaryKey);
    static void eventDurations(const QString& eventId, int ms);
    // Recorded only for 1 ms up to 7199999 ms.
    static void eventDurations(const QString& eventId, const QString& label, int ms);
    static void eventAttributesDurations(const QString& eventId, const QVariantMap& attributes, int ms);

    static void checkUpdate();
    static void checkUpdate(const QString& title, const QString& cancelButtonTitle, const QString& otherButtonTitles);
    // selector: a slot of the delegate taking one QVariantMap, written "name:".
    static void checkUpdateWithDelegate(QObject* delegate, const QString& selector);
    static void updateOnlineConfig();
    static QString getConfigParams(const QString& key);
    static std::optional<QVariantMap> getConfigParams();
    // Blocks the caller for the configuration and advertisement requests.
    static QString getAdURL();

    static void setLatitudeLongitude(double latitude, double longitude);

    static void startSession(QObject* unused = nullptr);
    static void startWithAppkey(const QString& appKey);
    static void startWithAppkey(const QString& appKey, int reportPolicy, const QString& channelId);

    static void setWrapperType(const QString& type);
    static void setWrapperVersion(const QString& version);
    static void setWrapperType(const QString& type, const QString& version);
};

} // namespace stelvix
