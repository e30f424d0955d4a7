/*
 * Builds the address that registers an uploaded video with the mobile-game site, and reads the
 * site's answer. The task's parameters are copied into a compact JSON object and signed. The
 * object is percent-encoded as the address's metadata value, and the address is handed to
 * ServiceBase. requestFinished stores the answer's code and, for a nonzero code, its msg, then
 * lets ServiceBase handle the body.
 */
#include "SyncToPlavoryService.h"

#include "ServiceUrls.h"
#include "StringMD5.h"

#include <QDebug>
#include <QJsonDocument>

namespace {

// Shared with the mobile-game site; never written anywhere else.
constexpr char signingSecret[] = "!Qwpe42&$RT_MZX$#(jwpeq7&FB^$VQ811m";

QString textForm(const QVariant& value)
{
    // An absent key gives an empty string, so a missing part adds nothing to the signed text.
    return value.isValid() ? value.toString() : QString();
}

QJsonObject syncRequest(const QVariantMap& para)
{
    QJsonObject members;
    // Only keys present in para become members, so an absent parameter leaves no member rather
    // than a null one. The member name may differ from the parameter, as filesize does from
    // fileSize.
    const auto copy = [&](const char* member, const char* parameter) {
        const QVariant value = para.value(QLatin1String(parameter));
        if (value.isValid())
            members.insert(QLatin1String(member), QJsonValue::fromVariant(value));
    };
    for (const char* name : {"bid", "aid", "sid", "audit", "share"})
        copy(name, name);
    copy("filesize", "fileSize");
    copy("totalTime", "totalTime");
    copy("gameid", "gameId");
    for (const char* name : {"guildid", "id", "game", "title", "tag", "adwords"})
        copy(name, name);
    members.insert(QStringLiteral("term"), QStringLiteral("1"));
    copy("is_plavory", "is_plavory");
    members.insert(QStringLiteral("sign"), SyncToPlavoryService::sign(para));
    // appid is sent only when is_plavory reads as 1 after trimming (" 1" counts). sign() still
    // takes in appid's text whenever para holds it.
    if (para.value(QStringLiteral("is_plavory")).toString().trimmed().toInt() == 1)
        copy("appid", "appid");
    return members;
}

QString syncAddress(const QVariantMap& para)
{
    const QString json = QString::fromUtf8(QJsonDocument(syncRequest(para)).toJson(QJsonDocument::Compact));
    const QString address = QStringLiteral("%1?metadata=%2")
                                .arg(ServiceUrls::gameSite() + QStringLiteral("/durnix/video/sync_info/from_app"),
                                     QString::fromLatin1(QUrl::toPercentEncoding(json)));
    qInfo().noquote() << QStringLiteral("SyncToPlavoryService URL : %1").arg(address);
    return address;
}

} // namespace

SyncToPlavoryService::SyncToPlavoryService(const QVariantMap& para, QObject* parent)
    : ServiceBase(syncAddress(para), parent)
{
    // Stays -1 unless requestFinished gets an answer that parses as a JSON object.
    setCode(-1);
}

QString SyncToPlavoryService::sign(const QVariantMap& para)
{
    return StringMD5::MD5Hash(textForm(para.value(QStringLiteral("bid"))) + QLatin1String(signingSecret)
                              + textForm(para.value(QStringLiteral("sid"))) + textForm(para.value(QStringLiteral("aid")))
                              + textForm(para.value(QStringLiteral("appid"))));
}

void SyncToPlavoryService::requestFinished(const QByteArray& body)
{
    qInfo().noquote() << QStringLiteral("SyncToPlavoryService ret string: %1").arg(QString::fromUtf8(body));
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject answer = document.object();
        setCode(answerCode(answer));
        if (code() != 0)
            setMsg(answer.value(QStringLiteral("msg")).toString());
        qInfo().noquote() << QStringLiteral("SyncToPlavoryService ret code: %1").arg(code());
    }
    ServiceBase::requestFinished(body);
}
