#include "PictureTestSupport.h"

#include "FillingPictrueInfoViewController.h"
#include "Button.h"
#include "PhotoFolderCell.h"
#include "PhotoWorksViewController.h"
#include "TableView.h"
#include "TextField.h"

#include <QInputMethodEvent>
#include <QTest>

using namespace ui_testing;

// The name dialogs of the picture screens from the keyboard: Enter confirms when the confirming
// button is enabled, Esc cancels.

namespace {

class NameDialogKeysTest : public PictureScreenTest {
protected:
    void SetUp() override
    {
        PictureScreenTest::SetUp();
        logIn();
        activate(&window);
    }

    std::shared_ptr<PhotoWorksViewController> showFolders()
    {
        auto list = MainStoryboard::storyboard().instantiate<PhotoWorksViewController>("PhotoWorksViewController");
        library->addChildViewController(list);
        list->setGeometry(0, 44, 320, 524);
        list->loadViewIfNeeded();
        list->show();
        list->reloadTableViewData();
        EXPECT_TRUE(testing_support::waitUntil([&] {
            return !list->dataArray().isEmpty() && list->imageArray().size() == list->dataArray().size();
        }));
        runUntilMainQueueIdle();
        return list;
    }

    // Types into the open dialog's field, which has the focus, as a Chinese input method does.
    void typeInDialog(const QString& text, bool clear = false)
    {
        AlertView* alert = topAlert();
        ASSERT_TRUE(alert);
        ASSERT_EQ(window.focusWidget(), alert->textField());
        if (clear)
            alert->textField()->clear();
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QCoreApplication::sendEvent(alert->textField(), &typed);
    }

    void key(Qt::Key key) { pressKey(&window, key); }
};

TEST_F(NameDialogKeysTest, EnterCreatesTheNewFolderOnceTheNameIsLongEnoughAndEscCancels)
{
    auto list = showFolders();
    const QString created = QDir(files->userPictureDirectory()).filePath("新目录");

    ASSERT_TRUE(tapButton("新建目录", list.get()));
    key(Qt::Key_Escape);
    EXPECT_EQ(topAlert(), nullptr);

    ASSERT_TRUE(tapButton("新建目录", list.get()));
    typeInDialog("新");
    key(Qt::Key_Return); // one character: the button is disabled
    ASSERT_NE(topAlert(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(created));

    typeInDialog("目录");
    key(Qt::Key_Return);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(QFileInfo(created + "/thumbnail").isDir());
    EXPECT_EQ(QFileInfo(list->dataArray().value(1)).fileName(), "新目录");
}

TEST_F(NameDialogKeysTest, EnterRenamesTheFolder)
{
    const QString trip = userFolder("旅行");
    auto list = showFolders();
    const int row = int(list->dataArray().indexOf(trip));
    ASSERT_GT(row, 0);
    auto* cell = static_cast<PhotoFolderCell*>(list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row)));
    QTest::mouseClick(cell->editButton(), Qt::LeftButton);
    typeInDialog("远行", true);
    key(Qt::Key_Return);
    clock.advance(std::chrono::milliseconds(300));

    const QString renamed = QDir(files->userPictureDirectory()).filePath("远行");
    EXPECT_TRUE(QFileInfo(renamed).isDir());
    EXPECT_FALSE(QFileInfo::exists(trip));
    EXPECT_EQ(list->dataArray().value(row), renamed);
}

TEST_F(NameDialogKeysTest, EnterCreatesTheNewAlbum)
{
    const QString photoRoute = QStringLiteral("GET /bus/photo/enroll.php");
    server.answerOnce(photoRoute, FakeResponse::json(R"({"albumCount":0,"photoCount":0,"album":[]})"));
    auto form = MainStoryboard::storyboard().instantiate<FillingPictrueInfoViewController>(
        "FillingPictrueInfoViewController");
    navigation->pushViewController(form, false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.requestCount() == 1 && hudTexts().isEmpty(); }));
    runUntilMainQueueIdle();

    form->createNewPhotoAlbumButtonAction();
    typeInDialog("夏天的相册");
    server.answerOnce(photoRoute, FakeResponse::json(R"({"code":0,"id":"31","title":"夏天的相册"})"));
    key(Qt::Key_Enter);
    ASSERT_TRUE(testing_support::waitUntil([&] { return form->categoryDataArray().size() == 1; }));
    const RecordedRequest request = server.requests().last();
    EXPECT_EQ(request.member("action").toString(), "creatAlbum");
    EXPECT_EQ(request.member("title").toString(), "夏天的相册");
    EXPECT_EQ(form->photoUploadAlbumId(), "31");
}

} // namespace
