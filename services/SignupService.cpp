/*
 * Registers an account through the mobile interface's "signup" action, sending the login, the
 * password's digest and the nickname, signed with the login as identity.
 */
#include "SignupService.h"

#include "MobileInterface.h"
#include "StringMD5.h"

namespace {
QJsonObject signupRequest(const QString& login, const QString& password, const QString& nickName)
{
    return MobileInterface::signedRequest({{QStringLiteral("login"), login},
                                           {QStringLiteral("password"), StringMD5::MD5Hash(password)},
                                           {QStringLiteral("nickname"), nickName}},
                                          login);
}
} // namespace

SignupService::SignupService(const QString& login, const QString& password, const QString& nickName, QObject* parent)
    : ServiceBase(MobileInterface::actionAddress(QStringLiteral("signup"), signupRequest(login, password, nickName)),
                  parent)
{
    setCode(-1);
}

void SignupService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    if (!answer)
        return;
    setCode(answerCode(*answer));
    // Only code 0 fills account_ from the answer's "email"; any other code leaves it as it was and
    // sets no msg.
    if (code() == 0)
        account_ = answer->value(QStringLiteral("email")).toString();
    ServiceBase::requestFinished(body);
}
