#pragma once

#include "Keychain.h"

#include <QHash>
#include <QPair>

#include <mutex>

// A keychain held in memory; completions arrive through the main queue like the real one.
// Used by tests.
class MemoryKeychain : public Keychain {
public:
    void passwordForService(const QString& service, const QString& account, QObject* context,
                            ReadCompletion completion) override;
    void setPassword(const QString& password, const QString& service, const QString& account, QObject* context,
                     WriteCompletion completion) override;
    void deletePasswordForService(const QString& service, const QString& account, QObject* context,
                                  WriteCompletion completion) override;

    std::optional<QString> storedPassword(const QString& service, const QString& account) const;

private:
    void deliver(QObject* context, std::function<void()> fn);

    mutable std::mutex mutex_;
    QHash<QPair<QString, QString>, QString> passwords_;
};
