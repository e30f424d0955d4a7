#pragma once

#include <QJsonObject>
#include <QString>

// Addresses and common members of the web API's mobile interface, "/api/mobile.php".
class MobileInterface {
public:
    static QString address();            // web-API base + "/api/mobile.php"
    static QString personalPageAddress(); // web-API base + "/space.php?bid="
    // "%@?action=<action>&metadata=<json>", the JSON percent-encoded as one query component.
    static QString actionAddress(const QString& action, const QJsonObject& metadata);
    // Adds "type" (the number 10) and "key" (the signing hash of identity with "10").
    static QJsonObject signedRequest(QJsonObject members, const QString& identity);
};
