/*
 * Sends a request dictionary as a form POST through the engine's HTTP client, using the engine's
 * timeout, and returns the answer body; the body encoding is also callable on its own.
 */
#include "TallyFormPost.h"

#include "SVANUtil.h"
#include "StelvixLog.h"
#include "TallyEngine.h"
#include "TallyHttpClient.h"

namespace stelvix {

QByteArray TallyFormPost::body(const QVariantMap& content)
{
    return QStringLiteral("content=%1").arg(SVANUtil::urlEncode(SVANUtil::JSONFragment(content))).toUtf8();
}

std::optional<QByteArray> TallyFormPost::postContent(TallyEngine& engine, const QString& url, const QVariantMap& content,
                                                     const QString& logName, QString* error)
{
    debugLog(QStringLiteral("(Request  %1) content=%2").arg(logName, SVANUtil::JSONFragment(content)));
    const TallyHttpClient::Headers headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    const TallyHttpClient::Reply reply = engine.http().post(QUrl(url), headers, body(content), engine.httpTimeoutMs());
    // Status 0 is the client's sign that no answer came at all.
    if (reply.status == 0) {
        if (error)
            *error = reply.error;
        return std::nullopt;
    }
    return reply.body;
}

} // namespace stelvix
