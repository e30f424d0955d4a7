/*
 * Chooses the application's keychain: one passed to setShared wins, otherwise a function-local
 * Secret Service keychain made on first use.
 */
#include "Keychain.h"

#include "SecretServiceKeychain.h"

namespace {
std::shared_ptr<Keychain>& replaced()
{
    static std::shared_ptr<Keychain> keychain;
    return keychain;
}
} // namespace

Keychain& Keychain::shared()
{
    if (replaced())
        return *replaced();
    static SecretServiceKeychain secretService;
    return secretService;
}

void Keychain::setShared(std::shared_ptr<Keychain> keychain)
{
    // Passing null brings back the Secret Service keychain.
    replaced() = std::move(keychain);
}
