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

QList<PictureUploadStatus> PictureUploadStatus::findAllInFolder(const QString& folderPath, Store& store)
{
    // Adding the slash stops "/a/b" from matching "/a/bc/x". A path already ending in "/" is used
    // as given.
    const QString prefix = folderPath.endsWith(QLatin1Char('/')) ? folderPath : folderPath + QLatin1Char('/');
    QList<PictureUploadStatus> marks = fetch<PictureUploadStatus>(store);
    // Every mark is fetched and then filtered here, not in the query.
    marks.removeIf([&](const PictureUploadStatus& mark) { return !mark.picturePath().startsWith(prefix); });
    return marks;
}
