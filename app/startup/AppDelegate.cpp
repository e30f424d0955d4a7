#include "AppDelegate.h"

#include "AppBundle.h"
#include "AppConfigSetting.h"
#include "BBCallListener.h"
#include "GlobalFunction.h"
#include "HttpDefaults.h"
#include "MainQueue.h"
#include "ServiceUrls.h"
#include "Store.h"
#include "Tally.h"
#include "UniqueIndex.h"
#include "UpdateManager.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
}

bool AppDelegate::didFinishLaunching()
{
    Store& store = Store::defaultStore();
    UniqueIndex::buildIndex(QStringLiteral("UploadTask"), 0, store);
    HttpDefaults::setDefaultUserAgentString(GlobalFunction::sharedGlobalFunction().protocalUserAgent());
    AppConfigSetting::findOrCreate(store);
    stelvix::Tally::startWithAppkey(appKey);
    mainQueue().after(4.0, this, [] { setUpBetaUpdate(); });
    BBCallListener::sharedListener();
    return true;
}

QString AppDelegate::betaAppIdentifier(const QByteArray& sourceJson)
{
    const QJsonValue version = QJsonDocument::fromJson(sourceJson).object().value(QStringLiteral("version"));
    QString identifier = AppBundle::identifier();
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
