/*
 * Builds the world each video-publish UI test runs in. It creates a fresh folder holding a default
 * database store with a unique index over UploadTask, starts the fake web server for services,
 * adds a media file manager with the user's directory, and sets up a logged-in session, an upload
 * engine fed by a fake network status, and a shown navigation controller. SetUp sets each shared
 * singleton only after the object it points at exists. TearDown first drops the views and drains
 * the main queue, then clears the engine, file manager, session and store, so queued UI work runs
 * while they still exist.
 */
#pragma once

#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "FakeNetworkStatus.h"
#include "FakeWebServer.h"
#include "MainStoryboard.h"
#include "MediaFileManager.h"
#include "NavigationController.h"
#include "Store.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"
#include "UniqueIndex.h"
#include "UploadManagerNoQueue.h"
#include "UploadManagerViewHandoff.h"
#include "UserDefaults.h"
#include "VideoPublishScreens.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

// Stands in for the works library at the bottom of the stack.
class WorksLibraryStandIn : public ViewController, public UploadManagerViewHandoff {
public:
    // Returns the real library's scene name, so stack assertions find "WorksLibraryViewController"
    // at the bottom.
    QString sceneClassName() const override { return QStringLiteral("WorksLibraryViewController"); }
    void setShowUploadManagerView(bool show) override { showUploadManagerView = show; }
    // Holds the last value passed to setShowUploadManagerView; tests read it to see whether a
    // finished prompt asked the library to show the upload manager.
    bool showUploadManagerView = false;
};

// A signed-in user "10001" with its folders, a store, the fake web API, an upload engine on a
// fake network status, and a navigation stack with a works library at the bottom. Animations are
// instant; delayed calls run when the test advances the clock.
class PublishFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Speed zero for the fixture's whole life; TearDown resets it last.
        instant = std::make_unique<ui_testing::ScopedAnimationSpeed>(0.0);
        folder = QDir(testing_support::freshFolder(QStringLiteral("publish")));
        store = std::make_unique<Store>(folder.filePath(QStringLiteral("Vantelor.sqlite")));
        // ASSERT in SetUp stops the test before later steps use a store that did not open.
        ASSERT_TRUE(store->open());
        Store::setDefaultStore(store.get());
        ASSERT_TRUE(UniqueIndex::buildIndex(QStringLiteral("UploadTask"), 0, *store));
        AppConfigSetting::findOrCreate(*store);

        // The server must be running before it is used for services and before tests read its
        // baseUrl.
        ASSERT_TRUE(server.start());
        server.useForServices();
        files = std::make_unique<MediaFileManager>(folder.filePath(QStringLiteral("Documents")));
        MediaFileManager::setSharedMediaFileManager(files.get());
        // Picture tests build their paths under Documents/Users/10001, which this creates.
        ASSERT_TRUE(files->createUserDirectoryWithBid(QStringLiteral("10001")));
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        session.setBid(QStringLiteral("10001"));
        session.setNickName(QStringLiteral("玩家"));
        session.setIsLogin(true);

        // The engine keeps the address of the network member, which is declared earlier, so it is
        // built before the engine and destroyed after it.
        engine = std::make_unique<UploadManagerNoQueue>(&network, *store);
        UploadManagerNoQueue::setShareManager(engine.get());

        VideoPublishScreens::registerScenes();
        MainStoryboard::install();
        library = makeViewController<WorksLibraryStandIn>();
        navigation = makeViewController<NavigationController>(library);
        navigation->setNavigationBarHidden(true);
        navigation->resize(320, 568);
        navigation->show();
        // A non-animated appearance pass, so the library has appeared before any prompt is pushed
        // over it.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
    }

    void TearDown() override
    {
        navigation.reset();
        library.reset();
        // Flushes work queued by the closing views before the singletons below are cleared.
        ui_testing::runUntilMainQueueIdle();
        UploadManagerNoQueue::setShareManager(nullptr);
        engine.reset();
        MediaFileManager::setSharedMediaFileManager(nullptr);
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
        Store::setDefaultStore(nullptr);
        instant.reset();
    }

    void reportNetwork(quint8 status)
    {
        network.report(status);
        // A short spin lets queued handling of the new status run before the test goes on.
        testing_support::spinEventLoop(std::chrono::milliseconds(1));
    }

    void setWiFiOnly(bool on)
    {
        AppConfigSetting setting = AppConfigSetting::findOrCreate(*store);
        setting.setUploadViaWiFiSetting(on);
        // On failure this ASSERT returns only from the helper, not from the calling test.
        ASSERT_TRUE(setting.save(*store));
    }

    QStringList stack() const { return ui_testing::navigationStack(navigation.get()); }

    std::unique_ptr<ui_testing::ScopedAnimationSpeed> instant;
    QDir folder;
    std::unique_ptr<Store> store;
    FakeWebServer server;
    std::unique_ptr<MediaFileManager> files;
    FakeNetworkStatus network;
    std::unique_ptr<UploadManagerNoQueue> engine;
    std::shared_ptr<WorksLibraryStandIn> library;
    std::shared_ptr<NavigationController> navigation;
};
