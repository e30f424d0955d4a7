#include "AccountScreens.h"
#include "AppBundle.h"
#include "AppDelegate.h"
#include "ApplicationLifecycle.h"
#include "LogoutHooks.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "LibraryScreens.h"
#include "PictureScreens.h"
#include "PublishPictureScreens.h"
#include "QuitAfterWork.h"
#include "RecordScreens.h"
#include "UiFont.h"
#include "UploadManagerNoQueue.h"
#include "VideoPublishScreens.h"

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
    QuitAfterWork::installOnSignals();

    AppDelegate delegate;
    delegate.didFinishLaunching();
    LogoutHooks::shared().cancelAllUploadTasks = [] { UploadManagerNoQueue::shareManager().cancelAllUploadTask(); };

    RecordScreens::registerScenes();
    LibraryScreens::registerScenes();
    PictureScreens::registerScenes();
    PublishPictureScreens::registerScenes();
    AccountScreens::registerScenes();
    VideoPublishScreens::registerScenes();
    MainStoryboard::install();
    MainWindow window;
    delegate.setWindow(&window);
    window.setRootViewController(MainStoryboard::storyboard().instantiateInitialViewController());
    window.show();
    return app.exec();
}
