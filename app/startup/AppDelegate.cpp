/*
 * Runs the launch steps the screens rely on: it watches the default store, writes its launch rows,
 * points pending rows at their file, sets the user agent and analytics key, and schedules the
 * beta-update setup. setWindow must follow didFinishLaunching, since only then does the store
 * keeper exist to take a notice handler. Notices are queued to the event loop and shown over the
 * window while it lives.
 */
#include "AppDelegate.h"

#include "AppBundle.h"
#include "AppConfigSetting.h"
#include "AppPaths.h"
#include "BBCallListener.h"
#include "GlobalFunction.h"
#include "HttpDefaults.h"
#include "MainQueue.h"
#include "MediaFileManager.h"
#include "PendingRows.h"
#include "ServiceUrls.h"
#include "Store.h"
#include "StoreKeeper.h"
#include "Tally.h"
#include "UniqueIndex.h"
#include "UpdateManager.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

bool AppDelegate::didFinishLaunching()
{
    Store& store = Store::defaultStore();
    // Watching starts before the rows are written, so a store that is closed now still gets them,
    // and the pending rows retried, when it reopens.
    watchStore();
    writeLaunchRows(store);
    // Rows the last run could not write: the store may take them now.
    PendingRows::shared().setFile(QDir(AppPaths::documents()).filePath(PendingRows::fileName), [](const QString& name) {
        return MediaFileManager::sharedMediaFileManager().isSavedVideo(name);
    });
    HttpDefaults::setDefaultUserAgentString(GlobalFunction::sharedGlobalFunction().protocalUserAgent());
    stelvix::Tally::startWithAppkey(appKey);
    mainQueue().after(4.0, this, [] { setUpBetaUpdate(); });
    BBCallListener::sharedListener();
    return true;
}

void AppDelegate::setWindow(QWidget* window)
{
    window_ = window;
    // Before didFinishLaunching there is no keeper, and its notices would get no handler.
    if (storeKeeper_ && window_)
        storeKeeper_->setNoticeHandler([this](const QString& notice) { showNotice(notice); });
    if (window_)
        PendingRows::shared().setNoticeHandler([self = QPointer<AppDelegate>(this)](const QString& notice) {
            if (self)
                self->showNotice(notice);
        });
}

void AppDelegate::watchStore()
{
    // A second call keeps the existing keeper and its handlers.
    if (storeKeeper_)
        return;
    Store& store = Store::defaultStore();
    storeKeeper_ = new StoreKeeper(store, this);
    // What the launch could not write into a store that was not open.
    storeKeeper_->setReopenedHandler([&store] {
        writeLaunchRows(store);
        PendingRows::shared().retry();
    });
    storeKeeper_->watch();
}

void AppDelegate::writeLaunchRows(Store& store)
{
    // Runs at launch and again on every reopen, so these writes repeat on a store that may already
    // hold the rows.
    UniqueIndex::buildIndex(QStringLiteral("UploadTask"), 0, store);
    AppConfigSetting::findOrCreate(store);
}

void AppDelegate::showNotice(const QString& notice)
{
    // The window may be gone by the time the queued call runs.
    QPointer<QWidget> window(window_);
    // From the event loop, so that a notice found at launch goes over the first screens shown
    // (the guide and the welcome picture included).
    mainQueue().async(this, [window, notice] {
        if (window)
            GlobalFunction::sharedGlobalFunction().showNoticeFromTop(notice, window);
    });
}

QString AppDelegate::betaAppIdentifier(const QByteArray& sourceJson)
{
    const QJsonValue version = QJsonDocument::fromJson(sourceJson).object().value(QStringLiteral("version"));
    QString identifier = AppBundle::identifier();
    // Missing or unparsable JSON yields a non-string value. For identifier X, "beta" gives X.beta,
    // "release" gives X, and no version string gives X.unknown.
    if (!version.isString())
        return identifier + QStringLiteral(".unknown");
    if (version.toString() != QLatin1String("release"))
        identifier += QStringLiteral(".%1").arg(version.toString());
    return identifier;
}

void AppDelegate::setUpBetaUpdate()
{
    QFile source(QStringLiteral(":/source.json"));
    const QByteArray json = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    UpdateManager& manager = UpdateManager::sharedUpdateManager();
    manager.setAppIdentifier(betaAppIdentifier(json));
    manager.setUpdateURL(ServiceUrls::betaUpdate());
    manager.setShowUserSettings(false);
}
