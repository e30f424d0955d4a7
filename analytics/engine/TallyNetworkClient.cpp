#include "TallyNetworkClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace stelvix {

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
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    {
        std::lock_guard lock(mutex_);
        current_ = nullptr;
    }

    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->isReadable())
        result.body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError && result.status == 0)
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
