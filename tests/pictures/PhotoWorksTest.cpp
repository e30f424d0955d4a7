#include "PictureTestSupport.h"

#include "AlertView.h"
#include "Button.h"
#include "FakeNetworkStatus.h"
#include "ImageView.h"
#include "PhotoFolderCell.h"
#include "PhotoWorksViewController.h"
#include "PictureCollectionViewController.h"
#include "NotificationCenter.h"
#include "TextField.h"
#include "UploadManagerNoQueue.h"

#include <QLabel>
#include <QTest>

#include <utime.h>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

void setFolderTime(const QString& path, const QDateTime& time)
{
    const utimbuf times{time.toSecsSinceEpoch(), time.toSecsSinceEpoch()};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

class PhotoWorksTest : public PictureScreenTest {
protected:
    // A rename tells the upload engine; each test gets one on its own store, so that no engine
    // outlives the store of an earlier test in the same process.
    void SetUp() override
    {
        PictureScreenTest::SetUp();
        engine = std::make_unique<UploadManagerNoQueue>(&network, *store);
        UploadManagerNoQueue::setShareManager(engine.get());
    }
    void TearDown() override
    {
        UploadManagerNoQueue::setShareManager(nullptr);
        PictureScreenTest::TearDown();
        engine.reset();
    }

    // The folder list as the works library holds it: a child screen whose parent is the library.
    std::shared_ptr<PhotoWorksViewController> showList()
    {
        auto list = MainStoryboard::storyboard().instantiate<PhotoWorksViewController>("PhotoWorksViewController");
        library->addChildViewController(list);
        list->setGeometry(0, 44, 320, 524);
        list->loadViewIfNeeded();
        list->show();
        list->reloadTableViewData();
        waitForList(list.get());
        return list;
    }

    // Waits until the list and its thumbnails are in.
    static void waitForList(PhotoWorksViewController* list)
    {
        ASSERT_TRUE(testing_support::waitUntil([list] {
            return !list->dataArray().isEmpty() && list->imageArray().size() == list->dataArray().size();
        }));
        runUntilMainQueueIdle();
    }

    static PhotoFolderCell* cell(PhotoWorksViewController* list, int row)
    {
        return static_cast<PhotoFolderCell*>(list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row)));
    }

    static QStringList names(const PhotoWorksViewController* list)
    {
        QStringList result;
        for (const QString& path : list->dataArray())
            result << QFileInfo(path).fileName();
        return result;
    }

    static void type(const QString& text)
    {
        AlertView* alert = topAlert();
        ASSERT_TRUE(alert);
        alert->textField()->setText(text);
    }

    FakeNetworkStatus network;
    std::unique_ptr<UploadManagerNoQueue> engine;
};

TEST_F(PhotoWorksTest, WithNobodyLoggedInOnlyTheDefaultFolderIsListedWithoutButtons)
{
    addPicture(files->pictureSaveDirectory(), "20261201_080000_000.JPG", QDateTime::currentDateTime());
    auto list = showList();
    ASSERT_EQ(list->dataArray(), QStringList{files->pictureSaveDirectory()});
    PhotoFolderCell* row = cell(list.get(), 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->folerNameAndCountLabel()->text(), "我的图片(1)");
    EXPECT_FALSE(row->deleteButton()->isVisibleTo(row));
    EXPECT_FALSE(row->editButton()->isVisibleTo(row));
    EXPECT_FALSE(row->DeleteBgView()->isVisibleTo(row));
    EXPECT_FALSE(row->thumbImageView()->image().isNull());
}

TEST_F(PhotoWorksTest, OnlyFoldersWithNoPictureCanBeDeletedAndNewestComeFirst)
{
    logIn();
    const QString empty = userFolder("空目录");
    const QString full = userFolder("旅行");
    addPicture(full, "20261201_080000_000.JPG", QDateTime::currentDateTime());
    setFolderTime(full, QDateTime::currentDateTime().addDays(-3));
    setFolderTime(empty, QDateTime::currentDateTime().addDays(-1));
    auto list = showList();
    ASSERT_EQ(names(list.get()), (QStringList{"我的图片", "空目录", "旅行"}));
    EXPECT_EQ(list->pictureCountArray(), (QList<int>{0, 0, 1}));

    PhotoFolderCell* emptyRow = cell(list.get(), 1);
    EXPECT_TRUE(emptyRow->deleteButton()->isEnabled());
    EXPECT_FALSE(emptyRow->DeleteBgView()->isVisibleTo(emptyRow));
    EXPECT_EQ(emptyRow->deleteButton()->tag(), 10001);
    EXPECT_EQ(emptyRow->editButton()->tag(), 20001);
    PhotoFolderCell* fullRow = cell(list.get(), 2);
    EXPECT_FALSE(fullRow->deleteButton()->isEnabled());
    EXPECT_TRUE(fullRow->DeleteBgView()->isVisibleTo(fullRow));
    EXPECT_EQ(fullRow->folerNameAndCountLabel()->text(), "旅行(1)");
}

TEST_F(PhotoWorksTest, AnyEntryButTheTwoSubfoldersCountsAsAPicture)
{
    const QString path = testing_support::freshFolder("count");
    EXPECT_EQ(PhotoWorksViewController::pictureCountOfFolder(path), 0);
    QDir().mkpath(path + "/thumbnail");
    QDir().mkpath(path + "/tempForUpload");
    EXPECT_EQ(PhotoWorksViewController::pictureCountOfFolder(path), 0);
    QDir().mkpath(path + "/stray");
    QFile(path + "/a.JPG").open(QIODevice::WriteOnly);
    EXPECT_EQ(PhotoWorksViewController::pictureCountOfFolder(path), 2);
}

TEST_F(PhotoWorksTest, NewFolderIsCreatedOnDiskAndListedInRowOne)
{
    logIn();
    userFolder("旧目录");
    auto list = showList();
    ASSERT_TRUE(tapButton("新建目录", list.get()));
    AlertView* alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "新建目录");
    EXPECT_EQ(alert->textField()->placeholderText(), "请输入2-18个字符");
    EXPECT_EQ(alert->textField()->tag(), 18);
    EXPECT_FALSE(alert->isButtonEnabled(0));
    type("新");
    EXPECT_FALSE(alert->isButtonEnabled(0)) << "one character is too short";
    type("一二三四五六七八九十一二三四五六七八九十");
    EXPECT_EQ(alert->textField()->text(), "一二三四五六七八九十一二三四五六七八") << "held to 18";
    type("新目录");
    EXPECT_TRUE(alert->isButtonEnabled(0));
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(500ms);

    const QString created = QDir(files->userPictureDirectory()).filePath("新目录");
    EXPECT_TRUE(QFileInfo(created + "/thumbnail").isDir());
    EXPECT_TRUE(QFileInfo(created + "/tempForUpload").isDir());
    EXPECT_EQ(names(list.get()), (QStringList{"我的图片", "新目录", "旧目录"}));
    EXPECT_EQ(list->pictureCountArray().value(1), 0);
}

TEST_F(PhotoWorksTest, ATakenNameIsRefusedAndTheDialogComesBackWithIt)
{
    logIn();
    auto list = showList();
    list->inputNewFolderNameAlertView(QString());
    type("我的图片");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(0ms);
    EXPECT_EQ(bannerTexts(list.get()), QStringList{"该目录已存在"});
    EXPECT_EQ(list->dataArray().size(), 1);
    clock.advance(99ms);
    EXPECT_EQ(topAlert(), nullptr);
    clock.advance(1ms);
    AlertView* again = topAlert();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->title(), "新建目录");
    EXPECT_EQ(again->textField()->text(), "我的图片");
    EXPECT_FALSE(again->isButtonEnabled(0)) << "disabled until the next edit";
    type("我的图片2");
    EXPECT_TRUE(again->isButtonEnabled(0));
}

TEST_F(PhotoWorksTest, ANameThatLeavesThePictureFolderMakesNoFolder)
{
    logIn();
    auto list = showList();
    list->inputNewFolderNameAlertView(QString());
    type("../越界");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(300ms);
    EXPECT_EQ(list->dataArray().size(), 1);
    EXPECT_FALSE(QFileInfo(QDir(files->userPictureDirectory()).filePath("../越界")).exists());
}

TEST_F(PhotoWorksTest, ANameWithControlCharactersIsRefusedAndMakesNoFolder)
{
    logIn();
    auto list = showList();
    for (const QString& name : {QStringLiteral("新\n目录"), QStringLiteral("新\t目录"), QStringLiteral("新目录\r"),
                                QStringLiteral("新\x1b目录")}) {
        list->inputNewFolderNameAlertView(QString());
        type(name);
        ASSERT_EQ(topAlert()->textField()->text(), name) << "the field keeps what was typed";
        ASSERT_TRUE(tapButton("确定"));
        clock.advance(300ms);
        EXPECT_EQ(list->dataArray().size(), 1) << name.toStdString();
    }
    EXPECT_EQ(bannerTexts(list.get()).count("新建目录失败"), 4);
    EXPECT_EQ(QDir(files->userPictureDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(PhotoWorksTest, AFolderThatCannotBeMadeIsReportedAndNotListed)
{
    logIn();
    auto list = showList();
    // The user's picture folder went away and a file took its place: every mkpath below it fails.
    const QString root = files->userPictureDirectory();
    ASSERT_TRUE(QDir(root).removeRecursively());
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    list->inputNewFolderNameAlertView(QString());
    type("新目录");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(300ms);
    EXPECT_EQ(bannerTexts(list.get()), QStringList{"新建目录失败"});
    EXPECT_EQ(names(list.get()), QStringList{"我的图片"});
}

TEST_F(PhotoWorksTest, RenamingToTheSameNameDoesNothingAndAFailureShowsOnTheLibrary)
{
    logIn();
    const QString trip = userFolder("旅行");
    userFolder("工作");
    auto list = showList();
    const int row = int(list->dataArray().indexOf(trip));
    ASSERT_GT(row, 0);

    QTest::mouseClick(cell(list.get(), row)->editButton(), Qt::LeftButton);
    AlertView* alert = topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "重新编辑该目录名字");
    EXPECT_EQ(alert->textField()->text(), "旅行");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(300ms);
    EXPECT_TRUE(QFileInfo(trip).isDir());
    EXPECT_TRUE(bannerTexts().isEmpty());

    // A folder made on disk after the list was read: the list cannot know it, the rename fails.
    userFolder("后来");
    QTest::mouseClick(cell(list.get(), row)->editButton(), Qt::LeftButton);
    type("后来");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(300ms);
    EXPECT_EQ(bannerTexts(library.get()), QStringList{"重命名失败"});
    EXPECT_EQ(list->dataArray().at(row), trip);
    EXPECT_EQ(topAlert(), nullptr);

    QTest::mouseClick(cell(list.get(), row)->editButton(), Qt::LeftButton);
    type("远行");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(300ms);
    const QString renamed = QDir(files->userPictureDirectory()).filePath("远行");
    EXPECT_EQ(list->dataArray().at(row), renamed);
    EXPECT_TRUE(QFileInfo(renamed).isDir());
    EXPECT_EQ(cell(list.get(), row)->folerNameAndCountLabel()->text(), "远行(0)");
}

TEST_F(PhotoWorksTest, RenamingOntoAListedNameIsRefusedAsCreatingIsAndTheDialogComesBack)
{
    for (const QString& taken : {QStringLiteral("我的图片"), QStringLiteral("工作")}) {
        SCOPED_TRACE(taken.toStdString());
        logIn();
        QDir(files->userPictureDirectory()).removeRecursively();
        const QString trip = userFolder("旅行");
        const QString work = userFolder("工作");
        auto list = showList();
        const int row = int(list->dataArray().indexOf(trip));
        ASSERT_GT(row, 0);

        QTest::mouseClick(cell(list.get(), row)->editButton(), Qt::LeftButton);
        type(taken);
        ASSERT_TRUE(tapButton("确定"));
        clock.advance(0ms);
        EXPECT_EQ(bannerTexts(list.get()), QStringList{"该目录已存在"});
        EXPECT_EQ(names(list.get()).count(taken), 1) << names(list.get()).join(",").toStdString();
        EXPECT_EQ(list->dataArray().at(row), trip);
        EXPECT_TRUE(QFileInfo(trip).isDir());
        EXPECT_TRUE(QFileInfo(work + "/thumbnail").isDir());
        EXPECT_EQ(QDir(files->userPictureDirectory()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                  (QStringList{"工作", "旅行"}));

        // The dialog comes back with the typed name, its button waiting for the next edit.
        clock.advance(99ms);
        EXPECT_EQ(topAlert(), nullptr);
        clock.advance(1ms);
        AlertView* again = topAlert();
        ASSERT_TRUE(again);
        EXPECT_EQ(again->title(), "重新编辑该目录名字");
        EXPECT_EQ(again->textField()->text(), taken);
        EXPECT_FALSE(again->isButtonEnabled(0));
        type("远行");
        ASSERT_TRUE(again->isButtonEnabled(0));
        ASSERT_TRUE(tapButton("确定"));
        clock.advance(300ms);
        EXPECT_EQ(list->dataArray().at(row), QDir(files->userPictureDirectory()).filePath("远行"));
        EXPECT_TRUE(QFileInfo(list->dataArray().at(row)).isDir());

        list->removeFromParentViewController();
        list.reset();
        clock.advance(3s); // the banner slides out
    }
}

TEST_F(PhotoWorksTest, DeletingTheLastUserFolderLeavesTheDefaultFolderAlone)
{
    logIn();
    const QString only = userFolder("唯一");
    auto list = showList();
    ASSERT_EQ(list->dataArray().size(), 2);
    QTest::mouseClick(cell(list.get(), 1)->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->title(), "删除目录");
    ASSERT_TRUE(tapButton("确定"));
    clock.advance(300ms);
    EXPECT_FALSE(QFileInfo::exists(only));
    EXPECT_EQ(list->dataArray(), QStringList{files->pictureSaveDirectory()});
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(PhotoWorksTest, CreatingNeedsALogInAndGoesOnAfterIt)
{
    auto list = showList();
    ASSERT_TRUE(tapButton("新建目录", list.get()));
    clock.advance(500ms);
    ASSERT_TRUE(FakeLoginScreen::last);
    EXPECT_FALSE(FakeLoginScreen::last->pushed_);
    EXPECT_EQ(topAlert(), nullptr);
    ASSERT_TRUE(library->presentedViewController());

    logIn();
    userFolder("登录后");
    FakeLoginScreen::last->success();
    EXPECT_EQ(names(list.get()), (QStringList{"我的图片", "登录后"}));
    ASSERT_TRUE(topAlert());
    EXPECT_EQ(topAlert()->title(), "新建目录");
    EXPECT_TRUE(topAlert()->textField()->text().isEmpty());
}

TEST_F(PhotoWorksTest, ATapOnARowOpensThatFolderInThePictureGrid)
{
    logIn();
    const QString trip = userFolder("旅行");
    auto list = showList();
    const int row = int(list->dataArray().indexOf(trip));
    const QRect frame = list->tableView()->rectForRowAtIndexPath(IndexPath::forRow(row));
    QTest::mouseClick(list->tableView(), Qt::LeftButton, {}, frame.center() - list->tableView()->contentOffset().toPoint());
    clock.advance(500ms);
    auto* grid = dynamic_cast<PictureCollectionViewController*>(navigation->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->pictureFolderPath(), trip);
}

TEST_F(PhotoWorksTest, APictureChangeRebuildsTheList)
{
    logIn();
    const QString trip = userFolder("旅行");
    auto list = showList();
    ASSERT_EQ(list->pictureCountArray().value(1), 0);
    addPicture(trip, "20261201_080000_000.JPG", QDateTime::currentDateTime());
    NotificationCenter::defaultCenter().postNotification("PictureDidChangedNotification");
    ASSERT_TRUE(testing_support::waitUntil([&] { return list->pictureCountArray().value(1) == 1; }));
}

} // namespace
