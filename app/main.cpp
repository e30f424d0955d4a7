#include "AppBundle.h"
#include "ApplicationScenes.h"
#include "AppDelegate.h"
#include "ApplicationLifecycle.h"
#include "LogoutHooks.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "QuitOnSignals.h"
#include "UiFont.h"
#include "UploadManagerNoQueue.h"

#include <QApplication>

int main(int argc, char** argv)
{
    MainWindow::prepareDesktopScale();
    // The in-app web page's engine shares its GL contexts; this must precede the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppBundle::displayName());
    QApplication::setOrganizationDomain(QStringLiteral("vantelor.com"));
    QApplication::setApplicationVersion(AppBundle::version());
    UiFont::installApplicationFont();
    ApplicationLifecycle::install();
    QuitOnSignals::install();

    AppDelegate delegate;
    delegate.didFinishLaunching();
    LogoutHooks::shared().cancelAllUploadTasks = [] { UploadManagerNoQueue::shareManager().cancelAllUploadTask(); };

    ApplicationScenes::install();
    MainWindow window;
    delegate.setWindow(&window);
    window.setRootViewController(MainStoryboard::storyboard().instantiateInitialViewController());
    window.show();
    return app.exec();
}
