/*
 * Tests the prompt shown before an upload, which states the network kind and the data the upload
 * costs. It covers the size text, the network label for each status, sending a failed video task
 * again over Wi-Fi only, packing chosen pictures into one zip task each, rewriting a package
 * without disturbing a waiting task's open file, and backing out. Each fixture test pushes the
 * prompt over the works library, taps a button, and runs the main queue until idle. It then checks
 * the engine's tasks, the stored tasks, the library's flag, and whether the prompt was popped.
 */
#include "PublishFixture.h"

#include "UploadNetworkAlertViewController.h"
#include "UploadTask.h"
#include "ZipEntries.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

// Worked numbers: 1048575 bytes is 1023.999 KiB, so the whole-KiB count is cut down to 1023K.
// 5767168 is 5.5 × 1048576, so it gives 5.5M, and 1023 more bytes still gives 5.5M.
TEST(UploadNetworkAlertSizeText, WholeKibibytesBelowOneMebibyteAndTenthsAbove)
{
    const QList<QPair<quint64, QString>> cases = {
        {0, "0K"}, {1023, "0K"}, {1048575, "1023K"}, {1048576, "1.0M"}, {5767168, "5.5M"}, {5767168 + 1023, "5.5M"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(UploadNetworkAlertViewController::fixFileSizeUnit(bytes), text) << bytes;
}

class UploadNetworkAlertTest : public PublishFixture {
protected:
    // Sets the file type before the push, then runs the queue so the view has loaded and appeared
    // before the test sets the rest.
    std::shared_ptr<UploadNetworkAlertViewController> pushPrompt(qint64 type)
    {
        auto prompt = MainStoryboard::storyboard().instantiate<UploadNetworkAlertViewController>(
            QStringLiteral("UploadNetworkAlertViewController"));
        EXPECT_TRUE(prompt);
        prompt->setFileType(type);
        navigation->pushViewController(prompt, false);
        ui_testing::runUntilMainQueueIdle();
        return prompt;
    }
};

TEST_F(UploadNetworkAlertTest, LabelsTellTheNetworkAndTheDataTheUploadTakes)
{
    const QList<QPair<quint8, QString>> cases = {
        {4, "你现在处于WIFI环境，"}, {2, "你现在处于非WIFI环境，"}, {0, "你现在处于非WIFI环境，"}};
    for (const auto& [status, text] : cases) {
        // Status 0 is never reported, so the last case runs with the status 2 left from the case
        // before.
        if (status)
            reportNetwork(status);
        auto prompt = MainStoryboard::storyboard().instantiate<UploadNetworkAlertViewController>(
            QStringLiteral("UploadNetworkAlertViewController"));
        prompt->setUploadFileSize(quint64(5767168));
        // The view is loaded without a push, so the labels get filled from the status and size at
        // load time.
        prompt->loadViewIfNeeded();
        EXPECT_EQ(prompt->networkStatusLabel()->text(), text) << int(status);
        EXPECT_EQ(prompt->costFlowLabel()->text(), "上传大约要消耗5.5M流量");
    }
}

TEST_F(UploadNetworkAlertTest, SendingATaskAgainOverWiFiStoresTheChoiceBeforeRestarting)
{
    // A mobile status is reported before the task exists, so the resend below happens on mobile
    // data.
    reportNetwork(2);
    QFile package(folder.filePath("v.mp4.zip"));
    ASSERT_TRUE(package.open(QIODevice::WriteOnly));
    package.write("zip");
    package.close();
    engine->newUploadTaskForVideo(folder.filePath("v.mp4"), false, "t", "{}", server.baseUrl() + "/upload/", {});
    ASSERT_EQ(engine->taskModelArray().size(), 1);
    auto model = engine->taskModelArray().first();
    // A refused upload leaves the task failed; the prompt sends it again.
    server.answer("POST /upload/", FakeResponse::json(R"({"code":5})"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return model->status() == UploadTaskModel::Failed; }));

    int reloads = 0;
    auto prompt = pushPrompt(2);
    prompt->setUploadTaskModel(model);
    prompt->setCallBackHandler([&reloads] { ++reloads; });
    // Counted after the failure, so the comparison below sees only requests made after the tap.
    const int requestsBefore = server.requestCount();
    ASSERT_TRUE(ui_testing::tapButton("WiFi环境下再上传", prompt.get()));
    ui_testing::runUntilMainQueueIdle();

    // The choice is read back from the store, not the model, to show that it was saved.
    const auto stored = UploadTask::findAllForUser("10001", *store);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().uploadOnlyWiFi(), std::optional<bool>(true));
    EXPECT_EQ(model->status(), UploadTaskModel::Waiting); // waits for Wi-Fi on the mobile network
    // Gives a restarted upload time to post; an unchanged request count shows it held back on
    // mobile data.
    testing_support::spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(server.requestCount(), requestsBefore);
    EXPECT_EQ(reloads, 1);
    // Only the library remains, so the prompt popped itself after calling the handler once.
    EXPECT_EQ(stack(), QStringList({"WorksLibraryViewController"}));
}

TEST_F(UploadNetworkAlertTest, ThreePicturesGiveThreePackagesAndThreeTasksInSelectionOrder)
{
    reportNetwork(2);
    const QDir pictures(folder.filePath("Documents/Users/10001/我的图片/相册"));
    // The upload subfolder exists here; the next test covers the case where it has to be created.
    ASSERT_TRUE(QDir().mkpath(pictures.filePath("tempForUpload")));
    QStringList paths;
    for (const char* name : {"20240101_101010_001.JPG", "20240101_101010_002.JPG", "20240101_101010_003.JPG"}) {
        QFile file(pictures.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("jpeg bytes of ") + name);
        paths << file.fileName();
    }
    auto prompt = pushPrompt(0);
    prompt->setPictureSelectForUpload(paths);
    prompt->setPhotoUploadAlbumId("31");
    ASSERT_TRUE(ui_testing::tapButton("立即上传", prompt.get()));
    ui_testing::runUntilMainQueueIdle();

    // One task per picture, in selection order, so task i matches paths[i].
    ASSERT_EQ(engine->taskModelArray().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto task = engine->taskModelArray()[i]->task();
        const QString name = QFileInfo(paths[i]).fileName();
        EXPECT_EQ(task->filePath(), pictures.filePath("tempForUpload/" + name + ".zip"));
        // Tapping the upload-now button stores false here, where the Wi-Fi button in the other
        // tests stores true.
        EXPECT_EQ(task->uploadOnlyWiFi(), std::optional<bool>(false));
        // The album id is passed as text and stored in the task as a number, while the metadata
        // keeps it as text.
        EXPECT_EQ(task->photoAlbumId(), std::optional<qint64>(31));
        EXPECT_EQ(task->uploadURL(), server.baseUrl() + "/bus/photo/enroll.php");
        const QJsonObject metadata = QJsonDocument::fromJson(task->metadata()).object();
        EXPECT_EQ(metadata.value("filename").toString(), name + ".zip");
        EXPECT_EQ(metadata.value("albumId").toString(), "31");
        EXPECT_EQ(metadata.value("sid").toString(), "8");
        EXPECT_EQ(metadata.value("aid").toString(), "1");
        EXPECT_EQ(metadata.value("bid").toString(), "10001");
        EXPECT_EQ(metadata.value("key").toString(), AppGlobalVar::mixStrHashWithBid("10001", "12"));
        const QJsonObject photo = metadata.value("photos").toArray().first().toObject();
        // Each zip holds one entry named like the metadata's photo filename, with the picture's
        // bytes unchanged.
        EXPECT_EQ(photo, QJsonObject({{"id", "2"}, {"filename", "2_normal.jpg"}, {"detail", name}, {"title", name}}));

        const auto entries = ZipEntries::read(task->filePath());
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries[0].first, "2_normal.jpg");
        EXPECT_EQ(entries[0].second, QByteArray("jpeg bytes of ") + name.toUtf8());
    }
    // After queuing, the prompt tells the library to show the upload manager and pops itself.
    EXPECT_TRUE(library->showUploadManagerView);
    EXPECT_EQ(stack(), QStringList({"WorksLibraryViewController"}));
}

TEST_F(UploadNetworkAlertTest, PackagesAreWrittenWholeIntoANewUploadFolderAndNeverOverAWaitingOne)
{
    reportNetwork(2);
    const QDir pictures(folder.filePath("Documents/Users/10001/我的图片/新相册"));
    // The package step has to create the upload subfolder itself.
    ASSERT_TRUE(QDir().mkpath(pictures.path())); // no "tempForUpload" yet
    const QString picture = pictures.filePath("20240101_101010_001.JPG");
    const auto writePicture = [&](const QByteArray& bytes) {
        QFile file(picture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto queue = [&] {
        auto prompt = pushPrompt(0);
        prompt->setPictureSelectForUpload({picture});
        prompt->setPhotoUploadAlbumId("31");
        ASSERT_TRUE(ui_testing::tapButton("WiFi环境下再上传", prompt.get()));
        ui_testing::runUntilMainQueueIdle();
    };
    // The first picture is large and the second small, so the two packages' bytes differ.
    writePicture(QByteArray(200000, 'a'));
    queue();
    ASSERT_EQ(engine->taskModelArray().size(), 1);
    const QString package = engine->taskModelArray()[0]->task()->filePath();
    EXPECT_EQ(package, pictures.filePath("tempForUpload/20240101_101010_001.JPG.zip"));
    ASSERT_TRUE(QFile::exists(package));

    // The waiting task's package, as its upload reads it, while the picture is queued again.
    QFile copy(package);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const QByteArray earlierBytes = copy.readAll();
    // This handle stays open across the second queue; if it still reads the old bytes while the
    // path reads the new zip, the old file was replaced and not rewritten in place.
    QFile earlier(package);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    writePicture("a turned picture");
    queue();
    ASSERT_EQ(engine->taskModelArray().size(), 2);
    EXPECT_EQ(earlier.readAll(), earlierBytes);
    const auto entries = ZipEntries::read(package);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].second, QByteArray("a turned picture"));
    // Only the final zip is left in the folder, with nothing written beside it.
    EXPECT_EQ(QDir(pictures.filePath("tempForUpload")).entryList(QDir::Files),
              QStringList({"20240101_101010_001.JPG.zip"}));
}

TEST_F(UploadNetworkAlertTest, BackQueuesNothing)
{
    auto prompt = pushPrompt(1);
    prompt->setFilePath(folder.filePath("w.mp4"));
    // Backing out with a file path set queues no task, leaves the library flag false, and pops the
    // prompt.
    prompt->back();
    ui_testing::runUntilMainQueueIdle();
    EXPECT_TRUE(engine->taskModelArray().isEmpty());
    EXPECT_FALSE(library->showUploadManagerView);
    EXPECT_EQ(stack(), QStringList({"WorksLibraryViewController"}));
}
