/*
 * Requests a share link for an uploaded video from the mobile-game site and logs the whole answer,
 * keeping "share_url" only when code is 0.
 */
#include "ShareUrlService.h"

#include "AppGlobalVar.h"
#include "DeviceIdentifiers.h"
#include "ServiceUrls.h"

#include <QDebug>
#include <QJsonDocument>

namespace {
QString shareAddress(const QVariantMap& para)
{
    // A missing "aid" gives an invalid QVariant, which fromVariant turns into a JSON null rather
    // than dropping the member.
    const QJsonObject request{{QStringLiteral("android_id"), DeviceIdentifiers::openUDID()},
                              {QStringLiteral("bid"), AppGlobalVar::sharedAppGlobalVar().bid()},
                              {QStringLiteral("aid"), QJsonValue::fromVariant(para.value(QStringLiteral("aid")))},
                              {QStringLiteral("platform"), QStringLiteral("2")},
                              {QStringLiteral("from"), QStringLiteral("2")}};
    const QString json = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // The encoded JSON is the whole query, with no name before it, unlike the mobile interface's
    // "metadata=" form.
    return QStringLiteral("%1?%2").arg(ServiceUrls::gameSite() + QStringLiteral("/durnix/share_plus/share_url/generate"),
                                       QString::fromLatin1(QUrl::toPercentEncoding(json)));
}
} // namespace

ShareUrlService::ShareUrlService(const QVariantMap& para, QObject* parent)
    : ServiceBase(shareAddress(para), parent)
{
    setCode(-1);
}

void ShareUrlService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    if (!answer)
        return;
    const QString answerText = QString::fromUtf8(QJsonDocument(*answer).toJson(QJsonDocument::Compact));
    qInfo().noquote() << QStringLiteral("ShareUrlService ret : %1").arg(answerText);
    // A missing code gives -1, which takes the failure branch and logs the answer a second time.
    setCode(answerCode(*answer));
    if (code() == 0)
        shareUrl_ = answer->value(QStringLiteral("share_url")).toString();
    else
        qInfo().noquote() << QStringLiteral("获取分享地址失败：%1").arg(answerText);
    ServiceBase::requestFinished(body);
}
