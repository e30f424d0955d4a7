/*
 * Builds addresses on the web API's mobile interface and the signed members that its requests
 * carry.
 */
#include "MobileInterface.h"

#include "AppGlobalVar.h"
#include "ServiceUrls.h"

#include <QJsonDocument>
#include <QUrl>

QString MobileInterface::address()
{
    return ServiceUrls::webApi() + QStringLiteral("/api/mobile.php");
}

QString MobileInterface::personalPageAddress()
{
    return ServiceUrls::webApi() + QStringLiteral("/space.php?bid=");
}

QString MobileInterface::actionAddress(const QString& action, const QJsonObject& metadata)
{
    const QByteArray json = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    // The whole compact JSON is percent-encoded, so its braces, quotes and any & or = stay inside
    // the metadata value: {"a":1} becomes %7B%22a%22%3A1%7D.
    return QStringLiteral("%1?action=%2&metadata=%3")
        .arg(address(), action, QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(json))));
}

QJsonObject MobileInterface::signedRequest(QJsonObject members, const QString& identity)
{
    members.insert(QStringLiteral("type"), 10);
    members.insert(QStringLiteral("key"), AppGlobalVar::mixStrHashWithBid(identity, QStringLiteral("10")));
    return members;
}
