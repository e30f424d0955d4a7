#pragma once

#include "UploadTask.h"

#include <QUrl>

#include <chrono>

class QNetworkReply;

// The multipart POST of one upload task: a form part "metadata" with the task's metadata bytes and
// a file part "file" streamed from the package on disk (file name from the path, content type from
// its extension), sent to the task's upload address through the application's network manager.
class UploadRequest {
public:
    // The package sent: the task's file, with ".zip" appended for a video.
    static QString packagePath(const UploadTask& task);
    // The upload URL with "/" ending a non-empty path.
    static QUrl uploadAddress(const QString& uploadURL);
    // Starts the POST; nullptr when the package cannot be read.
    static QNetworkReply* send(const UploadTask& task);

    // Inactivity time-out of an upload (60 s unless changed).
    static void setTimeout(std::chrono::milliseconds timeout);
};
