/*
 * Sends a signed album-creation request with the given title. The answer code, message or new
 * album id and title are taken from the reply before the base class completes the request.
 */
#include "CreateAlbumService.h"

#include "PhotoInterface.h"

CreateAlbumService::CreateAlbumService(const QString& title, QObject* parent)
    : ServiceBase(PhotoInterface::metadataAddress(PhotoInterface::signedRequest({
                      {QStringLiteral("action"), QStringLiteral("creatAlbum")},
                      {QStringLiteral("title"), title},
                      {QStringLiteral("aid"), QStringLiteral("1")},
                  })),
                  parent)
{
    // Starts as a failure so that an answer that never parses still reads as a refusal.
    setCode(-1);
}

void CreateAlbumService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    // An unparseable answer leaves code at -1 and skips the base class.
    if (!answer)
        return;
    setCode(answerCode(*answer));
    if (code() != 0) {
        setMsg(answer->value(QStringLiteral("msg")).toString());
    } else {
        const QString id = valueText(answer->value(QStringLiteral("id")));
        if (id.isEmpty()) {
            // An empty id turns code 0 into -1.
            setCode(-1);
        } else {
            albumData_.setAlbumId(id);
            albumData_.setAlbumTitle(answer->value(QStringLiteral("title")).toString());
        }
    }
    ServiceBase::requestFinished(body);
}
