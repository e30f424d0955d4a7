#pragma once

#include <QSettings>
#include <QVariant>

#include <memory>
#include <mutex>

// Typed key-value settings over an INI file. Each value is kept as a small JSON text so that
// texts, numbers, booleans, lists, maps and bytes come back with the type they were stored with.
// Safe from any thread.
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);

    // The application's defaults (Config/"UserDefaults.ini"); tests may replace it.
    static UserDefaults& standard();
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    // The same, kept alive for as long as the caller holds it, so that work on another thread
    // survives a replacement.
    static std::shared_ptr<UserDefaults> standardShared();

    QVariant objectForKey(const QString& key) const; // invalid QVariant when absent
    QString stringForKey(const QString& key) const;  // null when absent
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;
    bool contains(const QString& key) const;

    // Values answered for keys that hold nothing stored; kept in memory for the process only.
    // A key registered again takes the new value.
    void registerDefaults(const QVariantMap& defaults);

    void setObject(const QString& key, const QVariant& value);
    void removeObjectForKey(const QString& key);
    bool synchronize();
    QString filePath() const;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registered_;
};
