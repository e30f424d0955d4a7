#include "MainWindow.h"

#include "DesktopKeys.h"
#include "DesktopScale.h"
#include "NativeWindowLoss.h"
#include "OverlayHost.h"
#include "QuitAfterWork.h"
#include "StatusBar.h"
#include "UiFont.h"
#include "X11Desktop.h"

#include <QCloseEvent>
#include <QPointer>
#include <QScreen>
#include <QtDebug>

#include <algorithm>

namespace {
QPointer<MainWindow>& currentWindow()
{
    static QPointer<MainWindow> window;
    return window;
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setFixedSize(kCanvasWidth, kCanvasHeight);
    setWindowTitle(QStringLiteral("Vantelor"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setFont(UiFont::system(14));
    statusBar_ = new StatusBar(this);
    statusBar_->setGeometry(0, 0, kCanvasWidth, StatusBar::kHeight);
    currentWindow() = this;
    OverlayHost::setWindow(this);
    DesktopKeys::install(this);
    loss_ = std::make_unique<NativeWindowLoss>(this, [this] {
        qWarning() << "The window was destroyed by another program; quitting as on a close";
        quitAfterWork();
    });
}

MainWindow::~MainWindow()
{
    if (root_ && root_->parentWidget() == this)
        root_->setParent(nullptr);
}

MainWindow* MainWindow::current()
{
    return currentWindow();
}

void MainWindow::setRootViewController(const ViewControllerPtr& root)
{
    if (root_) {
        if (isVisible())
            root_->beginAppearanceTransition(false, false);
        root_->hide();
        root_->setParent(nullptr);
        if (isVisible())
            root_->endAppearanceTransition();
    }
    root_ = root;
    if (!root_)
        return;
    root_->setParent(this);
    root_->setGeometry(rect());
    root_->loadViewIfNeeded();
    if (isVisible())
        root_->beginAppearanceTransition(true, false);
    root_->show();
    statusBar_->raise();
    if (isVisible())
        root_->endAppearanceTransition();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        keepInAvailableArea();
    if (root_ && !root_->isOnScreen()) {
        root_->beginAppearanceTransition(true, false);
        root_->endAppearanceTransition();
    }
}

// A window manager places a new window itself, title bar and all, within the area the desktop's
// panels leave. Without one, Qt centres it in that area only when it is well smaller than the area;
// a larger one goes to the screen's corner, under a top or side panel, so it goes to the top of the
// area instead. (Under a window manager a position given here would be the content's, with the
// title bar above it, under a top panel.)
void MainWindow::keepInAvailableArea()
{
    const QScreen* screen = this->screen();
    if (!screen || testAttribute(Qt::WA_Moved) || X11Desktop::hasWindowManager())
        return;
    const QRect available = screen->availableGeometry();
    if (available.contains(frameGeometry()))
        return;
    move(available.x() + std::max(0, (available.width() - frameGeometry().width()) / 2), available.y());
}

void MainWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (root_ && root_->isOnScreen() && !isVisible()) {
        root_->beginAppearanceTransition(false, false);
        root_->endAppearanceTransition();
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QuitAfterWork& quit = QuitAfterWork::shared();
    if (quit.isFinishing()) {
        event->accept();
        return;
    }
    // Stays until the work wrapped up; closing it again meanwhile changes nothing.
    event->ignore();
    quitAfterWork();
}

void MainWindow::quitAfterWork()
{
    QuitAfterWork& quit = QuitAfterWork::shared();
    if (!quit.isQuitting())
        quit.quit();
}

void MainWindow::prepareDesktopScale(int argc, char** argv)
{
    DesktopScale::prepare(argc, argv);
}
