#pragma once

#include "FrameSource.h"
#include "MediaRemuxer.h"

#include <QString>

#include <functional>
#include <memory>

// Where a recording reads the display from and where its files go.
struct RecordingSetup {
    QString videoTempDirectory; // the raw screen and microphone files of the recording in progress
    QString videoSaveDirectory; // merged videos with their orientation files
    int preset = 0;             // video quality preset 0 to 3
    // Makes the display source for one recording (default: FrameSource::createDefault()).
    std::function<std::unique_ptr<FrameSource>()> frameSourceFactory;
    // Gives a saved video its one VideoInfo row, replacing an older row of the same name; runs on
    // the main thread. False when the row could not be stored.
    std::function<bool(const QString& videoName)> registerVideo;
    // Two encoder threads keep up with preset 3 with room to spare and cost less CPU and memory
    // than more (bench/side-by-side.sh).
    int encoderThreads = 2;
    // Whether a saved work holds what the raw files it was merged from held, before they go
    // (default: SavedWorkCheck::holdsRecording).
    std::function<bool(const MediaRemuxer::Request&, const MediaRemuxer::Result&)> savedWorkCheck;

    bool holdsRecording(const MediaRemuxer::Request& request, const MediaRemuxer::Result& result) const;

    // MediaFileManager's folders, the device's quality preset and the default store's VideoInfo
    // rows.
    static RecordingSetup standard();
    // Replaces the default store's VideoInfo row of that name by a fresh one (main thread). A row
    // that cannot be stored now is kept and written later (PendingRows).
    static bool replaceVideoInfo(const QString& videoName);
};
