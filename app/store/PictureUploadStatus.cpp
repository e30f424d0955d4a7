#include "PictureUploadStatus.h"

std::optional<PictureUploadStatus> PictureUploadStatus::find(const QString& picturePath, const QString& userBid,
                                                             Store& store)
{
    return fetchFirst<PictureUploadStatus>(store, {{QStringLiteral("picturePath"), picturePath},
                                                   {QStringLiteral("userBid"), userBid}});
}

QList<PictureUploadStatus> PictureUploadStatus::findAllForUser(const QString& userBid, Store& store)
{
    return fetch<PictureUploadStatus>(store, {{QStringLiteral("userBid"), userBid}});
}
