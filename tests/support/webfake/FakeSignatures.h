#pragma once

#include <QJsonObject>
#include <QString>

// The maker's request signatures, written from the interface description and kept apart from the
// application's own code so that each checks the other.
class FakeSignatures {
public:
    // The "key" of the mobile and photo interfaces for an identity and a request type.
    static QString requestKey(const QString& identity, const QString& type);
    // The "sign" of a mobile-game registration over the members it carries.
    static QString registrationSign(const QJsonObject& request);
    // Checks the signature a request carries; nothing for requests that carry none.
    static std::optional<bool> check(const QString& path, const QString& action, const QJsonObject& request);
};
