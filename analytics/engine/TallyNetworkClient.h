#pragma once

#include "TallyHttpClient.h"

#include <QPointer>

#include <mutex>

class QNetworkReply;

namespace stelvix {

// Posts through a QNetworkAccessManager of the calling thread, waiting in a local event loop
// until the answer, an error, the inactivity time-out or the deadline of the whole exchange.
// Answers are read up to maximumAnswerBytes; a longer one is dropped as soon as it passes it.
class TallyNetworkClient : public TallyHttpClient {
public:
    // The log service answers with a few hundred bytes, the configuration and update services
    // with a few kilobytes of JSON.
    static constexpr qint64 maximumAnswerBytes = 1024 * 1024;

    // deadlineMs: the longest a whole exchange may take, however steadily its bytes move.
    explicit TallyNetworkClient(int deadlineMs = 90000);

    Reply post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs) override;
    Reply get(const QUrl& url, const Headers& headers, int timeoutMs) override;
    void abort() override;

private:
    Reply exchange(const QByteArray& method, const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs);

    const int deadlineMs_;
    std::mutex mutex_;
    QPointer<QNetworkReply> current_;
    bool aborted_ = false;
};

} // namespace stelvix
