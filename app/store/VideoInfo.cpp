/*
 * Looks up VideoInfo rows: the lowest-pk one with a given videoName, or all.
 */
#include "VideoInfo.h"

std::optional<VideoInfo> VideoInfo::findByVideoName(const QString& videoName, Store& store)
{
    return fetchFirst<VideoInfo>(store, {{QStringLiteral("videoName"), videoName}});
}

QList<VideoInfo> VideoInfo::findAll(Store& store)
{
    return fetch<VideoInfo>(store);
}
