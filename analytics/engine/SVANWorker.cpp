/*
 * Sends one envelope body over HTTP and records the outcome in the engine's store. main() skips an
 * empty body; postData() tries the primary address and, only when that fails and the engine is not
 * stopping, the fallback, then clears the stored JSON data and ends the job. postDataToServer()
 * times the request and passes the reply to noResponse() for an empty body, counts a non-200
 * status as a failure, or lets hasThriftResponse() apply acceptance or refusal.
 */
#include "SVANWorker.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyApp.h"
#include "TallyEngine.h"
#include "TallyHttpClient.h"
#include "TallyInternal.h"
#include "TallyJob.h"
#include "TallyThrift.h"

namespace stelvix {

SVANWorker::SVANWorker(TallyEngine& engine, QByteArray body, bool resent)
    : engine_(engine)
    , body_(std::move(body))
    , resent_(resent)
{
}

void SVANWorker::main()
{
    if (body_.isEmpty())
        return;
    postData();
}

QByteArray SVANWorker::sdkHeader() const
{
    return QStringLiteral("%1/%2 %3/%4 %5/%6 %7")
        .arg(SVANUtil::sdkTypeString(), SVANUtil::sdkVersionString(), SVANUtil::urlEncode(SVANUtil::appDisplayNameString()),
             SVANUtil::urlEncode(SVANUtil::appVersionString()), SVANUtil::urlEncode(engine_.deviceModel()), SVANUtil::osVersionString(),
             SVANUtil::md5(engine_.app().appid()))
        .toUtf8();
}

void SVANWorker::postData()
{
    // The fallback runs only when the primary post returned false.
    if (!postDataToServer(engine_.primaryUrl()) && !engine_.isStopping())
        postDataToServer(engine_.fallbackUrl());
    // The stored JSON data is removed whatever the outcome of both posts.
    engine_.store().removeJSONData();
    // A kept envelope holds only what was pending when it was built: what came since (after a
    // death during its send, that process's session and crash record) goes now, not a start later.
    engine_.finishJob(resent_ && answered_);
}

bool SVANWorker::postDataToServer(const QString& address)
{
    const QUrl url(address + QStringLiteral("/app_logs"));
    const TallyHttpClient::Headers headers{
        {"Msg-Type", "envelope"},
        {"Content-Type", "envelope"},
        {"X-Stelvix-Sdk", sdkHeader()},
    };
    const qint64 t0 = SVANUtil::milliseconds(engine_.now());
    const TallyHttpClient::Reply reply = engine_.http().post(url, headers, body_, engine_.httpTimeoutMs());
    const qint64 usedMs = SVANUtil::milliseconds(engine_.now()) - t0;

    // An empty body counts as no response even with status 200.
    if (reply.body.isEmpty())
        return noResponse(reply.error, usedMs);
    if (reply.status != 200) {
        debugLog(QStringLiteral("(Response Applog) {\"fail\": \"error\"}"));
        engine_.store().incrementRequest(false, usedMs);
        return false;
    }
    return hasThriftResponse(reply.body, usedMs);
}

bool SVANWorker::noResponse(const QString& error, qint64 usedMs)
{
    engine_.store().incrementRequest(false, usedMs);
    if (!error.isEmpty())
        debugLog(QStringLiteral("(Error   Applog) %1").arg(error));
    return false;
}

bool SVANWorker::hasThriftResponse(const QByteArray& reply, qint64 usedMs)
{
    TallyInternal& store = engine_.store();
    // Set before the answer is checked, so a refused envelope also counts as answered and lets
    // finishJob() receive true for a resent one.
    answered_ = true;
    if (engine_.thrift().isResponseOK(reply)) {
        debugLog(QStringLiteral("(Response Applog) {\"success\": \"ok\"}"));
        store.incrementRequest(true, usedMs);
        store.markJobDone();
        engine_.thrift().setActivateMsgFlag();
        return true;
    }
    debugLog(QStringLiteral("(Response Applog) {\"fail\": \"error\"}"));
    store.incrementRequest(false, usedMs);
    store.updateSerialNum(1);
    store.removeEnvelopeData();
    // Sent data is removed on a refusal only under report policy 2.
    if (engine_.app().reportPolicy() == 2)
        store.removeSentData();
    return false;
}

} // namespace stelvix
