/*
 * Decides whether a send may start now and, when it may, asks the log store to begin one.
 * preparePerformJob needs a begun launch and no running send before it asks shouldCommitJob. That
 * check refuses while the app is being killed, then chooses by report policy: policy 7 follows the
 * background state, policy 6 a time interval, and any other policy a gate table read by job kind.
 */
#include "TallyJob.h"

#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyInternal.h"
#include "TallySession.h"

#include <UserDefaults.h>

namespace stelvix {

namespace {

// Rows: job kind 0 to 4; columns: report policy 0 to 4. Policy 3 at launch is decided by date.
constexpr int gateTable[5][5] = {
    {1, 1, 0, -1, 1},
    {0, 0, 1, 0, 0},
    {1, 0, 0, 0, 1},
    {1, 1, 0, 1, 1},
    {0, 0, 0, 0, 0},
};

} // namespace

TallyJob::TallyJob(TallyEngine& engine)
    : engine_(engine)
{
}

TallyJob& TallyJob::sharedInstance()
{
    return TallyEngine::shared().job();
}

void TallyJob::preparePerformJob(int kind)
{
    if (ready() && shouldCommitJob(kind))
        engine_.store().beginPerformJob();
}

bool TallyJob::ready() const
{
    return engine_.session().launchHasBegan() && !jobRunning();
}

void TallyJob::loadReportIntervalFromCache() const
{
    // The stored value is read as a whole number before it becomes the app's send interval, so any
    // fraction is dropped.
    const QVariant interval = engine_.defaults()->objectForKey(QStringLiteral("stelvix_report_interval"));
    if (interval.isValid())
        engine_.app().setLogSendInterval(double(interval.toLongLong()));
}

bool TallyJob::shouldCommitJob(int kind) const
{
    const int policy = engine_.app().reportPolicy();
    const TallySession& session = engine_.session();
    if (session.appBeKilling())
        return false;
    if (policy == 7)
        return session.appInBackGround();
    const QString access = engine_.accessString();
    if (access.isEmpty() || !session.launchHasBegan())
        return false;
    loadReportIntervalFromCache();

    const std::shared_ptr<UserDefaults> defaults = engine_.defaults();
    if (policy == 6) {
        const QVariant last = defaults->objectForKey(QStringLiteral("lastPostInterval"));
        if (!last.isValid())
            return true;
        if (kind == Terminate)
            return false;
        // Checked only after the access and launch tests. Example: last post at 1000, interval 90
        // and now 1100 gives 100 > 90, so it sends.
        return engine_.now() - last.toDouble() > engine_.app().logSendInterval();
    }
    if (kind < 0 || kind > 4)
        return false;
    // A stored server policy outside the table sends like the default policy, 1.
    const int column = (policy < 0 || policy > 4) ? 1 : policy;
    // Example: a launch job (row 0) under policy 4 has entry 1 but is still refused on any access
    // other than WiFi.
    if (column == 4 && access != QLatin1String("WiFi"))
        return false;
    int entry = gateTable[kind][column];
    // Only a launch under policy 3 has -1, and it sends when today's date string differs from the
    // stored lastPostDate.
    if (entry < 0)
        entry = engine_.dateString(engine_.now()) != defaults->stringForKey(QStringLiteral("lastPostDate")) ? 1 : 0;
    return entry != 0;
}

} // namespace stelvix
