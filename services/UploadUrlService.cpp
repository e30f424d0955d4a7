/*
 * Builds a signed "enroll" request from the caller's upload parameters and the current session,
 * and hands its address to ServiceBase. When the reply comes, requestFinished stores its code,
 * then either its message or the url, aid and sid, and only then passes the body on to
 * ServiceBase.
 */
#include "UploadUrlService.h"

#include "AppGlobalVar.h"
#include "MobileInterface.h"

#include <QFileInfo>

namespace {
QJsonObject enrollRequest(const QVariantMap& para)
{
    const AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    const auto text = [&](const char* name) { return QJsonValue::fromVariant(para.value(QLatin1String(name))); };
    // A missing or unreadable file gives QFileInfo a size of 0, so "0" is sent rather than the
    // request failing.
    const qint64 fileSize = QFileInfo(para.value(QStringLiteral("videoFiel")).toString()).size();
    // The session's bid goes in both as a field and as signedRequest's second argument.
    return MobileInterface::signedRequest({{QStringLiteral("bid"), session.bid()},
                                           {QStringLiteral("nickname"), session.nickName()},
                                           {QStringLiteral("title"), text("title")},
                                           {QStringLiteral("adwords"), text("introduce")},
                                           {QStringLiteral("tag"), text("tag")},
                                           {QStringLiteral("game"), text("gameName")},
                                           {QStringLiteral("gameId"), text("gameId")},
                                           {QStringLiteral("catalog"), QStringLiteral("0")},
                                           {QStringLiteral("guildid"), QStringLiteral("4")},
                                           {QStringLiteral("totalTime"), text("totalTime")},
                                           {QStringLiteral("fileSize"), QString::number(fileSize)},
                                           {QStringLiteral("audit"), QStringLiteral("1")},
                                           {QStringLiteral("share"), QStringLiteral("1")},
                                           {QStringLiteral("mobileAudit"), QStringLiteral("1")}},
                                          session.bid());
}
} // namespace

UploadUrlService::UploadUrlService(const QVariantMap& para, QObject* parent)
    : ServiceBase(MobileInterface::actionAddress(QStringLiteral("enroll"), enrollRequest(para)), parent)
    , videoFiel_(para.value(QStringLiteral("videoFiel")).toString())
    , paramete_(para)
{
    // The code stays -1 until a reply parses, so an unanswered or unparsable request never reads
    // as success.
    setCode(-1);
}

void UploadUrlService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    // An unparsable body returns here without calling ServiceBase::requestFinished, leaving the
    // code at -1.
    if (!answer)
        return;
    setCode(answerCode(*answer));
    if (code() != 0) {
        setMsg(answer->value(QStringLiteral("msg")).toString());
    } else {
        url_ = answer->value(QStringLiteral("url")).toString();
        aid_ = valueText(answer->value(QStringLiteral("aid")));
        sid_ = valueText(answer->value(QStringLiteral("sid")));
        if (url_.isEmpty())
            setCode(-1);
    }
    // This runs last, so anything it triggers already sees the final code and the stored url, aid
    // and sid.
    ServiceBase::requestFinished(body);
}
