#pragma once

#include "AlertView.h"
#include "AppConfigSetting.h"
#include "AppGlobalVar.h"
#include "FakeNetworkStatus.h"
#include "FakeWebServer.h"
#include "MainStoryboard.h"
#include "MainWindow.h"
#include "MediaFileManager.h"
#include "MemoryKeychain.h"
#include "NavigationController.h"
#include "ServiceBase.h"
#include "Store.h"
#include "TestHelpers.h"
#include "UiTestSupport.h"
#include "UniqueIndex.h"
#include "UploadManagerNoQueue.h"
#include "UserDefaults.h"

#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// The upload engine with its reloads and restarts counted; restarts send nothing.
class CountingUploadManager : public UploadManagerNoQueue {
public:
    using UploadManagerNoQueue::UploadManagerNoQueue;
    void initLocalUploadTask() override
    {
        ++reloads;
        if (reloadsForReal)
            UploadManagerNoQueue::initLocalUploadTask();
    }
    void restartUploadTask(const ModelPointer& model) override { restarted.append(model); }

    int reloads = 0;
    bool reloadsForReal = false;
    QList<ModelPointer> restarted;
};

// Everything a screen of the account group stands on, on its own: a store, user defaults, a
// keychain in memory, works folders, the fake web API, an upload engine on a fake network status,
// and a main window with a navigation stack. The session starts signed out.
class AccountScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testing_support::freshFolder(QStringLiteral("account"));
        store = std::make_unique<Store>(QDir(folder).filePath(QStringLiteral("Vantelor.sqlite")));
        ASSERT_TRUE(store->open());
        Store::setDefaultStore(store.get());
        ASSERT_TRUE(UniqueIndex::buildIndex(QStringLiteral("UploadTask"), 0, *store));
        AppConfigSetting::findOrCreate(*store);
        defaults = std::make_shared<UserDefaults>(QDir(folder).filePath(QStringLiteral("defaults.ini")));
        UserDefaults::setStandard(defaults);
        keychain = std::make_shared<MemoryKeychain>();
        Keychain::setShared(keychain);
        media = std::make_unique<MediaFileManager>(QDir(folder).filePath(QStringLiteral("Documents")));
        MediaFileManager::setSharedMediaFileManager(media.get());
        ASSERT_TRUE(server.start());
        server.useForServices();
        engine = std::make_unique<CountingUploadManager>(&network, *store);
        UploadManagerNoQueue::setShareManager(engine.get());
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
        MainStoryboard::install();
    }

    void TearDown() override
    {
        window.reset();
        navigation.reset();
        ui_testing::runUntilMainQueueIdle();
        for (AlertView* alert : AlertView::visibleAlerts())
            alert->dismiss();
        ui_testing::runUntilMainQueueIdle();
        UploadManagerNoQueue::setShareManager(nullptr);
        engine.reset();
        MediaFileManager::setSharedMediaFileManager(nullptr);
        Keychain::setShared(nullptr);
        UserDefaults::setStandard(nullptr);
        Store::setDefaultStore(nullptr);
        ServiceBase::setRequestTimeout(std::chrono::seconds(10));
        AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
    }

    // Shows a window whose navigation stack (its bar hidden) holds only a root screen.
    void showRoot()
    {
        root = makeViewController<ViewController>();
        navigation = makeViewController<NavigationController>(root);
        navigation->setNavigationBarHidden(true);
        window = std::make_unique<MainWindow>();
        window->setRootViewController(navigation);
        window->show();
    }

    // Shows a window whose navigation stack holds a root screen and the screen on top of it.
    template <class Screen>
    std::shared_ptr<Screen> pushed(const QString& identifier)
    {
        auto screen = MainStoryboard::storyboard().template instantiate<Screen>(identifier);
        EXPECT_TRUE(screen);
        showRoot();
        navigation->pushViewController(screen, false);
        ui_testing::runUntilMainQueueIdle();
        return screen;
    }

    void signIn(const QString& bid = QStringLiteral("10001"))
    {
        AppGlobalVar& session = AppGlobalVar::sharedAppGlobalVar();
        session.setBid(bid);
        session.setIsLogin(true);
    }

    QString folder;
    std::unique_ptr<Store> store;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<MemoryKeychain> keychain;
    std::unique_ptr<MediaFileManager> media;
    FakeWebServer server;
    FakeNetworkStatus network;
    std::unique_ptr<CountingUploadManager> engine;
    ViewControllerPtr root;
    std::shared_ptr<NavigationController> navigation;
    std::unique_ptr<MainWindow> window;
};
