#pragma once

#include <QString>

#include <functional>

// What signing out touches outside the screens, filled in by the components that own it at
// start-up (tests put fakes here). An empty hook is skipped.
struct LogoutHooks {
    // Deletes the remembered password of the account from the keychain.
    std::function<void(const QString& service, const QString& account)> deletePassword;
    // The upload engine's cancelAllUploadTask.
    std::function<void()> cancelAllUploadTasks;
    // The session's cleanDataForLogout.
    std::function<void()> cleanSession;
    // The fixed keychain service name of the remembered password.
    QString keychainServiceName;

    static LogoutHooks& shared();
};
