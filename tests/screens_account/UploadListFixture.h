#pragma once

#include "AccountScreenFixture.h"

#include "AccountScreens.h"
#include "Storyboard.h"
#include "UploadManagerCell.h"
#include "UploadManagerViewController.h"

#include <QDir>
#include <QFile>

// The upload list of a signed-in player, over the upload engine of the account screens' fixture
// with no network, so that no task starts on its own.
class UploadList : public AccountScreenTest {
protected:
    void SetUp() override
    {
        AccountScreenTest::SetUp();
        AccountScreens::registerScenes();
        signIn("10001");
        uploadFolder = QDir(folder).filePath("Users/10001/我的视频/tempForUpload");
        QDir().mkpath(uploadFolder);
        network.report(1); // nothing starts on its own
        testing_support::spinEventLoop(std::chrono::milliseconds(1));
    }
    void TearDown() override
    {
        Storyboard& board = MainStoryboard::storyboard();
        board.removeScene("UploadNetworkAlertViewController");
        AccountScreenTest::TearDown();
    }

    // A stored video task whose file has the size; the engine lists it as waiting.
    std::shared_ptr<UploadTaskModel> addTask(const QString& name, qint64 size, bool wifiOnly, int status)
    {
        const QString path = QDir(uploadFolder).filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(size);
        file.close();
        UploadTask task;
        task.setFilePath(path);
        task.setFileType(1);
        task.setUploadOnlyWiFi(wifiOnly);
        task.setUserBID("10001");
        task.setUploadURL(server.baseUrl() + "/upload");
        EXPECT_TRUE(task.saveNumbered(*store));
        engine->reloadsForReal = true;
        engine->initLocalUploadTask();
        const auto model = engine->taskModelArray().last();
        model->setStatus(status);
        return model;
    }

    std::shared_ptr<UploadManagerViewController> showList()
    {
        auto library = makeViewController<ViewController>();
        auto list = MainStoryboard::storyboard().instantiate<UploadManagerViewController>("UploadManagerViewController");
        showRoot();
        navigation->pushViewController(library, false);
        library->addChildViewController(list);
        list->setGeometry(0, 64, 320, 504);
        list->loadViewIfNeeded();
        list->show();
        ui_testing::runUntilMainQueueIdle();
        return list;
    }

    UploadManagerCell* cell(UploadManagerViewController& list, int row)
    {
        return dynamic_cast<UploadManagerCell*>(list.tableView()->cellForRowAtIndexPath(IndexPath::forRow(row)));
    }

    QString uploadFolder;
};
