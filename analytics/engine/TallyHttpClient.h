#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace stelvix {

// One synchronous HTTP exchange, made on the calling thread (the engine's send queue).
class TallyHttpClient {
public:
    struct Reply {
        int status = 0;   // 0 when no HTTP answer came
        QByteArray body;
        QString error;    // empty when the exchange completed
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    virtual ~TallyHttpClient() = default;
    virtual Reply post(const QUrl& url, const Headers& headers, const QByteArray& body, int timeoutMs) = 0;
    virtual Reply get(const QUrl& url, const Headers& headers, int timeoutMs) = 0;
    // Ends the exchange in progress and refuses later ones (the process is ending). Any thread.
    virtual void abort() {}
};

} // namespace stelvix
