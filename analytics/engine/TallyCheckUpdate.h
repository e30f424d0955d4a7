#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace stelvix {

class TallyEngine;

// Asks the update service whether a newer version of the application exists. Either it shows
// its own dialog with the new version, its change log and a button that opens the download
// address, or it hands the answer to a delegate chosen by the caller.
class TallyCheckUpdate {
public:
    explicit TallyCheckUpdate(TallyEngine& engine);
    ~TallyCheckUpdate();

    static TallyCheckUpdate& sharedInstance();

    void checkUpdate();
    void checkUpdate(const QString& title, const QString& cancelButtonTitle, const QString& otherButtonTitles);
    // selector: the name of a slot or Q_INVOKABLE method of the delegate taking one QVariantMap,
    // written with its one colon ("appUpdate:"); any other form is refused with a warning.
    void checkUpdateWithDelegate(QObject* delegate, const QString& selector);
    void gotAppkey();
    void toggleCheckUpdateJobFlag();

    // One check with host fallback.
    void checkAppUpdateResult();
    bool checkAppUpdate(const QString& url);
    std::optional<QByteArray> getData(const QString& url, QString* error) const;
    QVariantMap setAppUpdateData() const;
    void excuteUpdate(const QByteArray& data);
    // Main thread.
    void appUpdateWithAlert(const QVariantMap& info);
    void alertViewClickedButtonAtIndex(int index);

    QString description() const;

    QString appHomeUrl() const;
    QString updateTitle() const;
    QString updateCancelButtonTitle() const;
    QString updateOtherButtonTitles() const;
    QVariantMap updateInfo() const;
    QObject* updateDelegate() const;
    QString appUpdateSelector() const;
    bool checkUpdateJobFlag() const { return checkUpdateJobFlag_.load(); }

    // The application's translation of key, else the default.
    static QString localizedString(const char* key, const QString& defaultText);

private:
    TallyEngine& engine_;
    std::unique_ptr<QObject> context_;
    mutable std::mutex mutex_;
    QString appHomeUrl_;
    QString updateTitle_;
    QString updateCancelButtonTitle_;
    QString updateOtherButtonTitles_;
    QVariantMap updateInfo_;
    QPointer<QObject> updateDelegate_;
    QString appUpdateSelector_;
    std::atomic<bool> checkUpdateJobFlag_ = false;
};

} // namespace stelvix
