#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace stelvix {

class TallyEngine;

// Fetches the component's server-side settings (report policy, send interval) and the
// application's online parameters from the configuration service, and on request one
// advertisement address. Runs only when asked; a request made before the application key is
// known runs when the key arrives.
class TallyOnlineConfig {
public:
    explicit TallyOnlineConfig(TallyEngine& engine);
    ~TallyOnlineConfig();

    static TallyOnlineConfig& sharedInstance();

    // A fetch without the advertisement address, on the engine's other queue.
    void updateOnlineConfig();
    void gotAppkey();
    void toggleUpdateOnlineConfigFlag();
    // One fetch with host fallback, then "OnlineConfigDidFinishedNotification" on the main thread.
    void _updateOnlineConfig();

    bool getOnlineConfigParams(const QString& url);
    // The answer body, or nothing with the error when no HTTP answer came.
    std::optional<QByteArray> getData(const QString& url, QString* error) const;
    QVariantMap setConfigData() const;
    void executeData(const QByteArray& data);
    void updateUserDefaults(const QVariantMap& answer);

    // The stored online parameters; nothing when none are stored.
    std::optional<QVariantMap> getConfigParams() const;
    // One parameter as text; a null text when absent.
    QString getConfigParams(const QString& key) const;

    // A full fetch with the advertisement address, waiting for it; "" without an application key.
    QString getAdURLFromServer();
    void prepareFetchAdURL(const QVariantMap& answer);
    void fetchAdURL();
    QVariantMap setAdConfigData() const;
    std::optional<QByteArray> getAdData(const QString& url, QString* error) const;
    void executeADData(const QByteArray& data);

    void postOnlineConfigDidFinishedNotification();

    QString adURL() const;
    bool shouldGetAdURL() const { return shouldGetAdURL_.load(); }
    bool updateOnlineConfigJobFlag() const { return updateOnlineConfigJobFlag_.load(); }

private:
    std::optional<QByteArray> post(const QString& url, const QVariantMap& content, const QString& logName, QString* error) const;
    void setAdURL(const QString& url);
    QVariant storedAdRequest() const;

    TallyEngine& engine_;
    std::unique_ptr<QObject> context_;
    mutable std::mutex mutex_;
    std::atomic<bool> updateOnlineConfigJobFlag_ = false;
    std::atomic<bool> shouldGetAdURL_ = true;
    QString adURL_;
};

} // namespace stelvix
