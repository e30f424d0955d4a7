#pragma once

#include "TallyHttpClient.h"

#include <QPointer>

#include <mutex>

class QNetworkReply;

namespace stelvix {

// Posts through a QNetworkAccessManager of the calling thread, waiting in a local event loop
// until the answer, an error or the time-out.
class TallyNetworkClient : public TallyHttpClient {
public:
    Reply post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs) override;
    Reply get(const QUrl& url, const Headers& headers, int timeoutMs) override;
    void abort() override;

private:
    Reply exchange(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs);

    std::mutex mutex_;
    QPointer<QNetworkReply> current_;
    bool aborted_ = false;
};

} // namespace stelvix
