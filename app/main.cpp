#include "MainStoryboard.h"
#include "MainWindow.h"
#include "UiFont.h"

#include <QApplication>

int main(int argc, char** argv)
{
    MainWindow::prepareDesktopScale();
    QApplication app(argc, argv);
    UiFont::installApplicationFont();
    MainStoryboard::install();
    MainWindow window;
    window.setRootViewController(MainStoryboard::storyboard().instantiateInitialViewController());
    window.show();
    return app.exec();
}
