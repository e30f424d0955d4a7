#pragma once

#include "TallyHttpClient.h"

namespace stelvix {

// Posts through a QNetworkAccessManager of the calling thread, waiting in a local event loop
// until the answer, an error or the time-out.
class TallyNetworkClient : public TallyHttpClient {
public:
    Reply post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs) override;
};

} // namespace stelvix
