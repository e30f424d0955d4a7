/*
 * Opens each storyboard scene as the application does and checks what a user would see. Every
 * visible widget must lie within the canvas and, when a desktop size is set in the environment,
 * within that screen's visible part. No widget may sit under another screen's header, every
 * self-drawing Button must differ from what lies behind it, and painting must raise no warnings.
 * Each Stop gives a scene, its handed data and an action. The fixture provides a fake server,
 * fresh store, media files and a signed-in session.
 */
#include "AlertView.h"
#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "ApplicationScenes.h"
#include "Button.h"
#include "EditVideoHandoff.h"
#include "EidtPictureViewController.h"
#include "FakeNetworkStatus.h"
#include "FakeWebServer.h"
#include "FillingPictrueInfoViewController.h"
#include "FillingVideInfoViewController.h"
#include "FillingVideoInfoHandoff.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "MediaComposition.h"
#include "MediaFileManager.h"
#include "MediaProbe.h"
#include "Mp4Fixture.h"
#include "NavigationController.h"
#include "PaintingWarnings.h"
#include "PictureCollectionViewController.h"
#include "PictureFolderHandoff.h"
#include "PictureImport.h"
#include "RenderedScreen.h"
#include "ScrollView.h"
#include "Store.h"
#include "TestHelpers.h"
#include "TextField.h"
#include "UiTestSupport.h"
#include "UploadManagerNoQueue.h"
#include "WorksLibraryViewController.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QPainter>
#include <QScreen>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <sys/mman.h>
#include <unistd.h>

using namespace ui_testing;

// The desktop case (VANTELOR_SCREEN_TOUR_DESKTOP=<width>x<height>): the offscreen platform gets
// one screen of that size, with no panel, and the window the scale the application chooses for it.
void beforeTestApplication()
{
    // Expects width x height, such as 1366x768; any other shape leaves the platform untouched.
    const QStringList sides = qEnvironmentVariable("VANTELOR_SCREEN_TOUR_DESKTOP").split(QLatin1Char('x'));
    if (sides.size() != 2)
        return;
    // One screen of the requested size at ratio 1 and 96 dpi, with no window frame margins.
    const QByteArray screens =
        QStringLiteral(R"({"windowFrameMargins": false, "screens": [{"name": "desktop", "x": 0, "y": 0, )"
                       R"("width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
            .arg(sides[0].toInt())
            .arg(sides[1].toInt())
            .toUtf8();
    // Qt reads platform arguments as Latin-1, so the file is handed over by a name that is ASCII
    // wherever the temporary folder lies: an anonymous file of this process, kept open for good.
    const int file = memfd_create("vantelor-tour-screen", 0);
    // If creating or writing the file fails, the default platform stays in place.
    if (file < 0 || write(file, screens.constData(), screens.size()) != screens.size())
        return;
    // The offscreen platform reads its screen from the descriptor's path under /proc.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=/proc/self/fd/" + QByteArray::number(file));
    // Scale overrides from the environment are removed before prepareDesktopScale runs.
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("VANTELOR_SCALE");
    MainWindow::prepareDesktopScale();
}

namespace {

// What a user sees of the window on a desktop screen: the window sits under a title bar, and a
// panel takes the bottom of the screen (together at least 60 pixels of its height). A screen too
// small for both leaves the window its full height under the title bar, over a panel that hides.
struct DesktopScreen {
    // Heights in screen pixels of the title bar above the window and of the panel at the bottom.
    static constexpr int kTitleBar = 32;
    static constexpr int kPanel = 28;

    QSize size; // pixels
    // The window's device pixel ratio; it turns window points into screen pixels.
    qreal scale = 1.0;

    static std::optional<DesktopScreen> fromEnvironment(const QWidget& window)
    {
        const QStringList sides = qEnvironmentVariable("VANTELOR_SCREEN_TOUR_DESKTOP").split(QLatin1Char('x'));
        if (sides.size() != 2)
            return std::nullopt;
        return DesktopScreen{QSize(sides[0].toInt(), sides[1].toInt()), window.devicePixelRatioF()};
    }

    // Whether the rectangle (window points) lies on the part of the screen the user sees.
    bool shows(const QRect& rect) const
    {
        // Pixels left under the title bar after the canvas; the panel takes up to 28 of them. For
        // a 768-pixel screen and a 568-point canvas at scale 1, room is 168 and the panel 28, so
        // rows 32 to 740 show. With room 10 the panel shrinks to 10, and with none it vanishes.
        const int room = size.height() - kTitleBar - int(std::ceil(MainWindow::kCanvasHeight * scale));
        const int panel = std::clamp(room, 0, kPanel);
        const QRectF visible(0, kTitleBar, size.width(), size.height() - kTitleBar - panel);
        const QRectF pixels(rect.x() * scale, kTitleBar + rect.y() * scale, rect.width() * scale, rect.height() * scale);
        // Half a pixel of slack on each side absorbs rounding at fractional scales.
        return visible.adjusted(-0.5, -0.5, 0.5, 0.5).contains(pixels);
    }

    QString name() const { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }
};

// The works a new user has after one recording and one imported picture.
struct Works {
    QString video;
    QString pictureFolder;
    QString picture;
    QString reencodedVideo; // its upload package lies beside it (".zip")
};

// One stop of the tour: a scene of the storyboard, what its opener hands it, and what the user
// does on it before looking.
struct Stop {
    const char* name;  // also the screenshot's file name
    const char* scene; // storyboard identifier
    std::function<void(ViewController&, const Works&)> hand;  // before it is shown
    std::function<void(ViewController&)> act = [](ViewController&) {}; // once it is on screen
};

void handVideo(ViewController& screen, const Works& works)
{
    // Screens that do not take a video handoff get nothing.
    if (auto* trim = dynamic_cast<EditVideoHandoff*>(&screen))
        trim->setVideoFilePath(works.video);
}

void handRange(ViewController& screen, const Works& works)
{
    auto* form = dynamic_cast<FillingVideoInfoHandoff*>(&screen);
    const std::optional<MediaInfo> info = MediaProbe::probe(works.video);
    // If the screen is not such a form, or the probe fails, nothing is handed.
    if (!form || !info)
        return;
    form->setVideoPath(works.video);
    form->setStartTime(0);
    // The selected range is the whole recording, from 0 to its probed duration.
    form->setStopTime(info->durationSeconds());
    form->setInputAsset(MediaComposition::range(works.video, *info, 0, info->durationSeconds()));
}

void handFolder(ViewController& screen, const Works& works)
{
    if (auto* grid = dynamic_cast<PictureFolderHandoff*>(&screen))
        grid->setPictureFolderPath(works.pictureFolder);
}

void handPicture(ViewController& screen, const Works& works)
{
    if (auto* edit = dynamic_cast<EidtPictureViewController*>(&screen))
        edit->setPicturePath(works.picture);
    // Each cast is tried separately, so both the edit screen and the form can receive the picture.
    if (auto* form = dynamic_cast<FillingPictrueInfoViewController*>(&screen))
        form->setPictureSelectForUpload({works.picture});
}

void nothing(ViewController&, const Works&) {}

// A published video waiting in the upload queue for Wi-Fi.
void queueUpload(ViewController&, const Works& works)
{
    // The re-encoded copy is queued; makeWorks placed its .zip package beside it.
    UploadManagerNoQueue::shareManager().newUploadTaskForVideo(
        works.reencodedVideo, true, QStringLiteral("第一次录屏"), QByteArrayLiteral("{}"),
        QStringLiteral("http://www.vantelor.com/upload/"), {});
}

void openCategories(ViewController& screen)
{
    if (auto* form = dynamic_cast<FillingVideInfoViewController*>(&screen))
        form->categoryButtonAction();
}

void selectForUpload(ViewController& screen)
{
    if (auto* grid = dynamic_cast<PictureCollectionViewController*>(&screen))
        grid->selectToUploadAction();
}

void openAlbums(ViewController& screen)
{
    if (auto* form = dynamic_cast<FillingPictrueInfoViewController*>(&screen))
        form->categoryButtonAction();
}

// The name dialog with a name typed: its confirming button is enabled.
void nameNewAlbum(ViewController& screen)
{
    auto* form = dynamic_cast<FillingPictrueInfoViewController*>(&screen);
    if (!form)
        return;
    form->createNewPhotoAlbumButtonAction();
    // Lets the dialog appear before its text field is looked up.
    runUntilMainQueueIdle();
    if (AlertView* alert = topAlert(); alert && alert->textField()) {
        // Delivered as a committed input-method event, the way typed text arrives, so the field
        // treats it as input.
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("夏天"));
        QCoreApplication::sendEvent(alert->textField(), &typed);
    }
}

// GoogleTest calls this to print a Stop, so failures show the stop's name.
void PrintTo(const Stop& stop, std::ostream* os)
{
    *os << stop.name;
}

// Instantiated with one of the library's tab actions, which it calls with no sender.
template <void (WorksLibraryViewController::*Tab)(QObject*)>
void libraryTab(ViewController& screen)
{
    if (auto* library = dynamic_cast<WorksLibraryViewController*>(&screen))
        (library->*Tab)(nullptr);
}

// The library and the two form screens appear several times with different actions.
// ScreenTourTable checks that every storyboard scene is listed at least once.
const Stop kStops[] = {
    {"home", "ViewController", nothing},
    {"record", "RecordScreenViewController", nothing},
    {"record-guide", "RecordScreenGuideViewController", nothing},
    {"library-videos", "WorksLibraryViewController", nothing},
    {"library-pictures", "WorksLibraryViewController", nothing,
     libraryTab<&WorksLibraryViewController::pictureLibraryAction>},
    {"library-uploads", "WorksLibraryViewController", nothing,
     libraryTab<&WorksLibraryViewController::uploadManageAction>},
    {"library-uploads-queued", "WorksLibraryViewController", queueUpload,
     libraryTab<&WorksLibraryViewController::uploadManageAction>},
    {"video-lists", "VideoWorksViewController", nothing},
    {"picture-folders", "PhotoWorksViewController", nothing},
    {"upload-list", "UploadManagerViewController", nothing},
    {"trim", "EditVideoViewController", handVideo},
    {"video-rotate", "RotateVideoViewController", nothing},
    {"video-form", "FillingVideInfoViewController", handRange},
    {"video-form-category", "FillingVideInfoViewController", handRange, openCategories},
    {"picture-grid", "PictureCollectionViewController", handFolder},
    {"picture-grid-select", "PictureCollectionViewController", handFolder, selectForUpload},
    {"picture-rotate", "EidtPictureViewController", handPicture},
    {"picture-form", "FillingPictrueInfoViewController", handPicture},
    {"picture-form-albums", "FillingPictrueInfoViewController", handPicture, openAlbums},
    {"picture-form-new-album", "FillingPictrueInfoViewController", handPicture, nameNewAlbum},
    {"picture-upload-guide", "PictureUploadGuideViewController", nothing},
    {"cellular-prompt", "UploadNetworkAlertViewController", nothing},
    {"login", "LoginViewController", nothing},
    {"register", "RegisterViewController", nothing},
    {"user-info", "UserInfoViewController", nothing},
    {"settings", "MoreViewController", nothing},
    {"web-page", "HelpViewController", nothing},
    {"feedback", "FeedbackViewController", nothing},
};

// The header bars of screens: the shared scaffold's "header" and the library's and record
// screen's "headerView".
bool isHeader(const QWidget* widget)
{
    return widget->objectName() == QLatin1String("header") || widget->objectName() == QLatin1String("headerView");
}

const ViewController* owningScreen(const QWidget* widget)
{
    // Starts at the widget itself, so a screen owns itself; null if no ancestor is a
    // ViewController.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* screen = qobject_cast<const ViewController*>(w))
            return screen;
    return nullptr;
}

// Whether the widget lies in the scrolling content of a scroll view or list, which may run past
// the canvas by design.
bool isScrolledContent(const QWidget* widget)
{
    // Stops at the window. A widget whose parent is a ScrollView counts, the widget itself
    // included. For other scroll areas a direct child such as the viewport does not count, but
    // anything inside it does.
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const ScrollView*>(w->parentWidget()))
            return true;
        if (qobject_cast<const QAbstractScrollArea*>(w->parentWidget()) && w != widget)
            return true;
    }
    return false;
}

// Whether a is drawn above b: of their two branches under their nearest common ancestor, a's
// comes later in the stacking order.
bool isAbove(const QWidget* a, const QWidget* b)
{
    // Root-first chains of ancestors, such as [window, a1, a] and [window, b1, b].
    QList<const QWidget*> chainA;
    for (const QWidget* w = a; w; w = w->parentWidget())
        chainA.prepend(w);
    QList<const QWidget*> chainB;
    for (const QWidget* w = b; w; w = w->parentWidget())
        chainB.prepend(w);
    int depth = 0;
    while (depth < chainA.size() && depth < chainB.size() && chainA[depth] == chainB[depth])
        ++depth;
    // For those chains depth ends at 1, so a1 and b1 are compared in the window's child list.
    if (depth == 0 || depth >= chainA.size() || depth >= chainB.size())
        return false; // unrelated, or one contains the other
    const QObjectList& siblings = chainA[depth - 1]->children();
    // Later in the children list is painted later, hence above.
    return siblings.indexOf(chainA[depth]) > siblings.indexOf(chainB[depth]);
}

// Surfaces that hide what lies under them: screens (a guide, a presented screen) and the panel
// of a dialog.
bool isSurface(const QWidget* widget)
{
    return qobject_cast<const ViewController*>(widget) || widget->objectName() == QLatin1String("AlertPanel");
}

// A surface laid over the widget hides it from the user.
bool isCoveredByAnotherScreen(const QWidget* widget, const QList<QWidget*>& all)
{
    const QRect rect = RenderedScreen::rectInWindow(widget);
    for (const QWidget* other : all) {
        // Only visible surfaces drawn above the widget count, and never one that contains it.
        if (!isSurface(other) || !other->isVisibleTo(other->window()) || other->isAncestorOf(widget) ||
            !isAbove(other, widget))
            continue;
        // The surface must cover the whole rectangle; a partial overlap does not hide the widget.
        if (RenderedScreen::rectInWindow(other).contains(rect))
            return true;
    }
    return false;
}

QString describe(const QWidget* widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        text += QLatin1Char('#') + widget->objectName();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget); button && !button->text().isEmpty())
        text += QLatin1String(" \"") + button->text() + QLatin1Char('"');
    const QRect r = RenderedScreen::rectInWindow(widget);
    return text + QStringLiteral(" at (%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A button that draws something of its own: a title, an image or a background.
bool drawsItself(const Button* button)
{
    // Any one of a title, image or background for the current state is enough.
    return !button->currentTitle().isEmpty() || !button->image(button->currentState()).isNull() ||
           !button->backgroundImage(button->currentState()).isNull();
}

class ScreenTourTest : public ::testing::TestWithParam<Stop> {
protected:
    static void SetUpTestSuite()
    {
        // Turns off the Qt WebEngine sandbox before any scene is installed.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // Installed once for the whole suite.
        ApplicationScenes::install();
    }

    void SetUp() override
    {
        // The maker's services answer as they do for a signed-in player.
        ASSERT_TRUE(server_.start());
        server_.useForServices();
        // Canned JSON for two service requests, so screens that fetch them receive data.
        server_.answer(QStringLiteral("GET /api/mobile.php?action=gameNav"),
                       FakeResponse::json(R"({"a":{"name":"其　　他","data":[{"name":"综合视频","id":"71"}]},)"
                                          R"("b":{"name":"其　　他","data":[{"name":"休闲","id":"72"}]}})"));
        server_.answer(QStringLiteral("GET /bus/photo/enroll.php"),
                       FakeResponse::json(R"({"albumCount":1,"photoCount":3,"album":[{"aid":"11","title":"游戏截图"}]})"));
        // A fresh folder per test, so no store state carries from one stop to the next.
        store_ = std::make_unique<Store>(testing_support::freshFolder(QStringLiteral("store")) + "/Vantelor.sqlite");
        ASSERT_TRUE(store_->open());
        // Order matters: the store becomes the default before the config and upload manager use
        // it, and files_ must exist before signIn creates the user's folder.
        Store::setDefaultStore(store_.get());
        AppConfigSetting::findOrCreate(*store_);
        network_.report(1); // no network: queued uploads wait
        engine_ = std::make_unique<UploadManagerNoQueue>(&network_, *store_);
        UploadManagerNoQueue::setShareManager(engine_.get());
        files_ = std::make_unique<MediaFileManager>(testing_support::freshFolder(QStringLiteral("Documents")));
        MediaFileManager::setSharedMediaFileManager(files_.get());
        signIn();
        makeWorks();
    }

    void TearDown() override
    {
        // Alerts are dismissed and the root screen cleared first, so screens go before the
        // services they use.
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->dismiss();
        window_.setRootViewController(nullptr);
        // Draining, waiting for the pool and draining again lets work that background tasks post
        // back finish while the managers still exist.
        runUntilMainQueueIdle();
        QThreadPool::globalInstance()->waitForDone();
        runUntilMainQueueIdle();
        // Each shared pointer is unset before the object it names is destroyed.
        UploadManagerNoQueue::setShareManager(nullptr);
        engine_.reset();
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
        MediaFileManager::setSharedMediaFileManager(nullptr);
        files_.reset();
        Store::setDefaultStore(nullptr);
        store_.reset();
    }

    void signIn()
    {
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        // Starts from a logged-out session so nothing of an earlier stop remains.
        session.cleanDataForLogout();
        session.setAccount(QStringLiteral("player@example.com"));
        session.setNickName(QStringLiteral("录屏玩家"));
        ASSERT_TRUE(session.setBid(QStringLiteral("10001")));
        session.setPersonalSpace(QStringLiteral("http://www.vantelor.com/space/10001"));
        session.setIsLogin(true);
        // Creates the per-user folders that makeWorks writes into.
        ASSERT_TRUE(files_->createUserDirectoryWithBid(session.bid()));
    }

    void makeWorks()
    {
        works_.video = files_->videoSaveDirectory() + QStringLiteral("/20260101_120000.mp4");
        // A 12-second 320x568 clip at 2 frames per second, in two colours.
        Mp4Fixture::Recipe recipe;
        recipe.size = QSize(320, 568);
        recipe.durationSeconds = 12.0;
        recipe.fpsNum = 2;
        recipe.colour = QColor(40, 90, 160);
        recipe.markColour = QColor(230, 160, 40);
        ASSERT_TRUE(Mp4Fixture::write(works_.video, recipe));
        works_.pictureFolder = files_->pictureSaveDirectory();
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(QColor(60, 150, 90));
        // A green 640x480 picture with an orange top-left quarter.
        QPainter(&picture).fillRect(0, 0, 320, 240, QColor(230, 160, 40));
        QDateTime moment = QDateTime::currentDateTime();
        works_.picture = PictureImport::savePicture(picture, works_.pictureFolder, &moment);
        // savePicture must return the saved path; empty fails the setup.
        ASSERT_FALSE(works_.picture.isEmpty());
        works_.reencodedVideo = files_->userTempForUploadDirectory() + QStringLiteral("/20260101_120000.mp4");
        ASSERT_TRUE(QFile::copy(works_.video, works_.reencodedVideo));
        // The upload copy and its .zip package sit in the user's upload temp folder, which
        // queueUpload refers to.
        ASSERT_TRUE(QFile::copy(works_.video, works_.reencodedVideo + QStringLiteral(".zip")));
    }

    // Opens the scene the way the application does: instantiated from the storyboard, handed
    // what its opener hands it, on a navigation stack in the window.
    ViewController* open(const Stop& stop)
    {
        ViewControllerPtr screen = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
            QString::fromLatin1(stop.scene));
        // An identifier the storyboard does not know gives null, which the test reports with the
        // scene's name.
        if (!screen)
            return nullptr;
        // Handed before the stack is built, so the data is in place when its view loads.
        stop.hand(*screen, works_);
        auto navigation = makeViewController<NavigationController>(screen);
        navigation->setNavigationBarHidden(true);
        window_.setRootViewController(navigation);
        window_.show();
        settle();
        stop.act(*screen);
        settle();
        // Returns the top controller, which may be a screen the action pushed rather than the one
        // opened.
        return navigation->topViewController();
    }

    void settle()
    {
        // Waits up to 5 s for the fake server's open requests to drain; the result is not checked.
        testing_support::waitUntil([this] { return server_.openRequests() == 0; }, std::chrono::seconds(5));
        // Five rounds, since tasks finishing in the pool can post to the main queue and main-queue
        // work can start new tasks.
        for (int round = 0; round < 5; ++round) {
            runUntilMainQueueIdle();
            QThreadPool::globalInstance()->waitForDone();
        }
        // Error banners and other delayed work run their course.
        clock_.advanceSeconds(5.0);
        // A short spin of the real event loop, then one more drain.
        testing_support::spinEventLoop(std::chrono::milliseconds(50));
        runUntilMainQueueIdle();
    }

    FakeWebServer server_;
    FakeNetworkStatus network_;
    std::unique_ptr<UploadManagerNoQueue> engine_;
    std::unique_ptr<Store> store_;
    std::unique_ptr<MediaFileManager> files_;
    Works works_;
    // Animations run at speed 0 for the whole test.
    ScopedAnimationSpeed instant_{0.0};
    ScopedManualScheduler clock_;
    // Declared last, so it is destroyed first, before the clock, managers, store and server it may
    // still reach.
    MainWindow window_;
};

TEST_P(ScreenTourTest, SceneDrawsWithinTheCanvasWithEveryButtonVisible)
{
    const Stop& stop = GetParam();
    PaintingWarnings warnings;
    ViewController* screen = open(stop);
    ASSERT_NE(screen, nullptr) << stop.scene;
    const RenderedScreen shown(&window_);
    // When the shots folder is set, each stop's rendering is saved there as its name with ".png".
    if (const QByteArray folder = qgetenv("VANTELOR_SCREEN_TOUR_SHOTS"); !folder.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        shown.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(stop.name) + ".png");
    }

    const QRect canvas(0, 0, MainWindow::kCanvasWidth, MainWindow::kCanvasHeight);
    const std::optional<DesktopScreen> desktop = DesktopScreen::fromEnvironment(window_);
    if (desktop) {
        // The screen's pixel height must match the requested one within 2. Otherwise the offscreen
        // configuration did not take, and the desktop checks would measure another screen.
        const QSize screenPixels = window_.screen()->geometry().size() * window_.screen()->devicePixelRatio();
        ASSERT_LE(std::abs(screenPixels.height() - desktop->size.height()), 2) << "the offscreen screen is not the desktop's";
    }
    QList<const QWidget*> headers;
    const QList<QWidget*> all = window_.findChildren<QWidget*>();
    for (const QWidget* widget : all)
        if (widget->isVisibleTo(&window_) && isHeader(widget))
            headers << widget;

    QStringList faults;
    for (QWidget* widget : all) {
        if (!widget->isVisibleTo(&window_) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        const QRect rect = RenderedScreen::rectInWindow(widget);
        // Parked wholly off the canvas (a footer waiting to slide in) is not on screen at all.
        if (!rect.intersects(canvas) || isScrolledContent(widget))
            continue;
        // Partly off the canvas is a fault, unlike wholly off.
        if (!canvas.contains(rect))
            faults << QStringLiteral("outside the canvas: ") + describe(widget);
        if (desktop && !desktop->shows(rect))
            faults << QStringLiteral("outside the visible %1 screen at scale %2: ").arg(desktop->name()).arg(desktop->scale) +
                          describe(widget);
        // A widget covered by another surface is still checked against the canvas, but not for
        // headers or button visibility.
        if (isCoveredByAnotherScreen(widget, all))
            continue;
        if (!qobject_cast<ViewController*>(widget)) {
            for (const QWidget* header : headers) {
                // Only a header of another screen drawn above the widget counts; headers that
                // contain it or lie inside it are skipped.
                if (owningScreen(widget) == owningScreen(header) || header->isAncestorOf(widget) ||
                    widget->isAncestorOf(header) || !isAbove(header, widget))
                    continue;
                if (rect.intersects(RenderedScreen::rectInWindow(header)))
                    faults << QStringLiteral("under the header of %1: ").arg(owningScreen(header)->sceneClassName()) +
                                  describe(widget);
            }
        }
        if (auto* button = qobject_cast<Button*>(widget); button && drawsItself(button)) {
            // Hiding, rendering and showing again makes the two renderings differ only by the
            // button.
            button->hide();
            const RenderedScreen behind(&window_);
            button->show();
            // If fewer than 2% of the pixels in the button's rectangle change, it looks like the
            // background.
            if (shown.differingShare(behind, rect) < 0.02)
                faults << QStringLiteral("drawn as background only: ") + describe(widget);
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << stop.name << ":\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
    // Any warning collected while painting fails the stop.
    EXPECT_TRUE(warnings.messages().isEmpty())
        << stop.name << ": " << warnings.messages().join(QLatin1Char('\n')).toStdString();
}

TEST(ScreenTourTable, VisitsEverySceneOfTheStoryboard)
{
    ApplicationScenes::install();
    QStringList visited;
    for (const Stop& stop : kStops)
        visited << QString::fromLatin1(stop.scene);
    // A stop may repeat a scene, but every identifier in the storyboard must appear.
    for (const QString& scene : MainStoryboard::storyboard().sceneIdentifiers())
        EXPECT_TRUE(visited.contains(scene)) << scene.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryScene, ScreenTourTest, ::testing::ValuesIn(kStops),
                         [](const ::testing::TestParamInfo<Stop>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             // Hyphens become underscores, since GoogleTest names must be
                             // identifiers.
                             name.replace(QLatin1Char('-'), QLatin1Char('_'));
                             return name.toStdString();
                         });

} // namespace
