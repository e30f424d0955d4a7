#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Passwords kept by service and account. Operations complete asynchronously on the main thread;
// a completion is dropped when its context object is gone.
class Keychain {
public:
    using ReadCompletion = std::function<void(std::optional<QString> password)>;
    using WriteCompletion = std::function<void(bool ok)>;

    virtual ~Keychain() = default;

    virtual void passwordForService(const QString& service, const QString& account, QObject* context,
                                    ReadCompletion completion) = 0;
    virtual void setPassword(const QString& password, const QString& service, const QString& account,
                             QObject* context, WriteCompletion completion = {}) = 0;
    virtual void deletePasswordForService(const QString& service, const QString& account, QObject* context,
                                          WriteCompletion completion = {}) = 0;

    // The application's keychain: the desktop's Secret Service unless replaced.
    static Keychain& shared();
    static void setShared(std::shared_ptr<Keychain> keychain);
};
