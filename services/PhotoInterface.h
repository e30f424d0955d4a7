#pragma once

#include <QJsonObject>
#include <QString>

// Addresses and common members of the photo interface, "/bus/photo/enroll.php".
class PhotoInterface {
public:
    static QString address(); // photo base + "/bus/photo/enroll.php"; also receives picture uploads
    // "%@?metadata=<json>", the JSON percent-encoded as one query component.
    static QString metadataAddress(const QJsonObject& metadata);
    // Adds "type" (the text "12") and "key" (the signing hash of the user's bid with "12").
    static QJsonObject signedRequest(QJsonObject members);
};
