#pragma once

#include <QString>

#include <mutex>

// The beta-update manager: it holds the application identifier, the beta server's address and
// the user-settings switch. There is no beta distribution for the desktop build, so it always
// answers that no update is available.
class UpdateManager {
public:
    static UpdateManager& sharedUpdateManager();

    void setAppIdentifier(const QString& identifier);
    QString appIdentifier() const;
    void setUpdateURL(const QString& url);
    QString updateURL() const;
    void setShowUserSettings(bool show);
    bool showUserSettings() const;

    bool isUpdateAvailable() const { return false; }
    void checkForUpdate() {}

private:
    mutable std::mutex mutex_;
    QString appIdentifier_;
    QString updateURL_;
    bool showUserSettings_ = true;
};
