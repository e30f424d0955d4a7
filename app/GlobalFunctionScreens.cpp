/*
 * Builds the shared screen pieces: title labels and back buttons in the navigation bar or in a
 * screen's own header, text HUDs, and banners that slide in from the top. Banners are ErrorBanner
 * children tracked by two dynamic properties. kNoticeProperty marks notices, so new ones can stack
 * below them, and kLeavingProperty marks a banner already sliding out, so slideOutAndRemove runs
 * only once per banner. Delayed steps hold QPointer guards, so a banner deleted early simply ends
 * its course. systemVersion returns 7.0, so every old-system branch here is skipped.
 */
#include "GlobalFunction.h"

#include "Animation.h"
#include "Button.h"
#include "DesktopKeys.h"
#include "ErrorBanner.h"
#include "ImageView.h"
#include "MainQueue.h"
#include "NavigationController.h"
#include "NavigationBar.h"
#include "Notification.h"
#include "NotificationCenter.h"
#include "ProgressHUD.h"
#include "TextField.h"
#include "UiFont.h"
#include "UiImage.h"

#include <QLabel>
#include <QPointer>

namespace {
constexpr double kModernSystem = 7.0;

bool isOldSystem()
{
    return GlobalFunction::systemVersion() < kModernSystem;
}

constexpr char kNoticeProperty[] = "vantelorNotice";
constexpr char kLeavingProperty[] = "vantelorLeaving";

// Notices on their way in or held in the window: a new one goes below them.
int noticesShownIn(QWidget* window)
{
    int shown = 0;
    // Only direct children of the window count, and only those that carry the notice mark and
    // aren't leaving. Error banners never get the mark.
    for (auto* banner : window->findChildren<ErrorBanner*>(Qt::FindDirectChildrenOnly))
        if (banner->property(kNoticeProperty).toBool() && !banner->property(kLeavingProperty).toBool())
            ++shown;
    return shown;
}

void slideOutAndRemove(const QPointer<ErrorBanner>& banner)
{
    // A notice's tap and its hold timer both lead here, and the leaving mark makes the second call
    // return at once.
    if (!banner || banner->property(kLeavingProperty).toBool())
        return;
    banner->setProperty(kLeavingProperty, true);
    // The hidden frame is one banner height above the top edge, the same place the banner started
    // from.
    const QRect hidden(0, -ErrorBanner::kHeight, ErrorBanner::kWidth, ErrorBanner::kHeight);
    Animation::animate(GlobalFunction::kBannerSlideSeconds, {Animation::frame(banner, hidden)}, [banner] {
        if (!banner)
            return;
        banner->hide();
        // Taking the banner out of its parent at once keeps it out of findChildren while
        // deleteLater waits.
        banner->setParent(nullptr);
        banner->deleteLater();
    }, banner);
}

QLabel* makeTitleLabel(const QString& title, QWidget* parent, int width)
{
    auto* label = new QLabel(title, parent);
    label->resize(width, 44);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(UiFont::boldSystem(20));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

Button* makeBackButton(QWidget* parent, const QSize& size, std::function<void()> action)
{
    auto* button = new Button(parent);
    button->setObjectName(QStringLiteral("BackButton"));
    DesktopKeys::setRole(button, DesktopKeys::Role::Back);
    button->resize(size);
    button->setImageNamed(QStringLiteral("navigationBar_BckButton.png"), {Button::Normal});
    button->setImageNamed(QStringLiteral("navigationBar_BckButton_Highlight.png"),
                          {Button::Highlighted, Button::Selected});
    // The button is the connection's context, so the connection ends with the button. An empty
    // action is skipped.
    QObject::connect(button, &Button::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}
} // namespace

double GlobalFunction::systemVersion()
{
    return kModernSystem;
}

void GlobalFunction::setNavigationBarBackgroundOnController(ViewController* controller, const QString& title) const
{
    if (!controller)
        return;
    if (NavigationController* navigation = controller->navigationController())
        navigation->navigationBar()->setBackgroundImage(UiImage::named(QStringLiteral("navigationBar.png")));
    // Only a null title skips the label, so an empty but non-null title still gets one.
    if (title.isNull())
        return;
    // The old title view is deleted first, so replacing the title leaves no old label behind as a
    // child of the controller.
    delete controller->navigationItem().titleView;
    controller->navigationItem().titleView = makeTitleLabel(title, controller, 100);
    // The new view starts hidden. Only when this controller is the top screen is the bar asked to
    // show the item again, which picks up the new view.
    controller->navigationItem().titleView->hide();
    if (NavigationController* navigation = controller->navigationController();
        navigation && navigation->topViewController() == controller)
        navigation->navigationBar()->showItem(&controller->navigationItem());
}

Button* GlobalFunction::setBackButtonOnController(ViewController* controller, std::function<void()> action) const
{
    if (!controller)
        return nullptr;
    delete controller->navigationItem().leftBarButtonItem;
    Button* button = makeBackButton(controller, QSize(57, 44), std::move(action));
    button->hide();
    controller->navigationItem().leftBarButtonItem = button;
    if (NavigationController* navigation = controller->navigationController();
        navigation && navigation->topViewController() == controller)
        navigation->navigationBar()->showItem(&controller->navigationItem());
    return button;
}

QLabel* GlobalFunction::serHeader(ViewController* controller, QWidget* header, const QString& title,
                                  std::function<void()> action) const
{
    if (!controller || !header)
        return nullptr;
    auto* background = new ImageView(header);
    background->setObjectName(QStringLiteral("HeaderBackground"));
    background->setImageNamed(QStringLiteral("navigationBar.png"));
    background->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    background->setGeometry(0, 0, header->width(), header->height());
    background->show();
    background->lower();
    adaptViewPosition(header);
    QLabel* label = makeTitleLabel(title, header, 200);
    // The label is centred by hand: a 320-wide header puts the 200-wide label at x 60.
    label->move((header->width() - 200) / 2, 0);
    label->show();
    // The guard stops the action from running once the controller is destroyed, even if the button
    // outlives it.
    QPointer<ViewController> guard(controller);
    Button* back = makeBackButton(header, QSize(55, 44), [guard, action = std::move(action)] {
        if (guard && action)
            action();
    });
    back->move(1, 0);
    back->show();
    return label;
}

void GlobalFunction::textFiledWordLimited(const Notification& notification) const
{
    if (notification.name != TextField::textDidChangeNotification || !notification.object)
        return;
    // The object is taken to be the TextField the observer was registered for, and its tag serves
    // as maxLength, so a negative tag leaves the field unlimited.
    auto* field = static_cast<TextField*>(const_cast<void*>(notification.object));
    const bool chineseInput = TextField::primaryInputLanguage() == QLatin1String("zh-Hans");
    const QString cut = limitedText(field->text(), field->tag(), field->hasMarkedText(), chineseInput);
    // A field within its limit is left untouched.
    if (cut != field->text())
        field->setText(cut);
}

void GlobalFunction::observeTextFiledWordLimit(TextField* field) const
{
    if (!field)
        return;
    // The observer calls through sharedGlobalFunction() instead of capturing this, so it depends
    // only on the singleton.
    NotificationCenter::defaultCenter().addObserver(
        field, TextField::textDidChangeNotification,
        [](const Notification& notification) { sharedGlobalFunction().textFiledWordLimited(notification); }, field);
}

void GlobalFunction::removeTextFiledWordLimitObserver(TextField* field) const
{
    if (field)
        NotificationCenter::defaultCenter().removeObserver(field, TextField::textDidChangeNotification);
}

void GlobalFunction::initSearchBar(QWidget* searchBar) const
{
    if (!searchBar)
        return;
    // Only a direct child with that object name is removed. A bar without one still gets the clear
    // background.
    if (QWidget* background = searchBar->findChild<QWidget*>(QStringLiteral("SearchBarBackground"),
                                                             Qt::FindDirectChildrenOnly))
        delete background;
    searchBar->setAutoFillBackground(false);
    searchBar->setAttribute(Qt::WA_TranslucentBackground);
}

ViewController* GlobalFunction::getViewController(NavigationController* navigation, const QString& className) const
{
    return navigation ? navigation->firstViewControllerOfClass(className) : nullptr;
}

void GlobalFunction::adaptViewPosition(QWidget* view) const
{
    // With systemVersion fixed at 7.0, this move never runs.
    if (view && isOldSystem())
        view->move(view->x(), view->y() - NavigationBar::kStatusBarHeight);
}

void GlobalFunction::adaptViewPositionAndSize(QWidget* view) const
{
    adaptViewPosition(view);
    if (view && isOldSystem())
        view->resize(view->width(), view->height() + NavigationBar::kStatusBarHeight);
}

void GlobalFunction::showHUDSingleText(const QString& text, ViewController* controller) const
{
    showHUDSingleText(text, 1.5, controller);
}

void GlobalFunction::showHUDSingleText(const QString& text, double seconds, ViewController* controller) const
{
    NavigationController* navigation = controller ? controller->navigationController() : nullptr;
    if (!navigation)
        return;
    auto* hud = new ProgressHUD(navigation);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(text);
    hud->setMargin(10);
    hud->setYOffset(150);
    // The HUD is parented to the navigation controller and is removed once it is hidden, so no
    // caller needs to keep the pointer.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->show(true);
    hud->hide(true, seconds);
}

void GlobalFunction::showErrorAlertFromTop(const QString& message, ViewController* controller) const
{
    if (!controller)
        return;
    auto* banner = new ErrorBanner(message, controller);
    // The banner starts one height above the view and slides to just below the status bar. Its
    // whole course takes 0.25 + 2 + 0.25 = 2.5 s.
    banner->move(0, -ErrorBanner::kHeight);
    banner->show();
    banner->raise();
    const int shownY = isOldSystem() ? 0 : NavigationBar::kStatusBarHeight;
    const QRect shown(0, shownY, ErrorBanner::kWidth, ErrorBanner::kHeight);
    const QPointer<ErrorBanner> guard(banner);
    // The hold timer starts only when the slide-in has finished and the banner still exists, and
    // the banner is the timer's context.
    Animation::animate(kBannerSlideSeconds, {Animation::frame(banner, shown)}, [guard] {
        if (guard)
            mainQueue().after(kBannerHoldSeconds, guard, [guard] { slideOutAndRemove(guard); });
    }, banner);
}

void GlobalFunction::showNoticeFromTop(const QString& message, QWidget* window) const
{
    if (!window)
        return;
    // The offset is worked out before the new banner exists, so it doesn't count itself. With two
    // notices shown, it lands two banner heights below the status bar.
    const int top = (isOldSystem() ? 0 : NavigationBar::kStatusBarHeight) + noticesShownIn(window) * ErrorBanner::kHeight;
    auto* banner = new ErrorBanner(message, window);
    banner->setProperty(kNoticeProperty, true);
    banner->move(0, -ErrorBanner::kHeight);
    banner->show();
    banner->raise();
    const QPointer<ErrorBanner> guard(banner);
    // A tap can end the notice early, before its hold time is up.
    QObject::connect(banner, &ErrorBanner::tapped, banner, [guard] { slideOutAndRemove(guard); });
    const QRect shown(0, top, ErrorBanner::kWidth, ErrorBanner::kHeight);
    Animation::animate(kBannerSlideSeconds, {Animation::frame(banner, shown)}, [guard] {
        if (guard)
            mainQueue().after(kNoticeHoldSeconds, guard, [guard] { slideOutAndRemove(guard); });
    }, banner);
}
