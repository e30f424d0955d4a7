#pragma once

#include "ServiceBase.h"

// Log-in on the mobile interface ("action=login"). code 0 signs the user in; 12 carries a message
// for the user in msg. A code-0 answer without a usable user id reads as a refusal (code -1).
class LoginService : public ServiceBase {
    Q_OBJECT
public:
    LoginService(const QString& login, const QString& password, QObject* parent = nullptr);

    QString icon() const { return icon_; }
    QString bid() const { return bid_; }
    QString nickName() const { return nickName_; }
    QString spaceUrl() const { return spaceUrl_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QString icon_;
    QString bid_;
    QString nickName_;
    QString spaceUrl_;
};
