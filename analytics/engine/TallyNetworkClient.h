#pragma once

#include "TallyHttpClient.h"

#include <atomic>
#include <mutex>

typedef void CURLM;

namespace stelvix {

// Makes each exchange with libcurl on the calling thread, until the answer, an error, the
// inactivity time-out or the deadline of the whole exchange. Answers are read up to
// maximumAnswerBytes; a longer one is dropped as soon as it passes it. (Qt's HTTP thread goes on
// reading a flood of an answer into queued events long after the reply was aborted.) Each exchange
// goes out through the proxy Qt's requests to its address would take (CurlProxy); redirects
// followed keep the first address's way out.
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
    std::atomic<bool> aborted_ = false;
    std::mutex mutex_; // guards current_
    CURLM* current_ = nullptr;
};

} // namespace stelvix
