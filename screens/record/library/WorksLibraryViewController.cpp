/*
 * Builds the works library: a background, a header with a back button and three tabs, and three
 * child screens from the main storyboard placed below the header, one visible at a time. showTab
 * is the one path that switches the visible screen, marks the active tab image and sends
 * appearance transitions while the library is on screen. shown_ records the visible screen and is
 * what appearanceChildren reports. The picture folders also hear of each library appearance while
 * hidden. A flag set from outside makes the next appearance reload the upload list and switch to
 * it.
 */
#include "WorksLibraryViewController.h"

#include "Button.h"
#include "DesktopKeys.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "MainStoryboard.h"
#include "NavigationController.h"
#include "PictureFolderHandoff.h"
#include "StoryboardSegue.h"
#include "UploadListHandoff.h"
#include "VideoWorksViewController.h"

namespace {

// Child screens fill from their top down to this height, so the video lists and folders get 568 -
// 44 = 524 and the upload list 568 - 64 = 504.
constexpr int kWidth = 320;
constexpr int kHeight = 568;
constexpr QRect kHeaderFrame(0, 20, kWidth, 44);
constexpr int kListTop = 44;   // the video lists and the picture folders
constexpr int kUploadTop = 64; // the upload list

// Each tab has a plain and a highlighted image; showTab marks the active tab by swapping these
// images rather than by button state.
const QString kVideoButton = QStringLiteral("works_video_button.png");
const QString kVideoButtonHighlight = QStringLiteral("works_video_button_highlight.png");
const QString kPhotoButton = QStringLiteral("works_photo_button.png");
const QString kPhotoButtonHighlight = QStringLiteral("works_photo_button_highlight.png");
const QString kUploadButton = QStringLiteral("works_uploadMgr_button.png");
const QString kUploadButtonHighlight = QStringLiteral("works_uploadMgr_button_highlight.png");

// Tabs are 88 by 44; placed at x 55, 143 and 231 they sit side by side right of the 55-wide back
// button and end at 319, inside the 320 width.
Button* makeTab(QWidget* header, const QString& name, int x, const QString& image)
{
    auto* button = new Button(header);
    button->setObjectName(name);
    button->setGeometry(x, 0, 88, 44);
    button->setImageNamed(image);
    return button;
}

} // namespace

WorksLibraryViewController::WorksLibraryViewController()
{
    setObjectName(QStringLiteral("WorksLibraryViewController"));
}

void WorksLibraryViewController::viewDidLoad()
{
    bgView_ = new ImageView(this);
    bgView_->setObjectName(QStringLiteral("bgView"));
    bgView_->setGeometry(0, 0, kWidth, kHeight);
    static_cast<ImageView*>(bgView_)->setImageNamed(QStringLiteral("viewBackground.png"));

    headerView_ = new QWidget(this);
    headerView_->setObjectName(QStringLiteral("headerView"));
    headerView_->setGeometry(kHeaderFrame);
    auto* headerBackground = new ImageView(headerView_);
    headerBackground->setGeometry(0, 0, kWidth, 44);
    headerBackground->setImageNamed(QStringLiteral("navigationBar.png"));
    headerBackground->setContentMode(ImageView::ContentMode::ScaleAspectFill);

    auto* back = new Button(headerView_);
    back->setObjectName(QStringLiteral("backButton"));
    DesktopKeys::setRole(back, DesktopKeys::Role::Back);
    back->setGeometry(0, 0, 55, 44);
    back->setImageNamed(QStringLiteral("navigationBar_BckButton.png"));
    // One highlighted image covers both the pressed and the selected state.
    back->setImageNamed(QStringLiteral("navigationBar_BckButton_Highlight.png"), {Button::Highlighted, Button::Selected});
    connect(back, &Button::clicked, this, [this] { backAction(nullptr); });

    // Only the video tab starts highlighted because the video screen is the one shown first;
    // showTab keeps the images in step afterwards.
    worksVideoButton_ = makeTab(headerView_, QStringLiteral("worksVideoButton"), 55, kVideoButtonHighlight);
    worksPhotoButton_ = makeTab(headerView_, QStringLiteral("worksPhotoButton"), 143, kPhotoButton);
    uploadMgrButton_ = makeTab(headerView_, QStringLiteral("uploadMgrButton"), 231, kUploadButton);
    connect(worksVideoButton_, &Button::clicked, this, [this] { videoLibraryAction(worksVideoButton_); });
    connect(worksPhotoButton_, &Button::clicked, this, [this] { pictureLibraryAction(worksPhotoButton_); });
    connect(uploadMgrButton_, &Button::clicked, this, [this] { uploadManageAction(uploadMgrButton_); });

    GlobalFunction& global = GlobalFunction::sharedGlobalFunction();
    global.adaptViewPosition(headerView_);
    global.adaptViewPosition(bgView_);

    Storyboard& board = MainStoryboard::storyboard();
    // Any of the three may come back null; each later use checks for that.
    videoWorksController_ = board.instantiate<VideoWorksViewController>(QStringLiteral("VideoWorksViewController"));
    photoWorksController_ = board.instantiateViewControllerWithIdentifier(QStringLiteral("PhotoWorksViewController"));
    uploadManagerController_ = board.instantiateViewControllerWithIdentifier(QStringLiteral("UploadManagerViewController"));

    // Only the video screen is added as a child controller and shown here. The other two get just
    // a parent view controller and stay hidden until showTab picks them.
    if (videoWorksController_) {
        videoWorksController_->setParent(this);
        videoWorksController_->setGeometry(0, kListTop, kWidth, kHeight - kListTop);
        addChildViewController(videoWorksController_);
        // Stacking under the header keeps the header and its tabs drawn above the screen.
        videoWorksController_->stackUnder(headerView_);
        videoWorksController_->show();
        // Set directly with no appearance transition; from here on appearanceChildren returns this
        // screen.
        shown_ = videoWorksController_.get();
    }
    // The upload list starts 20 lower than the other two screens, at 64 instead of 44.
    for (auto [screen, top] : {std::pair{photoWorksController_.get(), kListTop},
                               std::pair{uploadManagerController_.get(), kUploadTop}}) {
        if (!screen)
            continue;
        screen->setParentViewController(this);
        screen->setParent(this);
        screen->setGeometry(0, top, kWidth, kHeight - top);
        screen->hide();
    }
}

std::vector<ViewController*> WorksLibraryViewController::appearanceChildren() const
{
    // Returns at most one screen, the visible one, and nothing if none is shown, e.g. when the
    // chosen screen failed to instantiate.
    if (shown_)
        return {shown_};
    return {};
}

void WorksLibraryViewController::viewWillAppear(bool animated)
{
    tellPictureFoldersWillAppear(animated);
    if (NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, animated);
    // The flag is used once: the list is reloaded before it becomes visible, and clearing it lets
    // later appearances keep the user's tab. If the cast fails, the tab still switches.
    if (showUploadManagerView_) {
        if (auto* uploads = dynamic_cast<UploadListHandoff*>(uploadManagerController_.get()))
            uploads->reloadTableViewData();
        uploadManageAction(uploadMgrButton_);
        showUploadManagerView_ = false;
    }
}

// The picture folders hear of every appearance of the library, also while another tab is shown
// (they read their folders again then); the shown tab gets its calls with the library's.
void WorksLibraryViewController::tellPictureFoldersWillAppear(bool animated)
{
    ViewController* photos = photoWorksController_.get();
    // When the folders are the shown tab they already get the library's own calls through
    // appearanceChildren, so a second pair here is skipped.
    if (!photos || photos == shown_)
        return;
    // An appearance begins, then a disappearance begins, and one end call closes both; the screen
    // stays hidden throughout.
    photos->beginAppearanceTransition(true, animated);
    photos->beginAppearanceTransition(false, animated);
    photos->endAppearanceTransition();
}

void WorksLibraryViewController::videoLibraryAction(QObject*)
{
    showTab(Tab::Video);
}

void WorksLibraryViewController::pictureLibraryAction(QObject*)
{
    showTab(Tab::Photo);
}

void WorksLibraryViewController::uploadManageAction(QObject*)
{
    showTab(Tab::Upload);
}

void WorksLibraryViewController::showTab(Tab tab)
{
    // Loads the view first so the tab buttons and screens exist even when this runs before the
    // library was ever shown, e.g. through showVideoUndistrubute.
    loadViewIfNeeded();
    // All three images are reset on each call, so exactly one tab ends up highlighted.
    worksVideoButton_->setImageNamed(tab == Tab::Video ? kVideoButtonHighlight : kVideoButton);
    worksPhotoButton_->setImageNamed(tab == Tab::Photo ? kPhotoButtonHighlight : kPhotoButton);
    uploadMgrButton_->setImageNamed(tab == Tab::Upload ? kUploadButtonHighlight : kUploadButton);

    ViewController* chosen = tab == Tab::Video ? static_cast<ViewController*>(videoWorksController_.get())
                           : tab == Tab::Photo ? photoWorksController_.get()
                                               : uploadManagerController_.get();
    // Choosing the tab already shown only refreshes the images and sends no transitions.
    if (chosen == shown_)
        return;
    // Screens whose view leaves or enters the library hear of it while the library is on screen.
    const bool onScreen = isOnScreen();
    if (shown_) {
        if (onScreen)
            shown_->beginAppearanceTransition(false, false);
        shown_->hide();
        if (onScreen)
            shown_->endAppearanceTransition();
    }
    // Updated even to null, so a screen that failed to load leaves nothing shown and
    // appearanceChildren empty.
    shown_ = chosen;
    if (!chosen)
        return;
    if (onScreen)
        chosen->beginAppearanceTransition(true, false);
    chosen->stackUnder(headerView_);
    chosen->show();
    if (onScreen)
        chosen->endAppearanceTransition();
}

void WorksLibraryViewController::showVideoUndistrubute()
{
    // The tab switch comes first; it loads the view and with it the video screen, which is then
    // told to show its local list.
    videoLibraryAction(nullptr);
    if (videoWorksController_)
        videoWorksController_->undistributeButtonAction(nullptr);
}

void WorksLibraryViewController::backAction(QObject*)
{
    if (NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void WorksLibraryViewController::prepareForSegue(StoryboardSegue& segue, const QVariant& sender)
{
    // Only the picture browser segue is handled; its sender carries the folder path as a string.
    if (segue.identifier() != QLatin1String("PictureBrowerSegueId"))
        return;
    // Skipped when the destination does not implement PictureFolderHandoff.
    if (auto* grid = segue.destinationAs<PictureFolderHandoff>())
        grid->setPictureFolderPath(sender.toString());
}
