/*
 * Asks the web API whether an email address is free, in a request signed with that address. The
 * code stays -1 until a reply parses, then takes the answer's code.
 */
#include "VerifyEmailService.h"

#include "MobileInterface.h"

VerifyEmailService::VerifyEmailService(const QString& email, QObject* parent)
    : ServiceBase(MobileInterface::actionAddress(
                      QStringLiteral("verifyEmail"),
                      MobileInterface::signedRequest({{QStringLiteral("login"), email}}, email)),
                  parent)
    , emailPara_(email)
{
    setCode(-1);
}

void VerifyEmailService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    // An unparsable body never reaches ServiceBase.
    if (!answer)
        return;
    setCode(answerCode(*answer));
    ServiceBase::requestFinished(body);
}
