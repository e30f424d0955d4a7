#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace stelvix {

class TallyEngine;

// The form POST of the configuration, advertisement and update services: the body is
// "content=" followed by the request dictionary as URL-encoded JSON.
class TallyFormPost {
public:
    // The answer body of any HTTP answer (the status is not looked at); nothing, with the error,
    // when no answer came. logName names the exchange in the debug log ("(Request  <name>) ...").
    static std::optional<QByteArray> postContent(TallyEngine& engine, const QString& url, const QVariantMap& content,
                                                 const QString& logName, QString* error);
    static QByteArray body(const QVariantMap& content);
};

} // namespace stelvix
