/*
 * Builds and tears down the shared world of the library screen tests. That world is a manual
 * clock, instant animations, a fresh SQLite store and documents folder installed as process-wide
 * defaults, storyboard scenes with fakes standing in for other screens, and a navigation stack
 * rooted on a fake record screen. TearDown undoes this roughly in reverse. Screens are dropped and
 * pending work drained before scenes are removed and the store and file manager are unregistered
 * and freed. The helpers write generated MP4 files, fake a login and push screens, settling queued
 * work where screens are involved.
 */
#include "LibraryFixture.h"

#include "AlertView.h"
#include "AppGlobalVar.h"
#include "GlobalQueue.h"
#include "LibraryScreens.h"
#include "MainStoryboard.h"
#include "TestHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>

void LibraryFixture::SetUp()
{
    // The clock and the animation speed come first, so every screen built afterwards runs on them.
    clock = std::make_unique<ui_testing::ScopedManualScheduler>();
    instant = std::make_unique<ui_testing::ScopedAnimationSpeed>(0.0);
    store = std::make_unique<Store>(testing_support::freshFolder(QStringLiteral("store")) + "/Vantelor.sqlite");
    ASSERT_TRUE(store->open());
    // Only a raw pointer is installed as the default; it is cleared in TearDown before the store
    // is freed.
    Store::setDefaultStore(store.get());
    files = std::make_unique<MediaFileManager>(testing_support::freshFolder(QStringLiteral("Documents")));
    MediaFileManager::setSharedMediaFileManager(files.get());
    // Clearing the session means no login carries over from an earlier test.
    AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();

    LibraryScreens::registerScenes();
    MainStoryboard::install();
    Storyboard& board = MainStoryboard::storyboard();
    // The factory records each login screen it builds in FakeLogin::last, a weak pointer, so tests
    // can reach the instance the screen under test presented.
    board.registerScene(QStringLiteral("LoginViewController"), [] {
        auto login = makeViewController<FakeLogin>();
        FakeLogin::last = login;
        return login;
    });
    board.registerScene<FakeVideoForm>(QStringLiteral("FillingVideInfoViewController"));
    board.registerScene<FakePictureGrid>(QStringLiteral("PictureCollectionViewController"));
    board.registerScene<FakeUploadList>(QStringLiteral("UploadManagerViewController"));

    root = makeViewController<FakeRecordScreen>();
    navigation = makeViewController<NavigationController>(root);
    navigation->setNavigationBarHidden(true);
    navigation->resize(320, 568);
    navigation->show();
    // The appearance transition is run by hand so the root receives its appear calls.
    navigation->beginAppearanceTransition(true, false);
    navigation->endAppearanceTransition();
}

void LibraryFixture::TearDown()
{
    for (AlertView* alert : AlertView::visibleAlerts())
        alert->dismiss();
    // The screens are released and settled while the store and files still exist, so work queued
    // during their teardown can still use them.
    navigation.reset();
    root.reset();
    settle();
    QThreadPool::globalInstance()->waitForDone();
    ui_testing::runUntilMainQueueIdle();
    // Removing the fake scenes keeps later suites from building these fakes.
    MainStoryboard::storyboard().removeScene(QStringLiteral("LoginViewController"));
    MainStoryboard::storyboard().removeScene(QStringLiteral("FillingVideInfoViewController"));
    MainStoryboard::storyboard().removeScene(QStringLiteral("PictureCollectionViewController"));
    MainStoryboard::storyboard().removeScene(QStringLiteral("UploadManagerViewController"));
    AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
    // Each global is unregistered before the object behind it is freed.
    MediaFileManager::setSharedMediaFileManager(nullptr);
    files.reset();
    Store::setDefaultStore(nullptr);
    store.reset();
    instant.reset();
    clock.reset();
}

QString LibraryFixture::writeVideo(const QString& name, double seconds, bool audio)
{
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = seconds;
    recipe.audio = audio;
    const QString path = QDir(files->videoSaveDirectory()).filePath(name);
    QString error;
    // A failed write is reported without stopping the test, and the path is returned all the same.
    EXPECT_TRUE(Mp4Fixture::write(path, recipe, &error)) << error.toStdString();
    return path;
}

QString LibraryFixture::writeVideoAt(const QString& folder, const QString& name, double seconds, int ageSeconds)
{
    Mp4Fixture::Recipe recipe;
    recipe.durationSeconds = seconds;
    const QString path = QDir(folder).filePath(name);
    QString error;
    EXPECT_TRUE(Mp4Fixture::write(path, recipe, &error)) << error.toStdString();
    QFile file(path);
    // The file is opened because setFileTime needs an open file. An age of 60 dates it one minute
    // back, so it lists after a file of age 0.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
    return path;
}

void LibraryFixture::logIn(const QString& bid)
{
    AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
    session.setBid(bid);
    session.setIsLogin(true);
    // Creates the user's folder for this bid, the folder the published list reads.
    files->createUserDirectoryWithBid(bid);
}

void LibraryFixture::push(const ViewControllerPtr& screen)
{
    navigation->pushViewController(screen, false);
    settle();
}

void LibraryFixture::settle()
{
    // Finished pool work may post to the main queue, and main-queue work may start more pool work.
    // Each of the three rounds waits for the pool and then drains the queue.
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        ui_testing::runUntilMainQueueIdle();
    }
}
