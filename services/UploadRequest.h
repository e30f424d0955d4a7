#pragma once

#include "UploadTask.h"
#include "UploadTransfer.h"

#include <QUrl>

#include <chrono>

// The multipart POST of one upload task: a form part "metadata" with the task's metadata bytes and
// a file part "file" streamed from the package on disk (file name from the path, content type from
// its extension), sent to the task's upload address with the headers and the cookies of the
// application's other requests; the cookies its answer sets go into their jar.
class UploadRequest {
public:
    // The package sent: the task's file, with ".zip" appended for a video.
    static QString packagePath(const UploadTask& task);
    // The upload URL with "/" ending a non-empty path.
    static QUrl uploadAddress(const QString& uploadURL);
    // Starts the POST; nullptr when the package cannot be read. The transfer belongs to parent, so
    // that it ends, and its thread with it, when the parent goes away.
    static UploadTransfer* send(const UploadTask& task, QObject* parent);

    // Inactivity time-out of an upload (60 s unless changed).
    static void setTimeout(std::chrono::milliseconds timeout);
    // Time the answer may take as a whole once the package has been sent (60 s unless changed).
    static void setAnswerDeadline(std::chrono::milliseconds deadline);

private:
    static UploadTransfer::Body multipartBody(const UploadTask& task, const QByteArray& boundary);
    static UploadTransfer::Headers headers(const QByteArray& boundary);
    static QByteArray acceptLanguage();
};
