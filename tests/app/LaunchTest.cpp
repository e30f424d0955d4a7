/*
 * Drives AppDelegate launches against a Store in a fresh folder, installed as the default store,
 * with a ManualScheduler as the current scheduler. Delayed work therefore runs only when a test
 * advances its clock. SetUp installs both, and TearDown clears both, so no test leaves a dangling
 * pointer. The cases cover the settings row, the upload counter, the user agent, the delayed
 * update setup and the notice shown for a damaged store.
 */
#include "AppConfigSetting.h"
#include "AppDelegate.h"
#include "GlobalFunction.h"
#include "HttpDefaults.h"
#include "MainWindow.h"
#include "ManualScheduler.h"
#include "Store.h"
#include "StoreKeeper.h"
#include "TestHelpers.h"
#include "Unique.h"
#include "UniqueIndex.h"
#include "UiTestSupport.h"
#include "UpdateManager.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

// Gives -1 when the query fails or returns no row, so an error is not read as an empty table; only
// fixed table names are passed in.
int rowCount(Store& store, const QString& table)
{
    QSqlQuery q(store.database());
    return q.exec("SELECT COUNT(*) FROM " + table) && q.next() ? q.value(0).toInt() : -1;
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<Store>(QDir(testing_support::freshFolder("launch")).filePath("Vantelor.sqlite"));
        // An ASSERT in SetUp stops this test before the body runs.
        ASSERT_TRUE(store->open());
        Store::setDefaultStore(store.get());
        Scheduler::setCurrent(&scheduler);
    }
    void TearDown() override
    {
        Scheduler::setCurrent(nullptr);
        Store::setDefaultStore(nullptr);
    }

    std::unique_ptr<Store> store;
    ManualScheduler scheduler;
};

TEST_F(LaunchTest, FirstLaunchCreatesSettingsRowAndCounterAndLaterLaunchesKeepThem)
{
    AppDelegate first;
    EXPECT_TRUE(first.didFinishLaunching());
    std::optional<AppConfigSetting> setting = AppConfigSetting::findFirst(*store);
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->firstTimeRunApp(), true);
    EXPECT_EQ(setting->firstTimeShowUploadTrip(), true);
    EXPECT_EQ(setting->originalPhotoSetting(), false);
    EXPECT_EQ(setting->soundEffectSetting(), false);
    EXPECT_EQ(setting->uploadViaWiFiSetting(), true);
    setting->setSoundEffectSetting(true);
    ASSERT_TRUE(setting->save(*store));
    // Each call returns the current index and then increments it, so the sequence is 0, 1, and
    // then 2 after a second launch, which shows a relaunch does not reset it.
    EXPECT_EQ(UniqueIndex::getIndex("UploadTask", *store), 0);
    EXPECT_EQ(UniqueIndex::getIndex("UploadTask", *store), 1);

    AppDelegate second;
    EXPECT_TRUE(second.didFinishLaunching());
    // A second launch must not add another row.
    EXPECT_EQ(Unique::findAll(*store).size(), 1);
    EXPECT_EQ(UniqueIndex::getIndex("UploadTask", *store), 2);
    // The saved change survives, so a later launch keeps the row rather than rewriting its
    // defaults.
    EXPECT_EQ(AppConfigSetting::findFirst(*store)->soundEffectSetting(), true);
    EXPECT_EQ(rowCount(*store, "AppConfigSetting"), 1);
}

TEST_F(LaunchTest, UserAgentIsSetAtLaunch)
{
    AppDelegate delegate;
    delegate.didFinishLaunching();
    EXPECT_EQ(HttpDefaults::defaultUserAgentString(), "tolvo/iOS/vantelor/vantelor/v(1.0.0)");
    EXPECT_EQ(GlobalFunction::sharedGlobalFunction().protocalUserAgent(), HttpDefaults::defaultUserAgentString());
}

TEST_F(LaunchTest, BetaUpdateIsConfiguredFourSecondsLater)
{
    // UpdateManager is shared across tests, so the identifier is cleared first.
    UpdateManager::sharedUpdateManager().setAppIdentifier({});
    AppDelegate delegate;
    delegate.didFinishLaunching();
    // 3999 ms is not enough; the next 1 ms reaches exactly 4000 ms and runs the delayed setup.
    scheduler.advance(std::chrono::milliseconds(3999));
    EXPECT_TRUE(UpdateManager::sharedUpdateManager().appIdentifier().isEmpty());
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(UpdateManager::sharedUpdateManager().appIdentifier(), "com.vantelor.vantelor");
    EXPECT_FALSE(UpdateManager::sharedUpdateManager().showUserSettings());
    EXPECT_FALSE(UpdateManager::sharedUpdateManager().updateURL().isEmpty());
}

TEST_F(LaunchTest, ADamagedStoreMovedAsideIsToldOnceOnTheFirstScreen)
{
    const QString file = QDir(testing_support::freshFolder("launch-damaged")).filePath("Vantelor.sqlite");
    {
        QFile garbage(file);
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' are not a database; open still succeeds, by moving the file aside and
        // reporting its new path.
        garbage.write(QByteArray(8192, 'x'));
    }
    Store damaged(file);
    ASSERT_TRUE(damaged.open());
    ASSERT_FALSE(damaged.movedAsidePath().isEmpty());
    Store::setDefaultStore(&damaged);

    // Zero animation speed lets the banner appear without waiting for animations.
    ui_testing::ScopedAnimationSpeed instant(0.0);
    AppDelegate delegate;
    delegate.didFinishLaunching();
    MainWindow window;
    auto screen = makeViewController<ViewController>();
    window.setRootViewController(screen);
    delegate.setWindow(&window);
    window.show();
    ui_testing::runUntilMainQueueIdle();
    EXPECT_EQ(ui_testing::bannerTexts(&window), QStringList{StoreKeeper::movedAsideNotice()});

    // Watching again must not add a second banner for the same moved-aside file.
    delegate.storeKeeper()->watch();
    ui_testing::runUntilMainQueueIdle();
    EXPECT_EQ(ui_testing::bannerTexts(&window).size(), 1) << "told once";
    EXPECT_TRUE(AppConfigSetting::findFirst(damaged)) << "the launch goes on with the fresh store";
    // Restores the fixture's store before the local damaged store is destroyed at the end of this
    // scope.
    Store::setDefaultStore(store.get());
}

TEST(BetaIdentifier, VersionOtherThanReleaseIsAppended)
{
    // "release" keeps the base identifier, any other version is appended after a dot, and
    // unparseable input gives something other than the base.
    EXPECT_EQ(AppDelegate::betaAppIdentifier(R"({"version":"release"})"), "com.vantelor.vantelor");
    EXPECT_EQ(AppDelegate::betaAppIdentifier(R"({"version":"beta3"})"), "com.vantelor.vantelor.beta3");
    EXPECT_NE(AppDelegate::betaAppIdentifier("garbage"), "com.vantelor.vantelor");
}

} // namespace
