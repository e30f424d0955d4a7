/*
 * Builds share-log requests from share targets and runs each one as a TallySocialOperation on a
 * pool of at most two threads. postWeiboCounts flattens the targets into parallel lists plus an
 * optional form body. postPlatform turns those into an address through requestAddress and queues
 * the operation. The operation reports back through TallyOperate_Finish on its pool thread. The
 * completion is kept in a mutex-guarded member between queuing and finishing, and the finish
 * handler hands the parsed answer and the error to the main queue.
 */
#include "TallySocialAnalytics.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyEngine.h"

#include <MainQueue.h>

#include <QDebug>
#include <QUrl>

namespace stelvix {

namespace {

// Percent-escapes each text so that a comma inside one cannot be taken for the "," that
// convertArrayToString puts between elements: "a,b" becomes "a%2Cb".
QStringList escaped(const QStringList& texts)
{
    QStringList result;
    for (const QString& text : texts)
        result << QString::fromLatin1(QUrl::toPercentEncoding(text));
    return result;
}

} // namespace

TallySocialAnalytics::TallySocialAnalytics(TallyEngine& engine)
    : engine_(engine)
    , context_(SVANUtil::mainThreadContext())
{
    // A third queued request waits until one of the two running requests ends.
    operationQueue_.setMaxThreadCount(2);
}

TallySocialAnalytics::~TallySocialAnalytics()
{
    // Running operations hold this object as their delegate, so destruction waits for them;
    // otherwise a finishing request would call into a destroyed object.
    operationQueue_.waitForDone();
}

TallySocialAnalytics& TallySocialAnalytics::sharedInstance()
{
    return TallyEngine::shared().socialAnalytics();
}

void TallySocialAnalytics::postWeiboCounts(const QList<TallySocialWeibo>& weibos, const QString& appKey, const QString& topic,
                                           Completion completion)
{
    if (weibos.isEmpty()) {
        qWarning().noquote() << QStringLiteral("TallySocialAnalytics: 请提供分享平台名称");
        return;
    }
    if (appKey.isEmpty()) {
        qWarning().noquote() << QStringLiteral("TallySocialAnalytics: appKey 不能为空");
        return;
    }
    QStringList platforms;
    QStringList users;
    QStringList weiboIds;
    QVariantMap params;
    for (const TallySocialWeibo& weibo : weibos) {
        platforms << weibo.platformType();
        // Null ids become "" so that each list keeps one entry per target, and the platform, user
        // and post of a target stay at the same position after joining.
        users << (weibo.userId().isNull() ? QStringLiteral("") : weibo.userId());
        weiboIds << (weibo.weiboId().isNull() ? QStringLiteral("") : weibo.weiboId());
        // Parameters are keyed by platform, so a later target on the same platform replaces the
        // parameters of an earlier one.
        if (!weibo.param().isEmpty())
            params.insert(weibo.platformType(), weibo.param());
    }
    QByteArray body;
    // With no parameters the body stays empty, and the operation then sends a GET instead of a
    // POST.
    if (!params.isEmpty()) {
        const QString json = SVANUtil::JSONFragment(params);
        debugLog(QStringLiteral("(Social  Analytics param) %1").arg(json));
        // Form-encoded, so that texts in the parameters cannot add fields of their own.
        body = QStringLiteral("data=%1").arg(SVANUtil::urlEncode(json)).toUtf8();
    }
    postPlatform(platforms, appKey, users, weiboIds, topic, body, std::move(completion));
}

QString TallySocialAnalytics::requestAddress(const QStringList& platforms, const QString& appKey, const QStringList& users,
                                             const QStringList& weiboIds, const QString& topic) const
{
    QString address = QStringLiteral("%1/share/api/%2/?").arg(engine_.shareUrl(), QString::fromLatin1(QUrl::toPercentEncoding(appKey)));
    address += QStringLiteral("deviceid=%1,%2").arg(SVANUtil::openUDIDString(), SVANUtil::deviceMacAddressString());
    address += QStringLiteral("&idtype=%1").arg(QStringLiteral("openudid,mac"));
    address += QStringLiteral("&platform=%1").arg(convertArrayToString(escaped(platforms)));
    address += QStringLiteral("&channel=3");
    address += QStringLiteral("&version=%1").arg(SVANUtil::sdkVersionString());
    address += QStringLiteral("&usid=%1").arg(convertArrayToString(escaped(users)));
    // Post ids are left out only when there is exactly one and it is empty; two empty ids still
    // give "&weiboid=,".
    if (!(weiboIds.size() == 1 && weiboIds.first().isEmpty()))
        address += QStringLiteral("&weiboid=%1").arg(convertArrayToString(escaped(weiboIds)));
    if (!topic.isEmpty())
        address += QStringLiteral("&topic=%1").arg(QString::fromLatin1(QUrl::toPercentEncoding(topic)));
    // The engine's clock in whole seconds, narrowed to 32 bits.
    address += QStringLiteral("&date=%1").arg(qint32(SVANUtil::wholeSeconds(engine_.now())));
    return address;
}

void TallySocialAnalytics::postPlatform(const QStringList& platforms, const QString& appKey, const QStringList& users,
                                        const QStringList& weiboIds, const QString& topic, const QByteArray& paramData,
                                        Completion completion)
{
    const QString address = requestAddress(platforms, appKey, users, weiboIds, topic);
    debugLog(QStringLiteral("(Social  Analytics) %1").arg(address));
    {
        // The completion is read back on a pool thread in TallyOperate_Finish, hence the lock.
        std::lock_guard lock(mutex_);
        completion_ = std::move(completion);
    }
    auto operation = std::make_shared<TallySocialOperation>(engine_.http(), address, paramData, this);
    // The lambda holds the shared pointer, which keeps the operation alive until main returns.
    operationQueue_.start([operation] { operation->main(); });
}

QString TallySocialAnalytics::convertArrayToString(const QStringList& list)
{
    if (list.isEmpty()) {
        qWarning().noquote() << QStringLiteral("TallySocialAnalytics: you must pass a NSArray!");
        return {};
    }
    return list.join(u',');
}

void TallySocialAnalytics::TallyOperate_Finish(TallySocialOperation&, const QByteArray& data, const QString& error)
{
    // An empty answer gives an invalid QVariant and is not parsed.
    const QVariant answer = data.isEmpty() ? QVariant() : SVANUtil::JSONValue(QString::fromUtf8(data));
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so the call below runs without holding the mutex.
        completion = completion_;
    }
    if (!completion)
        return;
    // This runs on the pool thread; the answer and the error are captured by value, and the block
    // is run from the main queue.
    mainQueue().async(context_.get(), [completion, answer, error] { completion(answer, error); });
}

} // namespace stelvix
