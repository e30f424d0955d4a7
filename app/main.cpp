#include "AppBundle.h"
#include "AppDelegate.h"
#include "ApplicationLifecycle.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppBundle::displayName());
    QApplication::setOrganizationDomain(QStringLiteral("vantelor.com"));
    QApplication::setApplicationVersion(AppBundle::version());
    ApplicationLifecycle::install();

    AppDelegate delegate;
    delegate.didFinishLaunching();

    QWidget window;
    window.resize(320, 568);
    delegate.setWindow(&window);
    window.show();
    return app.exec();
}
