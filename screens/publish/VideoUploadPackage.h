#pragma once

#include "MediaComposition.h"
#include "VideoTranscoder.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// The upload package of a trimmed video, built in the user's upload folder: the re-encoded
// MPEG-4 work file and beside it "<work file>.zip" holding "card.mp4", "info.xml" (the
// orientation file with the kept range) and four JPEG thumbnails.
//
// start() returns at once: the XML and the export run on a background thread, which reports the
// export's progress every 50 ms; after the export the thumbnail is taken from the work file, the
// thumbnails and the zip are written on the global queue, and the completion runs there (on the
// exporting thread after a failure). The work XML and the thumbnails are deleted once zipped. A
// zip that cannot be written fails the package like a failed export; a failed package leaves
// none of its files behind (where the folder still lets them be removed).
class VideoUploadPackage : public std::enable_shared_from_this<VideoUploadPackage> {
public:
    struct Request {
        QString videoPath;   // the saved video; its orientation file is videoPath + ".xml"
        MediaComposition asset; // the kept range to re-encode
        double startTime = 0;   // seconds, for info.xml
        double stopTime = 0;    // seconds, for info.xml
        QString workPath;    // the re-encoded file, a free name in the upload folder
        int videoSetting = 0; // quality preset 0 to 3
    };
    // Called with the export's progress (0 to 1) from the exporting thread.
    using ProgressHandler = std::function<void(float)>;
    // An empty error: the package is complete. Otherwise the text to show the user (see
    // UploadPackageFailure); the details are in the log.
    using CompletionHandler = std::function<void(const QString& error)>;

    static std::shared_ptr<VideoUploadPackage> create(Request request);

    void start(ProgressHandler progress, CompletionHandler completion);
    void cancel() { transcoder_.cancel(); }
    const Request& request() const { return request_; }

    // The picture height of a quality preset: 480, 640, 960 or 1280 (480 for unknown presets).
    static int heightForVideoSetting(int videoSetting);
    static QString zipPath(const QString& workPath) { return workPath + QStringLiteral(".zip"); }
    static QString workXmlPath(const QString& workPath) { return workPath + QStringLiteral(".xml"); }
    // Whole milliseconds of a time in seconds.
    static int milliseconds(double seconds) { return int(seconds * 1000); }

    // The four thumbnails beside the work file, then the zip of the package; the thumbnails and
    // the work XML are removed afterwards. False when the zip could not be written; then the
    // errno behind it (0 when unknown) goes into systemError.
    static bool writeThumbnailsAndZip(const QString& workPath, const QImage& thumbnail,
                                      int* systemError = nullptr);

private:
    explicit VideoUploadPackage(Request request) : request_(std::move(request)) {}

    void run(ProgressHandler progress, CompletionHandler completion);
    VideoTranscoder::Result exportVideo(const ProgressHandler& progress);
    void packageExport(CompletionHandler completion);

    Request request_;
    VideoTranscoder transcoder_;
};
