#pragma once

#include "ServiceBase.h"

// Is an e-mail address still free ("action=verifyEmail")? code 1: free; -2: taken.
class VerifyEmailService : public ServiceBase {
    Q_OBJECT
public:
    explicit VerifyEmailService(const QString& email, QObject* parent = nullptr);

    QString emailPara() const { return emailPara_; }

protected:
    void requestFinished(const QByteArray& body) override;

private:
    QString emailPara_;
};
