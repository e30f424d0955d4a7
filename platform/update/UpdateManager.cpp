/*
 * Holds process-wide update settings. Every getter and setter locks the same mutex, so the three
 * values can be read and written from any thread; getters return copies.
 */
#include "UpdateManager.h"

UpdateManager& UpdateManager::sharedUpdateManager()
{
    // A function-local static is built on the first call, and C++11 makes that initialisation
    // thread-safe.
    static UpdateManager manager;
    return manager;
}

void UpdateManager::setAppIdentifier(const QString& identifier)
{
    std::lock_guard lock(mutex_);
    appIdentifier_ = identifier;
}

QString UpdateManager::appIdentifier() const
{
    std::lock_guard lock(mutex_);
    return appIdentifier_;
}

void UpdateManager::setUpdateURL(const QString& url)
{
    std::lock_guard lock(mutex_);
    updateURL_ = url;
}

QString UpdateManager::updateURL() const
{
    std::lock_guard lock(mutex_);
    return updateURL_;
}

void UpdateManager::setShowUserSettings(bool show)
{
    std::lock_guard lock(mutex_);
    showUserSettings_ = show;
}

bool UpdateManager::showUserSettings() const
{
    std::lock_guard lock(mutex_);
    return showUserSettings_;
}
