#include "TallyNetworkClient.h"

#include "BoundedReplyReader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace stelvix {

TallyNetworkClient::TallyNetworkClient(int deadlineMs)
    : deadlineMs_(deadlineMs)
{
}

TallyHttpClient::Reply TallyNetworkClient::post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs)
{
    return exchange("POST", url, headers, body, timeoutMs);
}

TallyHttpClient::Reply TallyNetworkClient::get(const QUrl& url, const Headers& headers, int timeoutMs)
{
    return exchange("GET", url, headers, {}, timeoutMs);
}

TallyHttpClient::Reply TallyNetworkClient::exchange(const QByteArray& method, const QUrl& url, const Headers& headers,
                                                    const QByteArray& body, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(timeoutMs);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (aborted_)
            return {0, {}, QStringLiteral("aborted")};
        reply = method == "GET" ? manager.get(request) : manager.post(request, body);
        current_ = reply;
    }
    BoundedReplyReader reader(reply, maximumAnswerBytes);
    QEventLoop loop;
    QObject::connect(&reader, &BoundedReplyReader::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool overdue = false;
    QObject::connect(&deadline, &QTimer::timeout, reply, [reply, &overdue] {
        overdue = true;
        reply->abort();
    });
    if (!reader.isFinished()) {
        deadline.start(deadlineMs_);
        loop.exec();
    }
    {
        std::lock_guard lock(mutex_);
        current_ = nullptr;
    }

    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // What came before an abort is no answer.
    if (!overdue && reply->error() != QNetworkReply::OperationCanceledError)
        result.body = reader.body();
    if (reader.isOversized())
        result.error = QStringLiteral("answer longer than %1 bytes").arg(maximumAnswerBytes);
    else if (overdue)
        result.error = QStringLiteral("no whole answer within %1 ms").arg(deadlineMs_);
    else if (reply->error() != QNetworkReply::NoError && result.status == 0)
        result.error = reply->errorString();
    return result;
}

void TallyNetworkClient::abort()
{
    std::lock_guard lock(mutex_);
    aborted_ = true;
    // The reply lives on the sending thread: ask that thread's event loop to end it.
    if (current_)
        QMetaObject::invokeMethod(current_.data(), &QNetworkReply::abort, Qt::QueuedConnection);
}

} // namespace stelvix
