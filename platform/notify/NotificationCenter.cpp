/*
 * Keeps observer registrations in one mutex-guarded list and delivers posts synchronously on the
 * posting thread. addObserver appends a registration with a fresh id and hooks the observer's
 * destroyed signal to removeObserver on its first registration. postNotification snapshots the
 * matching handlers under the lock, then calls each one outside it, so handlers can add, remove or
 * post without deadlocking.
 */
#include "NotificationCenter.h"

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* observer, const QString& name, Handler handler, const void* object)
{
    if (!observer || !handler)
        return;
    bool firstForObserver;
    {
        std::lock_guard lock(mutex_);
        // Checked under the same lock as the push, so destroyed is connected once per observer;
        // the empty-name removeObserver it triggers clears all of that observer's registrations.
        firstForObserver = std::none_of(registrations_.begin(), registrations_.end(),
                                        [observer](const Registration& r) { return r.observer == observer; });
        registrations_.push_back({nextId_++, observer, observer, name, object,
                                  std::make_shared<Handler>(std::move(handler))});
    }
    if (firstForObserver) {
        QObject::connect(observer, &QObject::destroyed, [this, observer] { removeObserver(observer); });
    }
}

void NotificationCenter::removeObserver(QObject* observer, const QString& name)
{
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const Registration& r) {
        return r.observer == observer && (name.isEmpty() || r.name == name);
    });
}

void NotificationCenter::postNotification(const QString& name, const void* object, const QVariantMap& userInfo)
{
    const Notification notification{name, object, userInfo};
    std::vector<std::pair<quint64, std::shared_ptr<Handler>>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const Registration& r : registrations_) {
            // The guard skips registrations whose observer is already destroyed but not yet
            // removed.
            if (r.name == name && (!r.object || r.object == object) && r.guard)
                targets.emplace_back(r.id, r.handler);
        }
    }
    for (const auto& [id, handler] : targets) {
        bool stillRegistered;
        {
            std::lock_guard lock(mutex_);
            // An earlier handler in this post may have removed a later one; the id recheck skips
            // it, while the shared_ptr keeps the callable alive even if its entry was erased.
            stillRegistered = std::any_of(registrations_.begin(), registrations_.end(),
                                          [id = id](const Registration& r) { return r.id == id && r.guard; });
        }
        if (stillRegistered)
            (*handler)(notification);
    }
}
