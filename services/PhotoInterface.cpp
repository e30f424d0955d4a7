/*
 * Builds addresses on the photo interface and signs its requests with the signed-in user's bid.
 */
#include "PhotoInterface.h"

#include "AppGlobalVar.h"
#include "ServiceUrls.h"

#include <QJsonDocument>
#include <QUrl>

QString PhotoInterface::address()
{
    return ServiceUrls::photo() + QStringLiteral("/bus/photo/enroll.php");
}

QString PhotoInterface::metadataAddress(const QJsonObject& metadata)
{
    const QByteArray json = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    return QStringLiteral("%1?metadata=%2")
        .arg(address(), QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json))));
}

QJsonObject PhotoInterface::signedRequest(QJsonObject members)
{
    // The bid is read from the shared session when this is called, not passed in, and is sent both
    // as "bid" and as the signing input.
    const QString bid = AppGlobalVar::sharedAppGlobalVar().bid();
    members.insert(QStringLiteral("bid"), bid);
    members.insert(QStringLiteral("type"), QStringLiteral("12"));
    members.insert(QStringLiteral("key"), AppGlobalVar::mixStrHashWithBid(bid, QStringLiteral("12")));
    return members;
}
