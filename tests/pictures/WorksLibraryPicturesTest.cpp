/*
 * Runs the picture screens inside the real works library instead of the fake one. A folder row
 * opens that folder's grid, and filling in the publishing form and uploading adds one task to an
 * upload engine backed by the test store. The screen then returns to the works library. The
 * fixture replaces the navigation root with the real WorksLibraryViewController after registering
 * the library scenes.
 */
#include "PictureTestSupport.h"

#include "FillingPictrueInfoViewController.h"
#include "LibraryScreens.h"
#include "PhotoWorksViewController.h"
#include "PictureCollectionViewController.h"
#include "TableView.h"
#include "UploadManagerNoQueue.h"
#include "WorksLibraryViewController.h"
#include "FakeNetworkStatus.h"
#include "UniqueIndex.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// The picture screens inside the real works library.
class WorksLibraryPicturesTest : public PictureScreenTest {
protected:
    void SetUp() override
    {
        PictureScreenTest::SetUp();
        LibraryScreens::registerScenes();
        works = MainStoryboard::storyboard().instantiate<WorksLibraryViewController>("WorksLibraryViewController");
        ASSERT_TRUE(works);
        // Replaces the whole stack, so the real works screen becomes the root in place of the fake
        // library.
        navigation->setViewControllers({works});
        runUntilMainQueueIdle();
    }

    std::shared_ptr<WorksLibraryViewController> works;
};

TEST_F(WorksLibraryPicturesTest, AFolderRowOpensItsGridAndAQueuedUploadComesBackToTheUploadTab)
{
    logIn();
    const QString trip = userFolder("旅行");
    addPicture(trip, "20261201_090000_000.JPG", QDateTime::currentDateTime());
    works->pictureLibraryAction();
    auto* folders = dynamic_cast<PhotoWorksViewController*>(works->photoWorksController());
    ASSERT_TRUE(folders);
    // The folder list fills in asynchronously, so the test waits until this folder shows up before
    // looking for its row.
    ASSERT_TRUE(testing_support::waitUntil([&] { return folders->dataArray().contains(trip); }));
    runUntilMainQueueIdle();

    TableView* table = folders->tableView();
    const int row = int(folders->dataArray().indexOf(trip));
    // Clicks the centre of the folder's row, and advancing the manual clock lets the push to the
    // grid finish.
    QTest::mouseClick(table, Qt::LeftButton, {}, table->rectForRowAtIndexPath(IndexPath::forRow(row)).center());
    clock.advance(500ms);
    auto* grid = dynamic_cast<PictureCollectionViewController*>(navigation->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->pictureFolderPath(), trip);

    // The UploadTask unique index is built before the engine starts using the store.
    ASSERT_TRUE(UniqueIndex::buildIndex("UploadTask", 0, *store));
    FakeNetworkStatus network;
    UploadManagerNoQueue engine(&network, *store);
    // The form's upload goes to the shared manager, so this engine receives the task; it is
    // cleared again at the end.
    UploadManagerNoQueue::setShareManager(&engine);
    // The server answers the album request once with a single album, which is what the wait for
    // one category below depends on.
    server.answerOnce("GET /bus/photo/enroll.php", FakeResponse::json(R"({"albumCount":1,"album":[{"aid":"5","title":"一"}]})"));
    auto form = MainStoryboard::storyboard().instantiate<FillingPictrueInfoViewController>("FillingPictrueInfoViewController");
    form->setPictureSelectForUpload({trip + "/20261201_090000_000.JPG"});
    navigation->pushViewController(form, false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return form->categoryDataArray().size() == 1; }));
    form->categoryButtonAction();
    form->categoryPicker()->selectRowAtIndex(0);
    form->categoryPickerConfirmButtonAction();
    // The upload happens only after the first category has been picked and confirmed.
    form->uploadToTolvoAction();
    clock.advance(500ms);
    EXPECT_EQ(navigation->topViewController(), works.get());
    EXPECT_EQ(engine.taskModelArray().size(), 1);
    UploadManagerNoQueue::setShareManager(nullptr);
}

} // namespace
