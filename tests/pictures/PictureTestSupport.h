/*
 * Shared ground for picture screen tests. PictureScreenTest gives each test its own folder, SQLite
 * store, fake web server and media file manager, registers the real picture scenes beside fake
 * login and upload-prompt scenes, and shows a window whose navigation stack starts at a fake works
 * library. Tests prepare state with logIn, userFolder and addPicture, then open screens through
 * push. TearDown undoes this in roughly reverse order: alerts, window root, screens, pending
 * main-queue work, then session, shared file manager and store.
 */
#pragma once

#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "LoginHandoff.h"
#include "FakeWebServer.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "PictureFolderHandoff.h"
#include "StoryboardSegue.h"
#include "AlertView.h"
#include "PictureScreens.h"
#include "PictureUploadPromptHandoff.h"
#include "PublishPictureScreens.h"
#include "Store.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"
#include "UploadManagerViewHandoff.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lets gtest show QString values as quoted text in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The log-in screen as the picture screens see it: it remembers what it was told.
class FakeLoginScreen : public ViewController, public LoginHandoff {
    Q_OBJECT
public:
    QString sceneClassName() const override { return QStringLiteral("LoginViewController"); }
    void setIsPushFromPreviousController(bool pushed) override { pushed_ = pushed; }
    void setSuccessHandler(std::function<void()> handler) override { success = std::move(handler); }

    // Set by the registered scene factory each time a login screen is made, so a test can reach
    // the latest one; reset to null in TearDown.
    static inline FakeLoginScreen* last = nullptr;
    // Starts true, so a test can tell whether a caller set it to false.
    bool pushed_ = true;
    std::function<void()> success;
};

// The works library as the publishing form sees it.
class FakeWorksLibrary : public ViewController, public UploadManagerViewHandoff {
    Q_OBJECT
public:
    QString sceneClassName() const override { return QStringLiteral("WorksLibraryViewController"); }
    void setShowUploadManagerView(bool show) override { showUploadManagerView = show; }
    // Only the "PictureBrowerSegueId" segue to a PictureFolderHandoff destination is handled; the
    // sender's string becomes that grid's folder path, and any other segue is left alone.
    void prepareForSegue(StoryboardSegue& segue, const QVariant& sender) override
    {
        if (segue.identifier() == QLatin1String("PictureBrowerSegueId"))
            if (auto* grid = dynamic_cast<PictureFolderHandoff*>(segue.destinationViewController()))
                grid->setPictureFolderPath(sender.toString());
    }
    bool showUploadManagerView = false;
};

// The cellular-data prompt as the picture form sees it.
class FakeUploadPrompt : public ViewController, public PictureUploadPromptHandoff {
    Q_OBJECT
public:
    QString sceneClassName() const override { return QStringLiteral("UploadNetworkAlertViewController"); }
    void setUploadFileSize(quint64 bytes) override { uploadFileSize = bytes; }
    void setFileType(qint64 type) override { fileType = type; }
    void setPhotoUploadAlbumId(const QString& id) override { albumId = id; }
    void setPictureSelectForUpload(const QStringList& paths) override { pictures = paths; }

    quint64 uploadFileSize = 0;
    // -1 stands until the prompt is given a file type.
    qint64 fileType = -1;
    QString albumId;
    QStringList pictures;
};

// A store, a works folder tree and a window of their own; the picture screens registered in the
// storyboard with fakes for the screens of other groups.
class PictureScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so every test starts from its own fresh
        // directory.
        folder = testing_support::freshFolder(QString::fromUtf8(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        store = std::make_unique<Store>(QDir(folder).filePath("Vantelor.sqlite"));
        ASSERT_TRUE(store->open());
        ASSERT_TRUE(server.start());
        server.useForServices();
        // The store is opened before it becomes the default, and the server is started and routed
        // to the services before any screen exists.
        Store::setDefaultStore(store.get());
        AppConfigSetting::findOrCreate(*store);
        files = std::make_unique<MediaFileManager>(QDir(folder).filePath("Documents"));
        MediaFileManager::setSharedMediaFileManager(files.get());

        Storyboard& board = MainStoryboard::storyboard();
        PictureScreens::registerScenes();
        PublishPictureScreens::registerScenes();
        // A factory lambda rather than the type-only overload, so each made login screen is
        // recorded in FakeLoginScreen::last.
        board.registerScene(QStringLiteral("LoginViewController"), [] {
            auto login = makeViewController<FakeLoginScreen>();
            FakeLoginScreen::last = login.get();
            return login;
        });
        board.registerScene<FakeUploadPrompt>(QStringLiteral("UploadNetworkAlertViewController"));
        // Installed only after every real and fake scene is registered.
        MainStoryboard::install();

        library = makeViewController<FakeWorksLibrary>();
        // The library resolves its segues through this storyboard, and prepareForSegue above hands
        // the folder path on to the grid.
        library->setStoryboard(&board);
        navigation = makeViewController<NavigationController>(library);
        navigation->setNavigationBarHidden(true);
        window.setRootViewController(navigation);
        window.show();
    }

    void TearDown() override
    {
        // Alerts left on screen by a test are dismissed so they do not outlive it.
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->dismiss();
        // The window lets go of its root before the screens are released, and the main queue is
        // drained so deferred work of those screens runs while the session, file manager and store
        // still exist.
        window.setRootViewController(nullptr);
        navigation.reset();
        library.reset();
        ui_testing::runUntilMainQueueIdle();
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
        // Shared pointers are cleared before the objects they name are destroyed, so nothing
        // global points at freed memory.
        MediaFileManager::setSharedMediaFileManager(nullptr);
        Store::setDefaultStore(nullptr);
        files.reset();
        store.reset();
        FakeLoginScreen::last = nullptr;
    }

    void logIn(const QString& bid = QStringLiteral("10001"))
    {
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        session.setBid(bid);
        session.setIsLogin(true);
        // Creating the user's directory has to succeed; later path helpers look inside it.
        ASSERT_TRUE(files->createUserDirectoryWithBid(bid));
    }

    // A picture folder of the user with its two subfolders.
    QString userFolder(const QString& name) const
    {
        const QString path = QDir(files->userPictureDirectory()).filePath(name);
        // mkpath also creates the named folder itself, and existing folders are left as they are.
        QDir().mkpath(path + "/thumbnail");
        QDir().mkpath(path + "/tempForUpload");
        return path;
    }

    // A picture and its thumbnail under a picture's name, both stamped with the time.
    static QString addPicture(const QString& folder, const QString& name, const QDateTime& time,
                              QColor colour = Qt::red, QSize size = QSize(64, 48))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QDir(folder).filePath(name);
        const QString thumbnail = QDir(folder).filePath("thumbnail/" + name);
        QDir().mkpath(folder + "/thumbnail");
        EXPECT_TRUE(image.save(path, "JPEG", 100));
        EXPECT_TRUE(image.scaled(16, 12).save(thumbnail, "JPEG", 100));
        for (const QString& file : {path, thumbnail}) {
            QFile f(file);
            // setFileTime needs an open file, so each file is opened read-write just to stamp it.
            EXPECT_TRUE(f.open(QIODevice::ReadWrite));
            EXPECT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
        }
        return path;
    }

    template <class T>
    std::shared_ptr<T> push(const QString& identifier)
    {
        // Pushed without animation and followed by a drained main queue, so the screen is loaded
        // by the time it is returned.
        auto screen = MainStoryboard::storyboard().instantiate<T>(identifier);
        EXPECT_TRUE(screen);
        navigation->pushViewController(screen, false);
        ui_testing::runUntilMainQueueIdle();
        return screen;
    }

    FakeWebServer server;
    // Animations run at zero speed and timers only fire when a test calls clock.advance, which
    // keeps screen transitions deterministic.
    ui_testing::ScopedAnimationSpeed instant{0.0};
    ui_testing::ScopedManualScheduler clock;
    QString folder;
    std::unique_ptr<Store> store;
    std::unique_ptr<MediaFileManager> files;
    MainWindow window;
    std::shared_ptr<FakeWorksLibrary> library;
    std::shared_ptr<NavigationController> navigation;
};
