#include "UploadRequest.h"

#include "GlobalFunction.h"
#include "HttpDefaults.h"
#include "NetworkAccess.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QRandomGenerator>

namespace {

std::chrono::milliseconds timeout = std::chrono::seconds(60);
// The upload service answers with a few bytes of JSON once it has stored the package. It is given
// as long for that answer as a server that says nothing at all is given (the inactivity time-out):
// one that keeps the answer coming a byte at a time must not hold the task, and the queue behind
// it, for longer.
std::chrono::milliseconds answerDeadline = std::chrono::seconds(60);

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

QByteArray newBoundary()
{
    quint32 random[6];
    QRandomGenerator::system()->fillRange(random);
    return "boundary_.oOo._" + QByteArray(reinterpret_cast<const char*>(random), sizeof random).toBase64();
}

} // namespace

void UploadRequest::setTimeout(std::chrono::milliseconds value)
{
    timeout = value;
}

void UploadRequest::setAnswerDeadline(std::chrono::milliseconds value)
{
    answerDeadline = value;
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

UploadTransfer* UploadRequest::send(const UploadTask& task, QObject* parent)
{
    const QByteArray boundary = newBoundary();
    const QUrl url = uploadAddress(task.uploadURL());
    auto transfer = std::make_unique<UploadTransfer>(url, headers(boundary), multipartBody(task, boundary), timeout);
    transfer->setAnswerDeadline(answerDeadline);
    transfer->setCookieJar(NetworkAccess::shared().cookieJar());
    if (!transfer->start())
        return nullptr;
    transfer->setParent(parent);
    return transfer.release();
}

UploadTransfer::Body UploadRequest::multipartBody(const UploadTask& task, const QByteArray& boundary)
{
    const QString path = packagePath(task);
    const QString fileName = QFileInfo(path).fileName();
    const QByteArray contentType =
        QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name().toLatin1();
    const QByteArray delimiter = "--" + boundary + "\r\n";

    UploadTransfer::Body body;
    body.head = delimiter + "Content-Disposition: form-data; name=\"metadata\"\r\n\r\n" + task.metadata() + "\r\n"
                + delimiter + "Content-Disposition: form-data; name=\"file\"; filename=" + quoted(fileName)
                + "\r\nContent-Type: " + contentType + "\r\n\r\n";
    body.filePath = path;
    body.tail = "\r\n--" + boundary + "--\r\n";
    return body;
}

UploadTransfer::Headers UploadRequest::headers(const QByteArray& boundary)
{
    UploadTransfer::Headers headers{
        {"User-Agent", userAgent().toUtf8()},
        {"Content-Type", "multipart/form-data; boundary=\"" + boundary + '"'},
        {"MIME-Version", "1.0"},
        {"Connection", "Keep-Alive"},
        {"Accept-Encoding", "zstd, br, gzip, deflate"},
        {"Accept-Language", acceptLanguage()},
        // Headers libcurl would add by itself and the application's requests do not carry.
        {"Accept", {}},
        {"Expect", {}},
    };
    return headers;
}

// The system's language first, then English, then anything.
QByteArray UploadRequest::acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}
