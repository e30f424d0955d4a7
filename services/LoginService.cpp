/*
 * Sends the log-in request through the mobile interface and reads a successful answer into the
 * user's picture, bid, nickname and personal-page address, which LoginSession::begin then copies
 * into the session.
 */
#include "LoginService.h"

#include "AppGlobalVar.h"
#include "MobileInterface.h"
#include "StringMD5.h"

#include <QDebug>

namespace {
QJsonObject loginRequest(const QString& login, const QString& password)
{
    // The password goes out only as its digest, and the login itself is the identity the request
    // is signed with.
    return MobileInterface::signedRequest({{QStringLiteral("login"), login},
                                           {QStringLiteral("password"), StringMD5::MD5Hash(password)}},
                                          login);
}
} // namespace

LoginService::LoginService(const QString& login, const QString& password, QObject* parent)
    : ServiceBase(MobileInterface::actionAddress(QStringLiteral("login"), loginRequest(login, password)), parent)
{
    setCode(-1);
}

void LoginService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    if (!answer)
        return;
    setCode(answerCode(*answer));
    if (code() != 0) {
        setMsg(answer->value(QStringLiteral("msg")).toString());
    } else {
        const QJsonObject user = answer->value(QStringLiteral("user")).toObject();
        // valueText accepts the bid as text or as a number, so 123 and "123" both give "123".
        const QString bid = valueText(user.value(QStringLiteral("bid")));
        if (AppGlobalVar::isValidBid(bid)) {
            icon_ = user.value(QStringLiteral("big")).toString();
            bid_ = bid;
            nickName_ = user.value(QStringLiteral("nickname")).toString();
            spaceUrl_ = MobileInterface::personalPageAddress() + bid;
            qInfo().noquote() << QStringLiteral("login SUCCEED: spaceURL:%1").arg(spaceUrl_);
        } else {
            // A code-0 answer without a valid bid becomes -1 with no msg, and the user fields keep
            // their earlier values.
            setCode(-1);
        }
    }
    ServiceBase::requestFinished(body);
}
