/*
 * Keeps passwords in a hash keyed by the (service, account) pair under a mutex, and hands every
 * result to deliver, which queues the completion onto the application object's thread so callers
 * see it only after the call has returned.
 */
#include "MemoryKeychain.h"

#include <QCoreApplication>
#include <QPointer>

void MemoryKeychain::deliver(QObject* context, std::function<void()> fn)
{
    // The QPointer turns null if the context is destroyed before the queued call runs; hasContext
    // separates a context that was null from the start, which always gets fn, from one destroyed
    // since, which drops it.
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, hasContext, fn = std::move(fn)] {
            if (!hasContext || guard)
                fn();
        },
        Qt::QueuedConnection);
}

void MemoryKeychain::passwordForService(const QString& service, const QString& account, QObject* context,
                                        ReadCompletion completion)
{
    // The password is read at call time, so a write made before the completion runs is not seen by
    // it.
    const std::optional<QString> password = storedPassword(service, account);
    if (completion)
        deliver(context, [completion, password] { completion(password); });
}

void MemoryKeychain::setPassword(const QString& password, const QString& service, const QString& account,
                                 QObject* context, WriteCompletion completion)
{
    {
        std::lock_guard lock(mutex_);
        // insert replaces any password already stored for the same pair.
        passwords_.insert({service, account}, password);
    }
    if (completion)
        deliver(context, [completion] { completion(true); });
}

void MemoryKeychain::deletePasswordForService(const QString& service, const QString& account, QObject* context,
                                              WriteCompletion completion)
{
    bool removed;
    {
        std::lock_guard lock(mutex_);
        // The completion reports false when there was no entry to remove.
        removed = passwords_.remove({service, account}) > 0;
    }
    if (completion)
        deliver(context, [completion, removed] { completion(removed); });
}

std::optional<QString> MemoryKeychain::storedPassword(const QString& service, const QString& account) const
{
    std::lock_guard lock(mutex_);
    const auto it = passwords_.find({service, account});
    return it == passwords_.end() ? std::nullopt : std::optional<QString>(*it);
}
