#pragma once

#include "ServiceBase.h"

// Account creation on the mobile interface ("action=signup"). code 0 creates the account; 6002
// means the address is already registered.
class SignupService : public ServiceBase {
    Q_OBJECT
public:
    SignupService(const QString& login, const QString& password, const QString& nickName, QObject* parent = nullptr);

    QString account() const { return account_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QString account_;
};
