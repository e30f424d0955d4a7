#include "NetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

QNetworkAccessManager& NetworkAccess::shared()
{
    static QPointer<QNetworkAccessManager> manager;
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    if (!manager) {
        // Owned by the application object so that it goes away before the event loop's objects do.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setCache(nullptr);
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    return *manager;
}
