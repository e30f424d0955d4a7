#include "RecordingSetup.h"

#include "GlobalFunction.h"
#include "MediaFileManager.h"
#include "PendingRows.h"
#include "SavedWorkCheck.h"
#include "Store.h"
#include "VideoInfo.h"

namespace {

bool writeVideoInfo(const QString& videoName)
{
    Store& store = Store::defaultStore();
    return store.transaction([&] {
        // A new recording of the same name is a new video: the old row and its publishing
        // information go.
        if (std::optional<VideoInfo> old = VideoInfo::findByVideoName(videoName, store); old && !old->deleteEntity(store))
            return false;
        VideoInfo info;
        info.setVideoName(videoName);
        return info.save(store);
    });
}

} // namespace

bool RecordingSetup::replaceVideoInfo(const QString& videoName)
{
    if (writeVideoInfo(videoName))
        return true;
    // The video is in the folder either way; its row follows once the store takes it.
    PendingRows::shared().keepVideoInfo(videoName);
    return false;
}

bool RecordingSetup::holdsRecording(const MediaRemuxer::Request& request, const MediaRemuxer::Result& result) const
{
    return savedWorkCheck ? savedWorkCheck(request, result) : SavedWorkCheck::holdsRecording(request, result);
}

RecordingSetup RecordingSetup::standard()
{
    RecordingSetup setup;
    const MediaFileManager& files = MediaFileManager::sharedMediaFileManager();
    setup.videoTempDirectory = files.videoTempDirectory();
    setup.videoSaveDirectory = files.videoSaveDirectory();
    setup.preset = GlobalFunction::sharedGlobalFunction().getVideoSetting();
    setup.registerVideo = &RecordingSetup::replaceVideoInfo;
    return setup;
}
