/*
 * Holds the component's settings behind one mutex and offers a process-wide instance that a test
 * can replace through setSharedInstance. Each getter or setter locks mutex_ for a single field, so
 * separate calls can observe different moments; description alone reads every field under one
 * lock. The report policy has two sources: reportPolicy prefers a "report_policy" entry in the
 * defaults store, otherwise it returns the field that setReportPolicy fills after
 * mappedReportPolicy has translated the request. The send interval is stored exactly as given, and
 * clampedLogSendInterval is a separate pure helper.
 */
#include "TallyApp.h"

#include "SVANUtil.h"

#include <AppBundle.h>
#include <UserDefaults.h>

#include <QDebug>
#include <QLocale>
#include <QRegularExpression>

namespace stelvix {

namespace {

// The number a version text starts with, as a float ("6.1.0-18-amd64" → 6.1); 0 without one.
float leadingNumber(const QString& text)
{
    // The pattern allows optional leading whitespace, an optional sign, then digits with an
    // optional fraction or a bare fraction, so "6.1.0-18" stops at "6.1" because the second dot
    // ends the match.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    // QLocale::c() keeps '.' as the decimal point whatever the user's locale is, and trimmed
    // removes the whitespace the pattern let through.
    return match.hasMatch() ? QLocale::c().toFloat(match.captured(0).trimmed()) : 0.0f;
}

// Holds the replacement instance, which is created on first use so static initialisation order
// does not matter; sharedInstance hands out references without taking a share of it.
std::shared_ptr<TallyApp>& replaced()
{
    static std::shared_ptr<TallyApp> app;
    return app;
}

} // namespace

TallyApp::TallyApp(UserDefaults* defaults)
    : defaults_(defaults)
    , appVersion_(AppBundle::version())
{
}

TallyApp& TallyApp::sharedInstance()
{
    // A replacement set through setSharedInstance takes precedence over the built-in instance on
    // every call.
    if (replaced())
        return *replaced();
    // Built on the first call that finds no replacement, with null defaults, so it uses the
    // standard store.
    static TallyApp app;
    return app;
}

void TallyApp::setSharedInstance(std::shared_ptr<TallyApp> app)
{
    replaced() = std::move(app);
}

std::shared_ptr<UserDefaults> TallyApp::defaults() const
{
    // The aliasing constructor with an empty owner yields a pointer that never deletes defaults_,
    // so whoever passed it in keeps ownership.
    if (defaults_)
        return std::shared_ptr<UserDefaults>(std::shared_ptr<UserDefaults>(), defaults_);
    return UserDefaults::standardShared();
}

QString TallyApp::appid() const
{
    std::lock_guard lock(mutex_);
    return appid_;
}

void TallyApp::setAppid(const QString& appid)
{
    std::lock_guard lock(mutex_);
    appid_ = appid;
}

QString TallyApp::channel() const
{
    std::lock_guard lock(mutex_);
    return channel_;
}

void TallyApp::setChannel(const QString& channel)
{
    std::lock_guard lock(mutex_);
    channel_ = channel;
}

QString TallyApp::appVersion() const
{
    std::lock_guard lock(mutex_);
    return appVersion_;
}

void TallyApp::setAppVersion(const QString& version)
{
    std::lock_guard lock(mutex_);
    appVersion_ = version;
}

int TallyApp::reportPolicy() const
{
    // The store is read before mutex_ is taken. An invalid QVariant means there is no entry; any
    // stored entry, even 0, is returned as is.
    const QVariant stored = defaults()->objectForKey(QStringLiteral("report_policy"));
    if (stored.isValid())
        return stored.toInt();
    std::lock_guard lock(mutex_);
    return reportPolicy_;
}

void TallyApp::setReportPolicy(int policy)
{
    // The mapping reads the OS version and debug state but no fields, so it runs before the lock
    // is taken.
    const int mapped = mappedReportPolicy(policy, SVANUtil::osVersionString());
    std::lock_guard lock(mutex_);
    reportPolicy_ = mapped;
}

int TallyApp::mappedReportPolicy(int policy, const QString& osVersion)
{
    const int debugPolicy = SVANUtil::isDebugging() ? 0 : 1;
    // The unsigned cast sends a negative policy to a large value, which lands in default and
    // yields 1.
    switch (static_cast<unsigned>(policy)) {
    case 0:
    case 5:
        return debugPolicy;
    case 4:
        return 3;
    case 6:
        return 6;
    case 7:
        // "3.10" gives 3.1, which is below 4, so the result is 1; "6.1.0-18-amd64" gives 6.1, so
        // the result is 7; text without a leading number gives 0, so the result is 1.
        return leadingNumber(osVersion) < 4.0f ? 1 : 7;
    default:
        return 1;
    }
}

bool TallyApp::logEnabled() const
{
    std::lock_guard lock(mutex_);
    return logEnabled_;
}

void TallyApp::setLogEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    logEnabled_ = enabled;
}

bool TallyApp::postCrashReportEnabled() const
{
    std::lock_guard lock(mutex_);
    return postCrashReportEnabled_;
}

void TallyApp::setPostCrashReportEnabled(bool enabled)
{
    std::lock_guard lock(mutex_);
    postCrashReportEnabled_ = enabled;
}

double TallyApp::logSendInterval() const
{
    std::lock_guard lock(mutex_);
    return logSendInterval_;
}

void TallyApp::setLogSendInterval(double seconds)
{
    std::lock_guard lock(mutex_);
    logSendInterval_ = seconds;
}

double TallyApp::clampedLogSendInterval(double seconds)
{
    // Both bounds are accepted as they are: 90 and 86400 come back unchanged, while 89.9 or 86401
    // become 90. A NaN fails both comparisons and is returned unchanged.
    return (seconds < 90.0 || seconds > 86400.0) ? 90.0 : seconds;
}

bool TallyApp::appCrashed() const
{
    std::lock_guard lock(mutex_);
    return appCrashed_;
}

void TallyApp::setAppCrashed(bool crashed)
{
    std::lock_guard lock(mutex_);
    appCrashed_ = crashed;
}

bool TallyApp::appCrashedHandlerInstalled() const
{
    std::lock_guard lock(mutex_);
    return appCrashedHandlerInstalled_;
}

void TallyApp::setAppCrashedHandlerInstalled(bool installed)
{
    std::lock_guard lock(mutex_);
    appCrashedHandlerInstalled_ = installed;
}

void TallyApp::noAppKeyException()
{
    qWarning().noquote() << "Stelvix: appkey can not be found or not valid. Tally methods must be called after "
                            "[Tally startWithAppkey:]!";
}

QString TallyApp::description() const
{
    std::lock_guard lock(mutex_);
    // One lock gives a consistent snapshot of all fields; booleans print as 0 or 1 and the
    // interval prints through %f, for example 90.000000.
    return QStringLiteral("<TallyApp: logEnabled=%1, postCrashReportEnabled=%2, logSendInterval=%3, reportPolicy=%4, "
                          "appVersion=%5, appid=%6, channel=%7>")
        .arg(int(logEnabled_))
        .arg(int(postCrashReportEnabled_))
        .arg(QString::asprintf("%f", logSendInterval_))
        .arg(reportPolicy_)
        .arg(appVersion_, appid_, channel_);
}

} // namespace stelvix
