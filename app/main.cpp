#include "AppBundle.h"
#include "ApplicationScenes.h"
#include "AppDelegate.h"
#include "AppPaths.h"
#include "ApplicationLifecycle.h"
#include "LogoutHooks.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "NetworkAccess.h"
#include "QuitAfterWork.h"
#include "SingleInstance.h"
#include "StartupNotification.h"
#include "UiFont.h"
#include "UploadManagerNoQueue.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QtDebug>

namespace {

// A second start on a home that an application is running on: the running one is brought
// forward, and the launcher of this start told that it is complete (no window of this start will
// tell it); when the running one cannot be brought forward, the user is told that it runs and why.
int handOverToRunningInstance(const SingleInstance& instance, const QByteArray& startupId)
{
    const SingleInstance::HandOver handOver = instance.askToBringForward();
    if (handOver) {
        qInfo().noquote() << "vantelor: already running on" << AppPaths::root() << "- brought its window forward";
        StartupNotification::complete(startupId);
        return 0;
    }
    const QString message = QStringLiteral("%1 已在运行\n%2").arg(AppBundle::displayName(), handOver.reason());
    qWarning().noquote() << "vantelor: already running on" << AppPaths::root() << "-"
                         << QString(message).replace(QLatin1Char('\n'), QLatin1Char(' '));
    auto* box = new QMessageBox(QMessageBox::Information, AppBundle::displayName(), message, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    QTimer::singleShot(std::chrono::seconds(10), qApp, &QCoreApplication::quit);
    box->show();
    QApplication::exec();
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The in-app web page's engine shares its GL contexts; this must precede the application
    // (and the one that measures the screen).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    MainWindow::prepareDesktopScale(argc, argv);
    // Qt's X platform takes it out of the environment.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    QApplication app(argc, argv);
    // After everything below, before the application object: the uploads first, then the network
    // objects they share.
    const auto releaseNetwork = qScopeGuard([] {
        UploadManagerNoQueue::releaseShareManager();
        NetworkAccess::release();
    });
    QApplication::setApplicationName(AppBundle::displayName());
    QApplication::setOrganizationDomain(QStringLiteral("vantelor.com"));
    QApplication::setApplicationVersion(AppBundle::version());
    // Before anything reads or clears the home (the store, "VideoTemp").
    SingleInstance instance(AppPaths::root());
    if (!instance.tryLock())
        return handOverToRunningInstance(instance, startupId);
    instance.listen();
    UiFont::installApplicationFont();
    ApplicationLifecycle::install();
    QuitAfterWork::installOnSignals();

    AppDelegate delegate;
    delegate.didFinishLaunching();
    LogoutHooks::shared().cancelAllUploadTasks = [] { UploadManagerNoQueue::shareManager().cancelAllUploadTask(); };

    ApplicationScenes::install();
    MainWindow window;
    delegate.setWindow(&window);
    instance.setBringForward([&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.setRootViewController(MainStoryboard::storyboard().instantiateInitialViewController());
    window.show();
    return app.exec();
}
