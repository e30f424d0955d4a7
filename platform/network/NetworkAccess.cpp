#include "NetworkAccess.h"

#include "EnvironmentProxyFactory.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

namespace {

QPointer<QNetworkAccessManager>& theManager()
{
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

} // namespace

QNetworkAccessManager& NetworkAccess::shared()
{
    QPointer<QNetworkAccessManager>& manager = theManager();
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!manager) {
        // Owned by the application object so that it goes away before the event loop's objects do.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCache(nullptr);
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        manager->setProxyFactory(new EnvironmentProxyFactory);
    }
    return *manager;
}

void NetworkAccess::release()
{
    QPointer<QNetworkAccessManager>& manager = theManager();
    if (!manager)
        return;
    // Ends the HTTP thread with its kept-alive connections; the open replies go with the manager.
    manager->clearConnectionCache();
    delete manager.data();
}
