/*
 * Builds a video upload package in stages: start queues run on the global queue, run writes the
 * work XML and drives exportVideo, which transcodes on a helper thread while sampling its
 * progress, and packageExport asks the media file manager for a frame of the result and moves back
 * to the global queue for writeThumbnailsAndZip. Each stage holds a shared pointer to the package,
 * and every outcome reaches the single completion handler.
 */
#include "VideoUploadPackage.h"

#include "GlobalQueue.h"
#include "KTCategory.h"
#include "MediaFileManager.h"
#include "MediaProbe.h"
#include "PackageInfoXml.h"
#include "UploadPackageFailure.h"
#include "UploadZipWriter.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// One thumbnail: the file name used both beside the work file and inside the zip, and the function
// that fits the frame to its size.
struct Thumbnail {
    const char* fileName;
    QImage (*make)(const QImage&);
};

// The first is centre-cropped to exactly 400 by 300; the other three are scaled and cropped within
// 120 by 87, 90 by 65 and 41 by 30.
const Thumbnail kThumbnails[] = {
    {"thumb_400.jpg", [](const QImage& i) { return KTCategory::imageCenterScaleCropToSize(i, QSizeF(400, 300)); }},
    {"thumb.jpg", [](const QImage& i) { return KTCategory::imageScaleAndCropToMaxSize(i, QSizeF(120, 87)); }},
    {"thumb_middle.jpg", [](const QImage& i) { return KTCategory::imageScaleAndCropToMaxSize(i, QSizeF(90, 65)); }},
    {"thumb_samll.jpg", [](const QImage& i) { return KTCategory::imageScaleAndCropToMaxSize(i, QSizeF(41, 30)); }},
};

} // namespace

std::shared_ptr<VideoUploadPackage> VideoUploadPackage::create(Request request)
{
    return std::shared_ptr<VideoUploadPackage>(new VideoUploadPackage(std::move(request)));
}

int VideoUploadPackage::heightForVideoSetting(int videoSetting)
{
    switch (videoSetting) {
    case 1:
        return 640;
    case 2:
        return 960;
    case 3:
        return 1280;
    default:
        return 480;
    }
}

void VideoUploadPackage::start(ProgressHandler progress, CompletionHandler completion)
{
    // The queued job keeps this pointer, so the package outlives the caller's last reference until
    // run ends; shared_from_this needs shared_ptr ownership, which the private constructor and
    // create ensure.
    auto self = shared_from_this();
    globalQueue().async([self, progress = std::move(progress), completion = std::move(completion)]() mutable {
        self->run(std::move(progress), std::move(completion));
    });
}

void VideoUploadPackage::run(ProgressHandler progress, CompletionHandler completion)
{
    // The XML goes first so that it is on disk whatever the export does.
    PackageInfoXml::writeRange(request_.videoPath + QStringLiteral(".xml"), workXmlPath(request_.workPath),
                               milliseconds(request_.startTime), milliseconds(request_.stopTime));
    const VideoTranscoder::Result result = exportVideo(progress);
    if (!result.ok) {
        qWarning().noquote() << (result.cancelled ? "Export Failed - AVAssetExportSessionStatusCancelled"
                                                  : "Export Failed - AVAssetExportSessionStatusFailed");
        qWarning().noquote() << QStringLiteral("ExportSessionError: %1").arg(result.error);
        // The transcoder leaves no part of its output; the work XML goes as well.
        QFile::remove(workXmlPath(request_.workPath));
        // A write failure maps its errno to a user text; any other failure, cancel included, gets
        // the generic export text.
        completion(result.writeFailed ? UploadPackageFailure::textForWriteError(result.systemError)
                                      : UploadPackageFailure::exportFailedText());
        return;
    }
    packageExport(std::move(completion));
}

VideoTranscoder::Result VideoUploadPackage::exportVideo(const ProgressHandler& progress)
{
    const MediaComposition& asset = request_.asset;
    const std::optional<MediaInfo> info = MediaProbe::probe(asset.sourcePath);
    // Without readable video the transcoder never starts; the result carries only an error text
    // naming the file.
    if (!info || !info->hasVideo) {
        VideoTranscoder::Result result;
        result.error = QStringLiteral("cannot open the video %1").arg(QFileInfo(asset.sourcePath).fileName());
        return result;
    }
    VideoTranscoder::Request job;
    job.inputPath = asset.sourcePath;
    job.outputPath = request_.workPath;
    job.startSeconds = asset.sourceStart;
    // -1 is passed for a composition without a positive duration; otherwise the range ends at the
    // composition's source end.
    job.endSeconds = asset.duration > 0 ? asset.sourceEnd() : -1;
    job.quarterTurns = asset.hasVideoComposition ? asset.quarterTurns : 0;
    // The source size scaled to the preset's height; preset 2, for example, asks for 960.
    job.size = VideoTranscoder::scaledSize(info->size, heightForVideoSetting(request_.videoSetting));

    // The export runs on a thread of its own while this one reports its progress.
    std::atomic<bool> finished{false};
    VideoTranscoder::Result result;
    // result, job and finished are captured by reference; the join below keeps them alive for the
    // whole run.
    std::thread exporter([&] {
        result = transcoder_.run(job);
        finished = true;
    });
    // Progress is sampled here, so the handler runs on this thread and never on the exporter.
    while (!finished) {
        if (progress)
            progress(float(transcoder_.progress()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    exporter.join();
    // The last sample can fall short of 1, so a success reports the full value once more.
    if (result.ok && progress)
        progress(1.0f);
    return result;
}

void VideoUploadPackage::packageExport(CompletionHandler completion)
{
    auto self = shared_from_this();
    MediaFileManager::sharedMediaFileManager().thumbnailFromVideoAtPath(
        request_.workPath, [self, completion = std::move(completion)](const QImage& image) mutable {
            // Writing moves to the global queue whatever thread delivers the frame; the image is
            // copied into the job.
            globalQueue().async([self, image, completion = std::move(completion)] {
                const QString& workPath = self->request_.workPath;
                int systemError = 0;
                if (!writeThumbnailsAndZip(workPath, image, &systemError)) {
                    qWarning().noquote() << "error: cannot write" << zipPath(workPath)
                                         << (systemError ? QString::fromLocal8Bit(std::strerror(systemError)) : QString());
                    // Without its zip the work file is of no use; it would only fill the folder.
                    QFile::remove(workPath);
                    completion(UploadPackageFailure::textForWriteError(systemError));
                    return;
                }
                completion(QString());
            });
        });
}

bool VideoUploadPackage::writeThumbnailsAndZip(const QString& workPath, const QImage& thumbnail, int* systemError)
{
    const QDir folder = QFileInfo(workPath).dir();
    for (const Thumbnail& entry : kThumbnails)
        entry.make(thumbnail).save(folder.filePath(QString::fromLatin1(entry.fileName)), "JPG", 90);

    UploadZipWriter zip;
    // Each call sits before "&& ok", so short-circuiting never skips a step after an earlier
    // failure, and ok ends false if any step returned false.
    bool ok = zip.createZipFile(zipPath(workPath));
    ok = zip.addFileToZip(workPath, QStringLiteral("card.mp4")) && ok;
    ok = zip.addFileToZip(workXmlPath(workPath), QStringLiteral("info.xml")) && ok;
    for (const Thumbnail& entry : kThumbnails)
        ok = zip.addFileToZip(folder.filePath(QString::fromLatin1(entry.fileName)), QString::fromLatin1(entry.fileName)) && ok;
    ok = zip.closeZipFile() && ok;
    if (systemError)
        *systemError = zip.systemError();

    // Cleanup runs whether or not the zip succeeded.
    for (const Thumbnail& entry : kThumbnails)
        QFile::remove(folder.filePath(QString::fromLatin1(entry.fileName)));
    QFile::remove(workXmlPath(workPath));
    return ok;
}
