#pragma once

#include "Keychain.h"

// Passwords in the desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain. There is
// no plain-text fallback: without a secret service nothing is remembered and reads find nothing.
class SecretServiceKeychain : public Keychain {
public:
    void passwordForService(const QString& service, const QString& account, QObject* context,
                            ReadCompletion completion) override;
    void setPassword(const QString& password, const QString& service, const QString& account, QObject* context,
                     WriteCompletion completion) override;
    void deletePasswordForService(const QString& service, const QString& account, QObject* context,
                                  WriteCompletion completion) override;
};
