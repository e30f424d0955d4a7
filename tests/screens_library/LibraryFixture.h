#pragma once

#include "FillingVideoInfoHandoff.h"
#include "LoginHandoff.h"
#include "MediaFileManager.h"
#include "Mp4Fixture.h"
#include "NavigationController.h"
#include "PictureFolderHandoff.h"
#include "Store.h"
#include "UiTestSupport.h"
#include "UploadListHandoff.h"

#include <gtest/gtest.h>

#include <memory>

// Stand-ins for the screens of other groups that these screens open.
class FakeLogin : public ViewController, public LoginHandoff {
public:
    void setIsPushFromPreviousController(bool pushed) override { pushedFromPrevious = pushed; }
    void setSuccessHandler(std::function<void()> handler) override { success = std::move(handler); }
    bool pushedFromPrevious = true;
    std::function<void()> success;
    static inline std::weak_ptr<FakeLogin> last;
};

class FakeVideoForm : public ViewController, public FillingVideoInfoHandoff {
public:
    QString sceneClassName() const override { return QStringLiteral("FillingVideInfoViewController"); }
    void setInputAsset(const MediaComposition& asset) override { inputAsset = asset; }
    void setVideoPath(const QString& path) override { videoPath = path; }
    void setStartTime(double seconds) override { startTime = seconds; }
    void setStopTime(double seconds) override { stopTime = seconds; }
    std::optional<MediaComposition> inputAsset;
    QString videoPath;
    double startTime = -1;
    double stopTime = -1;
};

class FakePictureGrid : public ViewController, public PictureFolderHandoff {
public:
    QString sceneClassName() const override { return QStringLiteral("PictureCollectionViewController"); }
    void setPictureFolderPath(const QString& path) override { folder = path; }
    QString folder;
};

class FakeUploadList : public ViewController, public UploadListHandoff {
public:
    QString sceneClassName() const override { return QStringLiteral("UploadManagerViewController"); }
    void reloadTableViewData() override { ++reloads; }
    int reloads = 0;
};

class FakeRecordScreen : public ViewController {
public:
    QString sceneClassName() const override { return QStringLiteral("RecordScreenViewController"); }
};

// A navigation stack on screen, a store, a works folder of its own and the screens registered.
class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a saved video (solid colour, 10 fps) into the saved-video folder.
    QString writeVideo(const QString& name, double seconds, bool audio = false);
    // Writes a video into the folder and sets its modification time (newest first in lists).
    QString writeVideoAt(const QString& folder, const QString& name, double seconds, int ageSeconds);
    void logIn(const QString& bid = QStringLiteral("1001"));
    void push(const ViewControllerPtr& screen);
    // Lets the main queue and worker completions settle.
    void settle();

    std::unique_ptr<ui_testing::ScopedManualScheduler> clock;
    std::unique_ptr<ui_testing::ScopedAnimationSpeed> instant;
    std::unique_ptr<Store> store;
    std::unique_ptr<MediaFileManager> files;
    std::shared_ptr<FakeRecordScreen> root;
    std::shared_ptr<NavigationController> navigation;
};
