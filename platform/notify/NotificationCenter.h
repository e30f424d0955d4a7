#pragma once

#include "Notification.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <mutex>
#include <vector>

// Named notifications delivered synchronously on the posting thread, in the order the observers
// were added. An observer is removed when its QObject is destroyed.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // object: only notifications posted with this sender reach the handler (nullptr: any sender).
    void addObserver(QObject* observer, const QString& name, Handler handler, const void* object = nullptr);
    // Removes the observer's registrations for name, or all of them when name is empty.
    void removeObserver(QObject* observer, const QString& name = {});
    void postNotification(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Registration {
        quint64 id;
        QObject* observer;
        QPointer<QObject> guard;
        QString name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };

    std::mutex mutex_;
    quint64 nextId_ = 1;
    std::vector<Registration> registrations_;
};
