// A process that records as the application does: the record screen with the standard
// recorder (MediaFileManager's folders under VANTELOR_HOME, the default store, the X display
// and PulseAudio), quitting on signals through QuitAfterWork. It starts a recording at once,
// writes "recording" to its output and runs until it is told to quit.

#include "ApplicationLifecycle.h"
#include "MainStoryboard.h"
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

    ViewControllerPtr root = makeViewController<ViewController>();
    auto navigation = makeViewController<NavigationController>(root);
    navigation->resize(320, 568);
    navigation->show();
    auto screen = MainStoryboard::storyboard().instantiate<RecordScreenViewController>(
        QStringLiteral("RecordScreenViewController"));
    screen->setRootViewController(root.get());
    navigation->pushViewController(screen, false);
    QTimer::singleShot(0, screen.get(), [&screen] {
        screen->recordButtonAction();
        std::printf("recording\n");
        std::fflush(stdout);
    });
    const int rc = app.exec();
    std::printf("quit\n");
    std::fflush(stdout);
    return rc;
}
