#include "RecordingSetup.h"

#include "AppPaths.h"

#include <QDir>

RecordingSetup RecordingSetup::standard()
{
    RecordingSetup setup;
    const QDir documents(AppPaths::documents());
    setup.videoTempDirectory = documents.filePath(QStringLiteral("VideoTemp"));
    setup.videoSaveDirectory = documents.filePath(QStringLiteral("我的视频"));
    setup.preset = 0;
    return setup;
}
