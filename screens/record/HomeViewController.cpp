/*
 * Runs the root screen's start-up. When its view loads, it hides the navigation bar, starts a
 * silent log-in for the remembered account and sets the shared alert look. On the first run it
 * then overlays the recording guide and pushes the record screen at once; on later runs it plays a
 * timed welcome animation whose end pushes that screen. Log-in results come back through
 * ServiceBaseDelegate, and only the current request's success starts a session. Welcome steps run
 * on main-queue timers tied to this controller.
 */
#include "HomeViewController.h"

#include "AlertView.h"
#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "Keychain.h"
#include "LoginHandoff.h"
#include "LoginService.h"
#include "LoginSession.h"
#include "MainQueue.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "RecordScreenViewController.h"
#include "StatusBar.h"
#include "StoryboardSegue.h"
#include "UiFont.h"
#include "UiImage.h"
#include "UserDefaults.h"

#include <QDebug>

namespace {

// Loads frames first through last inclusive: pre_%1.png with 0 and 5 gives six frames, pre_0 to
// pre_5. If first is above last, no frames are loaded.
std::vector<QPixmap> images(const QString& format, int first, int last)
{
    std::vector<QPixmap> frames;
    for (int i = first; i <= last; ++i)
        frames.push_back(UiImage::named(format.arg(i)));
    return frames;
}

} // namespace

HomeViewController::HomeViewController()
{
    setObjectName(QStringLiteral("ViewController"));
}

// Defaulted here, where LoginService and RecordScreenViewController are complete, as the
// smart-pointer members require.
HomeViewController::~HomeViewController() = default;

void HomeViewController::viewDidLoad()
{
    animationView_ = new QWidget(this);
    animationView_->setObjectName(QStringLiteral("animationView"));
    animationView_->setGeometry(0, 0, 320, 568);
    // Clicks pass through it; its size later sets the record screen's frame.
    animationView_->setAttribute(Qt::WA_TransparentForMouseEvents);

    GlobalFunction::sharedGlobalFunction().setNavigationBarBackgroundOnController(this, QString());
    if (NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);

    // The request only starts here; its answer comes later on the main thread.
    loginOnBackground();

    const std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst();
    // A missing settings record and an unset flag both take the welcome path.
    if (setting && setting->firstTimeRunApp().value_or(false)) {
        guideView_ = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
            QStringLiteral("RecordScreenGuideViewController"));
        // The guide is overlaid only when both a navigation controller and the guide exist;
        // guideView_ keeps it alive.
        if (NavigationController* navigation = navigationController(); navigation && guideView_) {
            guideView_->setGeometry(navigation->rect());
            guideView_->loadViewIfNeeded();
            navigation->addOverlay(guideView_.get());
        }
        AppConfigSetting updated = *setting;
        updated.setFirstTimeRunApp(false);
        if (!updated.save())
            qWarning().noquote() << "Cannot store that the application has run once";
        // The returned instance is not used; the call makes the shared manager exist before the
        // record screen does.
        MediaFileManager::sharedMediaFileManager();
        applyCustomAlertAppearance();
        // On the first run the record screen is pushed at once, under the guide; later runs push
        // it from endWelcome.
        addRecordView();
    } else {
        MediaFileManager::sharedMediaFileManager();
        applyCustomAlertAppearance();
        showWelcomeView();
    }
    setAutoFillBackground(false);
}

void HomeViewController::viewWillAppear(bool)
{
    if (NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

// ---- background log-in

void HomeViewController::loginOnBackground()
{
    const QString account = UserDefaults::standard().stringForKey(QStringLiteral("account"));
    // With no remembered account, no request is made.
    if (account.isEmpty())
        return;
    Keychain::shared().passwordForService(
        AppGlobalVar::keychainService, account, this, [this, account](std::optional<QString> password) {
            if (!password)
                return;
            // A running request is cancelled and replaced. serviceFinished ignores any service
            // that is not the current one, so only the newest answer counts.
            if (loginService_) {
                loginService_->cancel();
                loginService_.reset();
            }
            loginService_ = std::make_unique<LoginService>(account, *password);
            loginService_->setDelegate(this);
            loginService_->start();
        });
}

void HomeViewController::serviceFinished(ServiceBase* service)
{
    // A nonzero code from the current service is dropped without notice.
    if (!loginService_ || service != loginService_.get() || service->code() != 0)
        return;
    LoginSession::begin(*loginService_);
}

void HomeViewController::serviceFailed(ServiceBase*, const ServiceError&)
{
    qDebug() << "nothing to do";
}

// ---- welcome animation

void HomeViewController::showWelcomeView()
{
    auto* welcome = new QWidget(this);
    welcome->setObjectName(QStringLiteral("welcomeView"));
    welcome->setGeometry(0, 0, 320, 568);
    // welcomeView_ is a QPointer, so it reads null once endWelcome's deleteLater has run.
    welcomeView_ = welcome;
    welcomePreImageView_ = new ImageView(welcome);
    welcomePreImageView_->setGeometry(0, 0, 320, 568);
    welcomeCameraImageView_ = new ImageView(welcome);
    welcomeCameraImageView_->setImageNamed(QStringLiteral("pre_5.png")); // what stays after the animation
    welcomeLightImageView_ = new ImageView(welcome);
    welcome->show();
    welcome->raise();

    rePositionWelcome();
    StatusBar::setHidden(true);

    welcomeCameraImageView_->setAnimationImages(images(QStringLiteral("pre_%1.png"), 0, 5));
    welcomeCameraImageView_->setAnimationDuration(kCameraSeconds);
    welcomeCameraImageView_->setAnimationRepeatCount(1);
    welcomeCameraImageView_->startAnimating();

    // Starts when the camera animation ends, at 0.4 s; the guard covers the welcome widgets having
    // been deleted by then.
    mainQueue().after(kCameraSeconds, this, [this] {
        if (!welcomeLightImageView_)
            return;
        welcomeLightImageView_->setAnimationImages(images(QStringLiteral("pre_light%1.png"), 1, 2));
        welcomeLightImageView_->setAnimationDuration(kLightSeconds);
        welcomeLightImageView_->setAnimationRepeatCount(0);
        welcomeLightImageView_->startAnimating();
    });
    // Timed from the start, so the light loops for about 3.1 s before endWelcome stops it.
    mainQueue().after(kWelcomeSeconds, this, [this] { endWelcome(); });
}

void HomeViewController::rePositionWelcome()
{
    if (!welcomePreImageView_)
        return;
    // The canvas is always the 4-inch screen's 568 points.
    welcomePreImageView_->setImageNamed(QStringLiteral("pre_bg5.png"));
    GlobalFunction::sharedGlobalFunction().adaptViewPosition(welcomeView_);
    const QRect background = welcomePreImageView_->geometry();
    const int applicationFrameHeight = MainWindow::kCanvasHeight - StatusBar::frame().height();
    // Centres the camera over the area below the status bar, then moves it down 29. With a 568
    // canvas, a 20-point status bar and a 568-high background: (548 - 568) * 0.5 + 29 = 19.
    const int y = static_cast<int>((applicationFrameHeight - background.height()) * 0.5 + 29);
    const QRect frame(background.x(), y, background.width(), background.height());
    welcomeCameraImageView_->setGeometry(frame);
    welcomeLightImageView_->setGeometry(frame);
}

void HomeViewController::endWelcome()
{
    if (welcomeLightImageView_)
        welcomeLightImageView_->stopAnimating();
    // deleteLater frees the welcome widgets after the current event; their QPointers then read
    // null.
    if (welcomeView_)
        welcomeView_->deleteLater();
    StatusBar::setHidden(false);
    const QRect statusBar = StatusBar::frame();
    QRect frame = geometry();
    // setTop keeps the bottom edge, so the view shrinks. With a status bar at y 0 and 20 high, the
    // top becomes 20.
    frame.setTop(statusBar.y() + statusBar.height());
    setGeometry(frame);
    addRecordView();
}

// ---- the record screen

void HomeViewController::addRecordView()
{
    recordScreenController_ = MainStoryboard::storyboard().instantiate<RecordScreenViewController>(
        QStringLiteral("RecordScreenViewController"));
    if (!recordScreenController_)
        return;
    recordScreenController_->setGeometry(0, 0, animationView_->width(), animationView_->height());
    // The record screen reaches the navigation controller through this root for its HUD, guide and
    // edit screens.
    recordScreenController_->setRootViewController(this);
    StatusBar::setHidden(false);
    StatusBar::setStyle(StatusBar::Style::LightContent);
    if (NavigationController* navigation = navigationController())
        navigation->pushViewController(recordScreenController_, false);
}

void HomeViewController::applyCustomAlertAppearance()
{
    // Changes the shared appearance in place; both start-up paths run this before the record
    // screen is added.
    AlertAppearance& look = AlertView::appearance();
    look.contentInsets = QMargins(18, 12, 18, 12);
    look.backgroundImage = QStringLiteral("custom-dialog-background");
    look.cancelButtonBackgroundImage = QStringLiteral("custom-button-normal");
    look.buttonBackgroundImage = QStringLiteral("custom-cancel-normal");
    look.buttonCapInsets = QMargins(8, 20, 8, 20);
    look.titleFont = UiFont::boldSystem(18);
    look.titleColor = Qt::white;
    look.titleShadowColor = Qt::black;
    look.titleShadowOffset = QPoint(0, -1);
    look.messageFont = UiFont::system(14);
    look.messageColor = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    look.messageShadowColor = Qt::black;
    look.messageShadowOffset = QPoint(0, -1);
    look.buttonTitleFont = UiFont::boldSystem(16);
    look.buttonTitleColor = Qt::white;
    look.buttonTitleShadowColor = Qt::black;
    look.buttonTitleShadowOffset = QPoint(0, -1);
}

void HomeViewController::prepareForSegue(StoryboardSegue& segue, const QVariant&)
{
    if (segue.identifier() != QLatin1String("LoginSegueId"))
        return;
    // Made before the destination check and captured by the success handler, so the same instance
    // is pushed after log-in.
    ViewControllerPtr userInfo =
        MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(QStringLiteral("UserInfoViewController"));
    auto* login = segue.destinationAs<LoginHandoff>();
    if (!login)
        return;
    login->setIsPushFromPreviousController(true);
    // The handler holds a QPointer, so it does nothing once this controller is gone.
    const QPointer<HomeViewController> self(this);
    login->setSuccessHandler([self, userInfo] {
        if (self && self->navigationController() && userInfo)
            self->navigationController()->pushViewController(userInfo, false);
    });
}
