#include "ScreenMetrics.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QMutex>
#include <QScreen>
#include <QSemaphore>
#include <QThread>

#include <memory>

namespace {

QMutex lastKnownMutex;
QSize lastKnown;

QSize readOnMainThread()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : QSize();
    QMutexLocker lock(&lastKnownMutex);
    lastKnown = size;
    return size;
}

} // namespace

QSize ScreenMetrics::pixelSize()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return {};
    if (QThread::currentThread() == app->thread())
        return readOnMainThread();

    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(app, [done] {
        readOnMainThread();
        done->release();
    });
    done->tryAcquire(1, 2000);
    QMutexLocker lock(&lastKnownMutex);
    return lastKnown;
}

bool ScreenMetrics::isPortrait()
{
    const QSize size = pixelSize();
    return size.height() > size.width();
}
