// A process that records as the application does: the record screen with the standard
// recorder (MediaFileManager's folders under VANTELOR_HOME, the default store, the X display
// and PulseAudio), quitting on signals through QuitAfterWork. It starts a recording at once,
// writes "recording" to its output and runs until it is told to quit; with "--no-record" it only
// opens the record screen (which saves what earlier runs left) and writes "ready". With "--window" the
// screens sit in the application's MainWindow, as in the application, and the window's X id
// follows as "window <id>". Each message the screen shows in its top-of-screen banner is
// written as "banner <text>".

#include "ApplicationLifecycle.h"
#include "ErrorBanner.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "NavigationController.h"
#include "QuitAfterWork.h"
#include "RecordScreenViewController.h"
#include "RecordScreens.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ApplicationLifecycle::install();
    QuitAfterWork::installOnSignals();
    RecordScreens::registerScenes();
    MainStoryboard::install();
    RecordScreenViewController::setProcessListProvider(
        [] { return std::optional(QList<QVariantMap>{{{QStringLiteral("ProcessName"), QStringLiteral("assistivetouchd")}}}); });

    const bool inWindow = app.arguments().contains(QStringLiteral("--window"));
    const bool records = !app.arguments().contains(QStringLiteral("--no-record"));
    ViewControllerPtr root = makeViewController<ViewController>();
    auto navigation = makeViewController<NavigationController>(root);
    MainWindow window;
    if (inWindow) {
        window.setRootViewController(navigation);
        window.show();
    } else {
        navigation->resize(320, 568);
        navigation->show();
    }
    auto screen = MainStoryboard::storyboard().instantiate<RecordScreenViewController>(
        QStringLiteral("RecordScreenViewController"));
    screen->setRootViewController(root.get());
    navigation->pushViewController(screen, false);
    QTimer::singleShot(0, screen.get(), [&screen, &window, inWindow, records] {
        if (records)
            screen->recordButtonAction();
        std::printf(records ? "recording\n" : "ready\n");
        if (inWindow)
            std::printf("window %llu\n", static_cast<unsigned long long>(window.winId()));
        std::fflush(stdout);
    });
    QTimer banners;
    QObject::connect(&banners, &QTimer::timeout, screen.get(), [&screen] {
        for (ErrorBanner* banner : screen->findChildren<ErrorBanner*>()) {
            if (banner->property("reported").toBool())
                continue;
            banner->setProperty("reported", true);
            std::printf("banner %s\n", banner->message().toUtf8().constData());
            std::fflush(stdout);
        }
    });
    banners.start(50);
    const int rc = app.exec();
    std::printf("quit\n");
    std::fflush(stdout);
    return rc;
}
