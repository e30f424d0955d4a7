/*
 * Requests the first page of albums and, on a parseable answer, reads the totals and the albums'
 * ids and titles before the base class finishes the request.
 */
#include "AlbumsService.h"

#include "PhotoInterface.h"

#include <QJsonArray>

AlbumsService::AlbumsService(QObject* parent)
    : ServiceBase(PhotoInterface::metadataAddress(PhotoInterface::signedRequest({
                      {QStringLiteral("action"), QStringLiteral("getAlbums")},
                      {QStringLiteral("page"), QStringLiteral("1")},
                      {QStringLiteral("pageSize"), QStringLiteral("300")},
                  })),
                  parent)
{
}

void AlbumsService::requestFinished(const QByteArray& body)
{
    const std::optional<QJsonObject> answer = answerObject(body);
    // An unparseable answer returns without calling the base class.
    if (!answer)
        return;
    albumCount_ = qint32(integerValue(answer->value(QStringLiteral("albumCount")), 0));
    photoCount_ = qint32(integerValue(answer->value(QStringLiteral("photoCount")), 0));
    // The album array is only read when the answer reports at least one album.
    if (albumCount_ >= 1) {
        for (const QJsonValue& value : answer->value(QStringLiteral("album")).toArray()) {
            // Stops at 300 kept albums, matching the requested page size.
            if (albumArray_.size() >= maximumAlbums)
                break;
            const QJsonObject album = value.toObject();
            AlbumData data;
            data.setAlbumId(valueText(album.value(QStringLiteral("aid"))));
            data.setAlbumTitle(album.value(QStringLiteral("title")).toString());
            albumArray_.append(data);
        }
    }
    ServiceBase::requestFinished(body);
}
