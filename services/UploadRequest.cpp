#include "UploadRequest.h"

#include "GlobalFunction.h"
#include "HttpDefaults.h"
#include "NetworkAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

std::chrono::milliseconds timeout = std::chrono::seconds(60);

QString userAgent()
{
    const QString configured = HttpDefaults::defaultUserAgentString();
    return configured.isEmpty() ? GlobalFunction::sharedGlobalFunction().protocalUserAgent() : configured;
}

// A quoted parameter value of a Content-Disposition header.
QByteArray quoted(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('\\', "\\\\").replace('"', "\\\"").replace('\r', ' ').replace('\n', ' ');
    return '"' + bytes + '"';
}

} // namespace

void UploadRequest::setTimeout(std::chrono::milliseconds value)
{
    timeout = value;
}

QString UploadRequest::packagePath(const UploadTask& task)
{
    return task.fileType() == 1 ? task.filePath() + QStringLiteral(".zip") : task.filePath();
}

QUrl UploadRequest::uploadAddress(const QString& uploadURL)
{
    QUrl url(uploadURL);
    if (!url.path().isEmpty() && !url.path().endsWith(QLatin1Char('/')))
        url.setPath(url.path() + QLatin1Char('/'));
    return url;
}

QNetworkReply* UploadRequest::send(const UploadTask& task)
{
    const QString path = packagePath(task);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;

    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart metadata;
    metadata.setRawHeader("Content-Disposition", "form-data; name=\"metadata\"");
    metadata.setBody(task.metadata());
    body->append(metadata);

    const QString fileName = QFileInfo(path).fileName();
    QHttpPart package;
    package.setRawHeader("Content-Disposition", "form-data; name=\"file\"; filename=" + quoted(fileName));
    package.setRawHeader("Content-Type",
                         QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name().toLatin1());
    package.setBodyDevice(file.get());
    file.release()->setParent(body);
    body->append(package);

    QNetworkRequest request(uploadAddress(task.uploadURL()));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply* reply = NetworkAccess::shared().post(request, body);
    body->setParent(reply);
    return reply;
}
