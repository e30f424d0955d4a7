/*
 * Tests the form where the user picks an album before the selected pictures are queued for upload.
 * Each test opens the form through openForm, which scripts the album-list answer and waits until
 * that single request has finished. The test then drives the album picker, the new-album alert or
 * the submit action. It checks the server requests, the banners, the stored UploadTask records and
 * the upload engine. The fixture installs a no-queue upload engine as the shared manager for the
 * length of each test, and it seeds one user folder with three small red pictures.
 */
#include "PictureTestSupport.h"

#include "AlbumSelectorView.h"
#include "FakeNetworkStatus.h"
#include "FakeSignatures.h"
#include "FillingPictrueInfoViewController.h"
#include "PictureUploadStatus.h"
#include "ProgressHUD.h"
#include "TextField.h"
#include "UniqueIndex.h"
#include "UploadManagerNoQueue.h"
#include "UploadTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

const QString kPhotoRoute = QStringLiteral("GET /bus/photo/enroll.php");
// The first album's aid is a string and the second's is a number, and choosing row 1 must still
// yield the id "12", so the form is checked on both kinds of aid.
const QByteArray kTwoAlbums = R"({"albumCount":2,"photoCount":7,"album":[{"aid":"11","title":"旅行"},{"aid":12,"title":"游戏截图"}]})";

class PictureFormTest : public PictureScreenTest {
protected:
    void SetUp() override
    {
        PictureScreenTest::SetUp();
        // The unique index on UploadTask is built before the engine exists, and a failure stops
        // SetUp at once.
        ASSERT_TRUE(UniqueIndex::buildIndex("UploadTask", 0, *store));
        engine = std::make_unique<UploadManagerNoQueue>(&network, *store);
        // Registers the engine as the process-wide share manager, so TearDown has to clear it
        // again.
        UploadManagerNoQueue::setShareManager(engine.get());
        logIn();
        trip = userFolder("旅行");
        // The names carry the dates 20261201 to 20261203 and the widths 64, 65 and 66, so the
        // three files differ in both name and size.
        for (int i = 0; i < 3; ++i)
            pictures << addPicture(trip, QStringLiteral("2026120%1_090000_000.JPG").arg(i + 1),
                                   QDateTime::currentDateTime(), Qt::red, QSize(64 + i, 48));
    }
    void TearDown() override
    {
        // The shared pointer is cleared before the base teardown, and the engine is destroyed
        // last, so the registered manager never points at a freed engine.
        UploadManagerNoQueue::setShareManager(nullptr);
        PictureScreenTest::TearDown();
        engine.reset();
    }

    std::shared_ptr<FillingPictrueInfoViewController> openForm(const QByteArray& albums = kTwoAlbums)
    {
        // The answer is queued before the form is pushed because the form asks for the album list
        // as it appears, and answerOnce serves it to one request only.
        server.answerOnce(kPhotoRoute, FakeResponse::json(albums));
        auto form = MainStoryboard::storyboard().instantiate<FillingPictrueInfoViewController>(
            "FillingPictrueInfoViewController");
        form->setPictureSelectForUpload(pictures);
        navigation->pushViewController(form, false);
        runUntilMainQueueIdle();
        // Exactly one request plus an empty HUD list means the album answer has arrived and its
        // loading HUD is gone. A failed wait is recorded, but the form is still returned.
        EXPECT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1 && hudTexts().isEmpty(); }));
        // A second drain lets work posted by the answer handler run before the caller inspects the
        // form.
        runUntilMainQueueIdle();
        return form;
    }

    // Opens the picker, picks the row and confirms without advancing the clock, which leaves the
    // animations to the caller.
    static void chooseAlbum(FillingPictrueInfoViewController* form, int row)
    {
        form->categoryButtonAction();
        form->categoryPicker()->selectRowAtIndex(row);
        form->categoryPickerConfirmButtonAction();
    }

    // Rewrites the first stored configuration record, and a failed save aborts the calling test.
    void setWiFiOnly(bool on)
    {
        AppConfigSetting setting = *AppConfigSetting::findFirst();
        setting.setUploadViaWiFiSetting(on);
        ASSERT_TRUE(setting.save());
    }

    // Lets a test report a network state to the engine, which received its address in SetUp.
    FakeNetworkStatus network;
    std::unique_ptr<UploadManagerNoQueue> engine;
    QString trip;
    QStringList pictures;
};

TEST_F(PictureFormTest, TheUsersAlbumsFillThePicker)
{
    auto form = openForm();
    const RecordedRequest request = server.requests().first();
    // The album list is fetched with the getAlbums action and a signature that the fake server
    // accepts.
    EXPECT_EQ(request.member("action").toString(), "getAlbums");
    EXPECT_EQ(request.signatureValid, std::optional<bool>(true));
    ASSERT_EQ(form->categoryDataArray().size(), 2);
    EXPECT_TRUE(hudTexts().isEmpty()) << "the HUD went with the answer";

    form->categoryButtonAction();
    // 300 ms lets the picker's show animation finish before its state is read.
    clock.advance(300ms);
    EXPECT_TRUE(form->isPickerShown());
    EXPECT_FALSE(form->noDataAlertLabel()->isVisibleTo(form.get()));
    form->categoryPicker()->selectRowAtIndex(1);
    form->categoryPickerConfirmButtonAction();
    clock.advance(300ms);
    EXPECT_FALSE(form->isPickerShown());
    EXPECT_EQ(form->categoryTextField()->text(), "游戏截图");
    // Row 1 is the album whose aid arrived as the number 12, and the form exposes it as the string
    // "12".
    EXPECT_EQ(form->photoUploadAlbumId(), "12");
}

// The chosen album's name stands clear of its field's left border.
TEST_F(PictureFormTest, TheAlbumNameStandsClearOfItsFieldsBorder)
{
    auto form = openForm();
    form->categoryButtonAction();
    form->categoryPicker()->selectRowAtIndex(1);
    form->categoryPickerConfirmButtonAction();
    clock.advance(300ms);
    TextField* field = form->categoryTextField();
    ASSERT_EQ(field->text(), "游戏截图");
    // The name starts at the contents rect's left edge, plus the text margins, plus 2 pixels, and
    // that sum has to reach at least 8 pixels.
    const int textLeft = field->contentsRect().left() + field->textMargins().left() + 2; // QLineEdit's own margin
    EXPECT_GE(textLeft, 8);
}

TEST_F(PictureFormTest, AnEmptyAlbumListShowsTheNoDataLabel)
{
    // An empty album array loads without error, so opening the picker shows the no-data label in
    // place of rows.
    auto form = openForm(R"({"albumCount":0,"album":[]})");
    form->categoryButtonAction();
    clock.advance(300ms);
    EXPECT_TRUE(form->noDataAlertLabel()->isVisibleTo(form.get()));
}

TEST_F(PictureFormTest, AnUnreadableAlbumListIsReported)
{
    // An HTML body cannot be parsed as JSON. Advancing by zero lets the queued failure banner
    // appear, and the album list stays empty.
    auto form = openForm("<html>busy</html>");
    clock.advance(0ms);
    EXPECT_EQ(bannerTexts(form.get()), QStringList{"请求相册信息失败"});
    EXPECT_TRUE(form->categoryDataArray().isEmpty());
}

TEST_F(PictureFormTest, SubmittingWithoutAnAlbumPackagesNothing)
{
    auto form = openForm();
    // With no album chosen, submitting only raises the album-required banner: no archive is
    // written to tempForUpload and no task is stored.
    form->uploadToTolvoAction();
    clock.advance(0ms);
    EXPECT_EQ(bannerTexts(form.get()), QStringList{"相册不能为空，请选择相册"});
    EXPECT_TRUE(QDir(trip + "/tempForUpload").isEmpty());
    EXPECT_TRUE(UploadTask::findAll(*store).isEmpty());
}

TEST_F(PictureFormTest, EachPictureBecomesItsOwnWiFiOnlyTaskWithOneMark)
{
    // The Wi-Fi-only setting is turned off here to show that tasks from this form are marked Wi-Fi
    // only regardless.
    setWiFiOnly(false);
    // A mark for the second picture exists before submitting, and the count of three marks
    // afterwards shows that submitting adds none for it.
    PictureUploadStatus existing;
    existing.setPicturePath(pictures[1]);
    existing.setUserBid("10001");
    existing.setDidUploaded(false);
    ASSERT_TRUE(existing.save());

    auto form = openForm();
    chooseAlbum(form.get(), 1);
    form->uploadToTolvoAction();
    clock.advance(300ms);

    const QList<UploadTask> tasks = UploadTask::findAll(*store);
    // Three pictures give three stored tasks and three engine models, one per picture rather than
    // one bundle.
    ASSERT_EQ(tasks.size(), 3);
    ASSERT_EQ(engine->taskModelArray().size(), 3);
    for (int i = 0; i < 3; ++i) {
        const UploadTask& task = tasks[i];
        const QString name = QFileInfo(pictures[i]).fileName();
        // Each picture is packed as its file name plus ".zip" in the folder's tempForUpload
        // directory, for example 20261201_090000_000.JPG.zip.
        EXPECT_EQ(task.filePath(), trip + "/tempForUpload/" + name + ".zip");
        EXPECT_TRUE(QFile::exists(task.filePath()));
        EXPECT_EQ(task.fileType(), std::optional<qint64>(0));
        EXPECT_EQ(task.uploadOnlyWiFi(), std::optional<bool>(true)) << "whatever the setting";
        EXPECT_EQ(task.photoAlbumId(), std::optional<qint64>(12));
        EXPECT_EQ(task.uploadURL(), server.baseUrl() + "/bus/photo/enroll.php");
        const QJsonObject metadata = QJsonDocument::fromJson(task.metadata()).object();
        EXPECT_EQ(metadata.value("filename").toString(), name + ".zip");
        EXPECT_EQ(metadata.value("albumId").toString(), "12");
        // The metadata key must equal the key FakeSignatures computes for user 10001 and album 12.
        EXPECT_EQ(metadata.value("key").toString(), FakeSignatures::requestKey("10001", "12"));
        EXPECT_EQ(metadata.value("photos").toArray().at(0).toObject().value("detail").toString(), name);
        EXPECT_EQ(task.getParaDict().value_or(QVariantMap()).value("sid").toString(), "8");
        EXPECT_TRUE(PictureUploadStatus::find(pictures[i], "10001", *store));
    }
    EXPECT_EQ(PictureUploadStatus::findAllForUser("10001", *store).size(), 3) << "no second mark";
    // After queuing, the form returns to the library, which is told to show the upload manager,
    // and one HUD confirms the addition.
    EXPECT_TRUE(library->showUploadManagerView);
    EXPECT_EQ(navigation->topViewController(), library.get());
    EXPECT_EQ(hudTexts(), QStringList{"已添加到上传管理"});
}

TEST_F(PictureFormTest, OnTheMobileNetworkThePromptDecides)
{
    setWiFiOnly(false);
    // Status 2 is reported and the event loop is spun so the engine has taken it in before the
    // form opens.
    network.report(2);
    testing_support::spinEventLoop(5ms);
    ASSERT_EQ(engine->networkStatus(), 2);
    auto form = openForm();
    chooseAlbum(form.get(), 0);
    form->uploadToTolvoAction();
    clock.advance(500ms);
    auto* prompt = dynamic_cast<FakeUploadPrompt*>(navigation->topViewController());
    ASSERT_TRUE(prompt);
    // The prompt receives the summed byte size of the three original pictures, not of the
    // archives.
    quint64 bytes = 0;
    for (const QString& path : pictures)
        bytes += quint64(QFileInfo(path).size());
    EXPECT_EQ(prompt->uploadFileSize, bytes);
    EXPECT_EQ(prompt->fileType, 0);
    EXPECT_EQ(prompt->albumId, "11");
    EXPECT_EQ(prompt->pictures, pictures);
    // Nothing is queued while the prompt waits for the user's choice.
    EXPECT_TRUE(UploadTask::findAll(*store).isEmpty());
}

TEST_F(PictureFormTest, WithTheWiFiSettingOnTheMobileNetworkQueuesAtOnce)
{
    // With the Wi-Fi setting on, the same mobile status skips the prompt and the three tasks are
    // queued straight away.
    setWiFiOnly(true);
    network.report(2);
    testing_support::spinEventLoop(5ms);
    auto form = openForm();
    chooseAlbum(form.get(), 0);
    form->uploadToTolvoAction();
    clock.advance(500ms);
    EXPECT_EQ(UploadTask::findAll(*store).size(), 3);
    EXPECT_EQ(navigation->topViewController(), library.get());
}

TEST_F(PictureFormTest, ANewAlbumIsCreatedAndChosen)
{
    auto form = openForm();
    form->createNewPhotoAlbumButtonAction();
    AlertView* alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "新建相册");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
    EXPECT_EQ(alert->textField()->placeholderText(), "请输入2-18个字符");
    // The confirm button stays disabled for an empty title and for a one-character title, and a
    // 19-character input is cut to 18.
    EXPECT_FALSE(alert->isButtonEnabled(0));
    alert->textField()->setText("夏");
    EXPECT_FALSE(alert->isButtonEnabled(0));
    alert->textField()->setText("一二三四五六七八九十一二三四五六七八九");
    EXPECT_EQ(alert->textField()->text().size(), 18);
    alert->textField()->setText("夏天的相册");
    EXPECT_TRUE(alert->isButtonEnabled(0));

    // The create answer carries the new album's id, 31, and the form adds it as a third album and
    // selects it.
    server.answerOnce(kPhotoRoute, FakeResponse::json(R"({"code":0,"id":"31","title":"夏天的相册"})"));
    ASSERT_TRUE(tapButton("确定"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return form->categoryDataArray().size() == 3; }));
    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.member("action").toString(), "creatAlbum");
    EXPECT_EQ(request.member("title").toString(), "夏天的相册");
    EXPECT_EQ(form->categoryTextField()->text(), "夏天的相册");
    EXPECT_EQ(form->photoUploadAlbumId(), "31");
}

TEST_F(PictureFormTest, ARefusedAlbumShowsCodeAndMessage)
{
    auto form = openForm();
    form->createNewPhotoAlbumButtonAction();
    topAlert()->textField()->setText("重复的名字");
    // A nonzero code refuses the album, and the banner joins the code and msg as "code : msg".
    server.answerOnce(kPhotoRoute, FakeResponse::json(R"({"code":4,"msg":"重名"})"));
    ASSERT_TRUE(tapButton("确定"));
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 2; }));
    // The banner is scheduled on the fake clock, so each poll advances the clock by zero until the
    // banner appears.
    ASSERT_TRUE(testing_support::waitUntil([&] {
        clock.advance(0ms);
        return !bannerTexts(form.get()).isEmpty();
    }));
    EXPECT_EQ(bannerTexts(form.get()), QStringList{"4 : 重名"});
    // The refused album is not added, so the two loaded albums remain.
    EXPECT_EQ(form->categoryDataArray().size(), 2);
}

} // namespace
