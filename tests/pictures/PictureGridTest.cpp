/*
 * Tests the picture grid screen, which groups a folder's pictures into dated sections, imports
 * pictures from the picker or the camera, and shows upload marks. It also has a selection mode
 * that leads to the upload form, and the file covers the multi-picture picker used for imports as
 * well. PictureGridTest points each grid at the app's picture save directory and opens it through
 * openGrid, which waits for the loading HUD to go. Its helpers flatten the sections into
 * "date/count" strings or file names, and tap clicks an item's centre. PicturePickerTest acts as
 * its own picker delegate and records what was picked or whether picking was cancelled.
 */
#include "PictureTestSupport.h"

#include "ActionSheet.h"
#include "Button.h"
#include "EidtPictureViewController.h"
#include "FillingPictrueInfoViewController.h"
#include "ImageView.h"
#include "Notification.h"
#include "NotificationCenter.h"
#include "PictureCollectionCell.h"
#include "PictureCollectionHeaderView.h"
#include "PictureCollectionViewController.h"
#include "PicturePickerViewController.h"
#include "PictureUploadGuideViewController.h"
#include "PictureUploadStatus.h"
#include "ProgressHUD.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <thread>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// addPicture stamps each file with one of these dates. The grid builds its sections from that
// date, while the file names only set the order.
const QDateTime kMonday(QDate(2026, 11, 30), QTime(9, 0));
const QDateTime kTuesday(QDate(2026, 12, 1), QTime(9, 0));

class PictureGridTest : public PictureScreenTest {
protected:
    void SetUp() override
    {
        PictureScreenTest::SetUp();
        // Every grid test works in the folder where the app stores its pictures, so imports land
        // next to the seeded files.
        album = files->pictureSaveDirectory();
    }

    std::shared_ptr<PictureCollectionViewController> openGrid()
    {
        auto grid = MainStoryboard::storyboard().instantiate<PictureCollectionViewController>(
            "PictureCollectionViewController");
        grid->setPictureFolderPath(album);
        navigation->pushViewController(grid, false);
        // The grid shows a HUD while it loads, so waiting for the HUD to go means the sections are
        // built.
        EXPECT_TRUE(testing_support::waitUntil([&] { return !ProgressHUD::HUDForView(grid.get()); }));
        runUntilMainQueueIdle();
        return grid;
    }

    static PictureCollectionCell* cell(PictureCollectionViewController* grid, IndexPath path)
    {
        // Returns the cell the view currently holds for the path, and the cast assumes every grid
        // item is a PictureCollectionCell.
        return static_cast<PictureCollectionCell*>(grid->collectionView()->cellForItemAtIndexPath(path));
    }

    static QStringList dates(const PictureCollectionViewController* grid)
    {
        QStringList result;
        // Each section becomes "date/count"; for example, two Monday pictures in one run give
        // "2026-11-30/2".
        for (const PictureThumbnailModel& group : grid->pictureGroup())
            result << group.date() + "/" + QString::number(group.picturePropertyArray().size());
        return result;
    }

    static QStringList pictureNames(const PictureCollectionViewController* grid)
    {
        QStringList result;
        for (const PictureThumbnailModel& group : grid->pictureGroup())
            for (PictureProperty* picture : group.picturePropertyArray())
                result << QFileInfo(picture->path()).fileName();
        return result;
    }

    // Taps an item as the user would.
    static void tap(PictureCollectionViewController* grid, IndexPath path)
    {
        CollectionView* view = grid->collectionView();
        // The item frame is in content coordinates, so subtracting the scroll offset gives the
        // point to click within the view.
        const QPoint at = view->frameForItemAtIndexPath(path).center() - view->contentOffset().toPoint();
        QTest::mouseClick(view, Qt::LeftButton, {}, at);
    }

    QString album;
};

TEST_F(PictureGridTest, ADayInterruptedByAnotherDayGivesTwoSectionsWithTheSameDate)
{
    // The names sort newest first: 20261203 (Monday), 20261202 (Tuesday), then 20261201 and
    // 20261130 (both Monday). The Tuesday picture splits the Mondays, so the sections run
    // Monday/1, Tuesday/1, Monday/2.
    addPicture(album, "20261203_090000_000.JPG", kMonday);
    addPicture(album, "20261202_090000_000.JPG", kTuesday);
    addPicture(album, "20261201_090000_000.JPG", kMonday);
    addPicture(album, "20261130_090000_000.JPG", kMonday);
    auto grid = openGrid();
    EXPECT_EQ(dates(grid.get()), (QStringList{"2026-11-30/1", "2026-12-01/1", "2026-11-30/2"}));
    // The weekday comes from the Chinese locale's full day name, and day 1 is Monday.
    EXPECT_EQ(grid->pictureGroup().at(0).week(), QLocale(QLocale::Chinese, QLocale::China).dayName(1));
    EXPECT_EQ(grid->pictureGroup().at(0).week(), "星期一");
    EXPECT_EQ(pictureNames(grid.get()).first(), "20261203_090000_000.JPG");
    EXPECT_EQ(grid->titleLabel()->text(), "我的图片(4)");
    // Four pictures give the title count 4 and enable the select button.
    EXPECT_TRUE(grid->selectToUploadButton()->isEnabled());
    EXPECT_FALSE(grid->noPictureAlertView()->isVisibleTo(grid.get()));

    auto* header = static_cast<PictureCollectionHeaderView*>(grid->collectionView()->headerForSection(1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->dateLabel()->text(), "2026-12-01");
    EXPECT_EQ(header->weekLabel()->text(), "星期二");
    // Item 1 of section 2 is the last Monday picture, and every item measures 80 by 80.
    EXPECT_EQ(grid->collectionView()->frameForItemAtIndexPath(IndexPath::forItem(1, 2)).size(), QSize(80, 80));
}

TEST_F(PictureGridTest, AnEmptyFolderShowsItsNoticeAndCannotBeSelected)
{
    auto grid = openGrid();
    EXPECT_TRUE(grid->pictureGroup().isEmpty());
    EXPECT_TRUE(grid->noPictureAlertView()->isVisibleTo(grid.get()));
    EXPECT_FALSE(grid->selectToUploadButton()->isEnabled());
    EXPECT_EQ(grid->titleLabel()->text(), "我的图片(0)");
    EXPECT_GE(grid->footerView()->y(), 568) << "the footer waits below the screen";
}

TEST_F(PictureGridTest, ImportStoresReducedPicturesAndThumbnailsAndFillsTodaysSection)
{
    // A picture stamped with the current time lets the test check that imports join today's
    // section rather than open a new one.
    addPicture(album, "20200101_090000_000.JPG", QDateTime::currentDateTime());
    const QString source = testing_support::freshFolder("source");
    // The 2000x1000 source is larger than the screen, and the 100x80 source is not.
    const QString large = addPicture(source, "large.png", kMonday, Qt::blue, QSize(2000, 1000));
    const QString small = addPicture(source, "small.png", kMonday, Qt::green, QSize(100, 80));
    auto grid = openGrid();
    ASSERT_EQ(grid->pictureGroup().size(), 1);
    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(grid.get(), "PictureDidChangedNotification",
                                                    [&](const Notification&) { ++changes; });

    // Import finishes asynchronously, so the test waits until the photo count reaches 3.
    grid->savePictureFromImagePicker({{large, {}}, {small, {}}});
    ASSERT_TRUE(testing_support::waitUntil([&] { return grid->photoCount() == 3; }));
    ProgressHUD* hud = grid->findChild<ProgressHUD*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(hud);
    // With two files the HUD is left at 1/2, while a single import leaves it at 0, as the next
    // test checks.
    EXPECT_FLOAT_EQ(hud->progress(), 0.5f) << "(n - 1) / n";
    EXPECT_EQ(hud->labelText(), "正在导入");
    // Advancing by zero runs the scheduled completion, which yields exactly one change
    // notification and one success HUD.
    clock.advance(0ms);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(hudTexts(), QStringList{"导入成功"});
    EXPECT_EQ(grid->titleLabel()->text(), "我的图片(3)");

    ASSERT_EQ(grid->pictureGroup().size(), 1) << "today's section takes them";
    const QStringList names = pictureNames(grid.get());
    ASSERT_EQ(names.size(), 3);
    // Imported pictures are renamed to the date-time pattern and come before the older picture in
    // today's section.
    EXPECT_EQ(names.last(), "20200101_090000_000.JPG");
    QRegularExpression pattern("^\\d{8}_\\d{6}_\\d{3}\\.JPG$");
    for (const QString& name : names.mid(0, 2)) {
        EXPECT_TRUE(pattern.match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(QImage(QDir(album).filePath("thumbnail/" + name)).size(), QSize(120, 120));
    }
    EXPECT_NE(names[0], names[1]);
    const QImage storedLarge(QDir(album).filePath(names[1]));
    // 2000x1000 is halved to 640x320, which keeps the 2:1 ratio, while the 100x80 picture fits and
    // keeps its size.
    EXPECT_EQ(storedLarge.size(), QSize(640, 320)) << "reduced to the screen, aspect kept";
    const QImage storedSmall(QDir(album).filePath(names[0]));
    EXPECT_EQ(storedSmall.size(), QSize(100, 80));
}

TEST_F(PictureGridTest, ImportOnANewDayAddsASectionOnTop)
{
    // The seeded picture is dated Monday, so the import needs a new section for today, and that
    // section goes first.
    addPicture(album, "20200101_090000_000.JPG", kMonday);
    const QString source = testing_support::freshFolder("source");
    const QString one = addPicture(source, "one.png", kMonday);
    auto grid = openGrid();
    grid->savePictureFromImagePicker({{one, {}}});
    ASSERT_TRUE(testing_support::waitUntil([&] { return grid->photoCount() == 2; }));
    ASSERT_EQ(grid->pictureGroup().size(), 2);
    EXPECT_EQ(grid->pictureGroup().first().date(), QDate::currentDate().toString("yyyy-MM-dd"));
    ProgressHUD* hud = grid->findChild<ProgressHUD*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(hud);
    EXPECT_FLOAT_EQ(hud->progress(), 0.0f);
}

TEST_F(PictureGridTest, ACameraPictureIsStoredWithoutTheImportNotice)
{
    auto grid = openGrid();
    QImage photo(800, 600, QImage::Format_RGB32);
    photo.fill(Qt::yellow);
    // A camera picture is stored like an import but gets no success HUD.
    grid->savePictureFromCamera(photo);
    ASSERT_TRUE(testing_support::waitUntil([&] { return grid->photoCount() == 1; }));
    clock.advance(0ms);
    EXPECT_TRUE(hudTexts().isEmpty());
    EXPECT_TRUE(grid->selectToUploadButton()->isEnabled());
    EXPECT_FALSE(grid->noPictureAlertView()->isVisibleTo(grid.get()));
    EXPECT_EQ(files->pictureFilesInDirectory(album).size(), 1);
}

TEST_F(PictureGridTest, ImportOffersTheAlbumAndTheCamera)
{
    auto grid = openGrid();
    // The sheet offers the album, the camera and cancel. Choosing the album presents the picker
    // inside its own navigation controller.
    grid->importLocalPictureAction();
    ActionSheet* sheet = topActionSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "从相册导入");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "拍照");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");
    ASSERT_TRUE(tapButton("从相册导入"));
    clock.advance(500ms);
    auto* presented = dynamic_cast<NavigationController*>(grid->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(dynamic_cast<PicturePickerViewController*>(presented->topViewController()));
}

TEST_F(PictureGridTest, DeletingTheLastPictureOfASectionAndOfTheFolder)
{
    const QString a = addPicture(album, "20261202_090000_000.JPG", kTuesday);
    const QString b = addPicture(album, "20261201_090000_000.JPG", kMonday);
    auto grid = openGrid();
    ASSERT_EQ(grid->pictureGroup().size(), 2);
    int changes = 0;
    NotificationCenter::defaultCenter().addObserver(grid.get(), "PictureDidChangedNotification",
                                                    [&](const Notification&) { ++changes; });

    // A true flag reports a deletion. Removing the only Tuesday picture drops its section and
    // posts one change notification.
    grid->pictureDidEidtedHandler(a, IndexPath::forItem(0, 0), true);
    runUntilMainQueueIdle();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(dates(grid.get()), QStringList{"2026-11-30/1"});
    EXPECT_EQ(grid->titleLabel()->text(), "我的图片(1)");
    EXPECT_TRUE(grid->selectToUploadButton()->isEnabled());

    // Deleting the last picture empties the grid, disables selection and shows the no-picture
    // notice.
    grid->pictureDidEidtedHandler(b, IndexPath::forItem(0, 0), true);
    runUntilMainQueueIdle();
    EXPECT_TRUE(grid->pictureGroup().isEmpty());
    EXPECT_FALSE(grid->selectToUploadButton()->isEnabled());
    EXPECT_TRUE(grid->noPictureAlertView()->isVisibleTo(grid.get()));
    EXPECT_EQ(grid->titleLabel()->text(), "我的图片(0)");
}

TEST_F(PictureGridTest, ATurnedPictureShowsTheSavedPictureInItsCell)
{
    const QString a = addPicture(album, "20261202_090000_000.JPG", kTuesday, Qt::red, QSize(30, 50));
    auto grid = openGrid();
    // The edit is reported from another thread. The test polls until the cell's thumbnail takes
    // the saved picture's 30x50 size.
    std::thread reporter([&] { grid->pictureDidEidtedHandler(a, IndexPath::forItem(0, 0), false); });
    reporter.join();
    ASSERT_TRUE(testing_support::waitUntil([&] {
        return grid->pictureGroup().at(0).picturePropertyArray().at(0)->thumbnailImage().size() == QSize(30, 50);
    }));
}

TEST_F(PictureGridTest, OnlyAnUploadedFirstMarkOfTheUserShowsTheUploadedLabel)
{
    logIn("10001");
    const QString done = addPicture(album, "20261203_090000_000.JPG", kMonday);
    const QString pending = addPicture(album, "20261202_090000_000.JPG", kMonday);
    const QString other = addPicture(album, "20261201_090000_000.JPG", kMonday);
    addPicture(album, "20261130_090000_000.JPG", kMonday);
    auto mark = [](const QString& path, const QString& bid, bool uploaded) {
        PictureUploadStatus status;
        status.setPicturePath(path);
        status.setUserBid(bid);
        status.setDidUploaded(uploaded);
        ASSERT_TRUE(status.save());
    };
    // done has one uploaded mark for the logged-in user. pending has a not-uploaded mark saved
    // before an uploaded one. other is marked for another user, and the fourth picture has no
    // mark.
    mark(done, "10001", true);
    mark(pending, "10001", false);
    mark(pending, "10001", true);
    mark(other, "10002", true);
    auto grid = openGrid();
    auto label = [&](int item) { return cell(grid.get(), IndexPath::forItem(item, 0))->uploadStatusLabel(); };
    ASSERT_TRUE(testing_support::waitUntil([&] { return label(0)->isVisibleTo(grid.get()); }));
    // Once the first label shows, another 100 ms gives the other cells time to update before they
    // are checked as hidden.
    testing_support::spinEventLoop(100ms);
    EXPECT_FALSE(label(1)->isVisibleTo(grid.get())) << "the first mark says not uploaded";
    EXPECT_FALSE(label(2)->isVisibleTo(grid.get())) << "another user's mark";
    EXPECT_FALSE(label(3)->isVisibleTo(grid.get())) << "no mark";
}

TEST_F(PictureGridTest, WithNobodyLoggedInTheMarksWithoutAUserCount)
{
    // With nobody logged in, a mark saved without a user bid is enough to show the label.
    const QString done = addPicture(album, "20261203_090000_000.JPG", kMonday);
    PictureUploadStatus status;
    status.setPicturePath(done);
    status.setDidUploaded(true);
    ASSERT_TRUE(status.save());
    auto grid = openGrid();
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return cell(grid.get(), IndexPath::forItem(0, 0))->uploadStatusLabel()->isVisibleTo(grid.get()); }));
}

TEST_F(PictureGridTest, SelectionModeMarksTappedPicturesInOrderAndCancelClearsThem)
{
    for (int i = 0; i < 6; ++i)
        addPicture(album, QStringLiteral("2026120%1_090000_000.JPG").arg(i + 1), kMonday);
    auto grid = openGrid();
    // Entering selection mode takes 300 ms of animation. The footer then rises from 568 by its own
    // height, and upload stays disabled until something is picked.
    grid->selectToUploadAction();
    clock.advance(300ms);
    EXPECT_TRUE(grid->isSelectedForUpload());
    EXPECT_FALSE(grid->selectToUploadButton()->isEnabled());
    EXPECT_EQ(grid->footerView()->y(), 568 - grid->footerView()->height());
    EXPECT_FALSE(grid->uploadButton()->isEnabled());

    tap(grid.get(), IndexPath::forItem(2, 0));
    tap(grid.get(), IndexPath::forItem(0, 0));
    // The selection keeps tap order, not grid order.
    EXPECT_EQ(grid->selectedIndexPath(), (QList<IndexPath>{IndexPath::forItem(2, 0), IndexPath::forItem(0, 0)}));
    EXPECT_TRUE(grid->uploadButton()->isEnabled());
    EXPECT_FALSE(cell(grid.get(), IndexPath::forItem(2, 0))->selectedStatusImageView()->image().isNull());
    // A second tap on a selected item deselects it and clears its check image.
    tap(grid.get(), IndexPath::forItem(2, 0));
    EXPECT_EQ(grid->selectedIndexPath(), QList<IndexPath>{IndexPath::forItem(0, 0)});
    EXPECT_TRUE(cell(grid.get(), IndexPath::forItem(2, 0))->selectedStatusImageView()->image().isNull());
    tap(grid.get(), IndexPath::forItem(0, 0));
    EXPECT_TRUE(grid->selectedIndexPath().isEmpty());
    EXPECT_FALSE(grid->uploadButton()->isEnabled());

    // Cancelling while item 1 is marked clears the list and resets that picture's status to 0.
    tap(grid.get(), IndexPath::forItem(1, 0));
    grid->cancelButtonAction();
    clock.advance(300ms);
    EXPECT_FALSE(grid->isSelectedForUpload());
    EXPECT_TRUE(grid->selectedIndexPath().isEmpty());
    EXPECT_EQ(grid->pictureGroup().at(0).picturePropertyArray().at(1)->status(), 0);
    EXPECT_TRUE(cell(grid.get(), IndexPath::forItem(1, 0))->selectedStatusImageView()->image().isNull());
    EXPECT_TRUE(grid->selectToUploadButton()->isEnabled());
    EXPECT_EQ(grid->footerView()->y(), 568);
}

TEST_F(PictureGridTest, ASweepTogglesEachCellItCrossesOnce)
{
    for (int i = 0; i < 4; ++i)
        addPicture(album, QStringLiteral("2026120%1_090000_000.JPG").arg(i + 1), kMonday);
    auto grid = openGrid();
    grid->selectToUploadAction();
    clock.advance(300ms);
    CollectionView* view = grid->collectionView();
    const int y = view->frameForItemAtIndexPath(IndexPath::forItem(0, 0)).center().y();

    // The first drag stays between x=20 and x=60, inside item 0, which is toggled once however
    // often the pointer moves over it.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, y));
    QTest::mouseMove(view, QPoint(40, y));
    QTest::mouseMove(view, QPoint(60, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, y));
    EXPECT_EQ(grid->selectedIndexPath(), QList<IndexPath>{IndexPath::forItem(0, 0)}) << "stayed on one cell";

    // The second drag, from 100 to 270, crosses items 1 to 3, while item 0 keeps its selection
    // from the first drag.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, y));
    QTest::mouseMove(view, QPoint(130, y));
    QTest::mouseMove(view, QPoint(190, y));
    QTest::mouseMove(view, QPoint(270, y));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(270, y));
    EXPECT_EQ(grid->selectedIndexPath(), (QList<IndexPath>{IndexPath::forItem(0, 0), IndexPath::forItem(1, 0),
                                                           IndexPath::forItem(2, 0), IndexPath::forItem(3, 0)}));
    // Scrolling has to be enabled once the drag ends.
    EXPECT_TRUE(view->isScrollEnabled());
}

TEST_F(PictureGridTest, TheUploadGuideShowsOnceOverAVisiblePicture)
{
    for (int i = 0; i < 3; ++i)
        addPicture(album, QStringLiteral("2026120%1_090000_000.JPG").arg(i + 1), kMonday);
    auto grid = openGrid();
    grid->selectToUploadAction();
    // The first entry into selection mode shows the guide and stores that the guide has been
    // shown.
    auto* guide = dynamic_cast<PictureUploadGuideViewController*>(grid->uploadGuide());
    ASSERT_TRUE(guide);
    EXPECT_TRUE(guide->isVisible());
    EXPECT_EQ(guide->seletedGuideView()->size(), QSize(80, 80));
    EXPECT_FALSE(AppConfigSetting::findFirst()->firstTimeShowUploadTrip().value_or(true));
    // A tap starts the guide's dismissal: the guide is still visible at 179 ms and gone at 180 ms.
    QTest::mouseClick(guide, Qt::LeftButton, {}, QPoint(100, 100));
    clock.advance(179ms);
    EXPECT_TRUE(guide->isVisible());
    clock.advance(1ms);
    EXPECT_FALSE(guide->isVisible());

    grid->cancelButtonAction();
    // Entering selection mode again after cancelling must reuse the same guide rather than create
    // a new one.
    const ViewController* first = grid->uploadGuide();
    grid->selectToUploadAction();
    EXPECT_EQ(grid->uploadGuide(), first) << "no second guide";
}

// The guide's check mark lies on the picture it points at, as a selected picture shows its mark,
// not on the day's date above it.
TEST_F(PictureGridTest, TheUploadGuidesMarkLiesOnThePicture)
{
    addPicture(album, QStringLiteral("20261201_090000_000.JPG"), kMonday);
    auto grid = openGrid();
    grid->selectToUploadAction();
    auto* guide = dynamic_cast<PictureUploadGuideViewController*>(grid->uploadGuide());
    ASSERT_TRUE(guide);
    // Both rects are in the guide's coordinates, and the mark sits 2 pixels in from the picture's
    // top-right corner.
    const QRect picture = guide->seletedGuideView()->geometry();
    const QRect mark = guide->selctedImageView()->geometry();
    EXPECT_TRUE(picture.contains(mark)) << mark.x() << "," << mark.y() << " not on " << picture.x() << "," << picture.y();
    EXPECT_EQ(mark.topRight(), picture.topRight() + QPoint(-2, 2));
}

TEST_F(PictureGridTest, UploadWaitsForALogInAndSendsThePicturesMarkedThen)
{
    for (int i = 0; i < 3; ++i)
        addPicture(album, QStringLiteral("2026120%1_090000_000.JPG").arg(i + 1), kMonday);
    auto grid = openGrid();
    // The first-time flag is cleared as if the guide had already been shown.
    AppConfigSetting setting = *AppConfigSetting::findFirst();
    setting.setFirstTimeShowUploadTrip(false);
    setting.save();
    grid->selectToUploadAction();
    tap(grid.get(), IndexPath::forItem(2, 0));
    // Without a login, upload opens the login screen instead of pushing the form.
    grid->uploadButtonAction();
    clock.advance(500ms);
    ASSERT_TRUE(FakeLoginScreen::last);
    EXPECT_FALSE(FakeLoginScreen::last->pushed_);
    EXPECT_EQ(navigation->topViewController(), grid.get());

    // Item 0 is selected while the login screen is up. After success, the form gets both pictures
    // in tap order: item 2 (20261201) and then item 0 (20261203).
    tap(grid.get(), IndexPath::forItem(0, 0));
    logIn();
    FakeLoginScreen::last->success();
    clock.advance(500ms);
    auto* form = dynamic_cast<FillingPictrueInfoViewController*>(navigation->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->pictureSelectForUpload(),
              (QStringList{QDir(album).filePath("20261201_090000_000.JPG"), QDir(album).filePath("20261203_090000_000.JPG")}));
    EXPECT_TRUE(grid->isSelectedForUpload()) << "selection stays on";
}

TEST_F(PictureGridTest, ATapOutsideSelectionOpensTheRotateScreenWhichReportsBack)
{
    const QString a = addPicture(album, "20261202_090000_000.JPG", kTuesday);
    addPicture(album, "20261201_090000_000.JPG", kMonday);
    auto grid = openGrid();
    // forItem(0, 1) is item 0 of section 1, the Monday picture, and outside selection mode a tap
    // opens the editor for it.
    tap(grid.get(), IndexPath::forItem(0, 1));
    clock.advance(500ms);
    auto* editor = dynamic_cast<EidtPictureViewController*>(navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->picturePath(), QDir(album).filePath("20261201_090000_000.JPG"));
    EXPECT_EQ(editor->indexPath(), IndexPath::forItem(0, 1));
    // The editor's own handler reports a deletion, which leaves only Tuesday's section.
    editor->pictureDidEidtedHandler()(editor->picturePath(), editor->indexPath(), true);
    runUntilMainQueueIdle();
    EXPECT_EQ(dates(grid.get()), QStringList{"2026-12-01/1"});
}

class PicturePickerTest : public PictureScreenTest, public PicturePickerDelegate {
protected:
    // Records the path of each picked item in the order given.
    void imagePickerControllerDidFinishPicking(ViewController*, const QList<PickedMedia>& media) override
    {
        for (const PickedMedia& item : media)
            picked << item.path;
    }
    void imagePickerControllerDidCancel(ViewController*) override { cancelled = true; }

    QStringList picked;
    bool cancelled = false;
};

TEST_F(PicturePickerTest, TakesBetweenOneAndThirtyPictures)
{
    const QString source = testing_support::freshFolder("many");
    // Creates 31 pictures, p00 to p30, each one second newer than the last, plus a text file that
    // the picker must not count.
    for (int i = 0; i < 31; ++i)
        addPicture(source, QStringLiteral("p%1.jpg").arg(i, 2, 10, QChar('0')), kMonday.addSecs(i));
    QFile(source + "/notes.txt").open(QIODevice::WriteOnly);
    auto picker = makeViewController<PicturePickerViewController>();
    picker->setFolder(source);
    picker->setDelegate(this);
    picker->setAllowsMultipleSelection(true);
    picker->setMinimumNumberOfSelection(1);
    picker->setMaximumNumberOfSelection(30);
    navigation->pushViewController(picker, false);
    ASSERT_EQ(picker->pictures().size(), 31);
    EXPECT_EQ(QFileInfo(picker->pictures().first()).fileName(), "p30.jpg") << "newest first";
    EXPECT_TRUE(picker->findChild<QLabel*>() && picker->findChild<QLabel*>()->text() == "总共31张图片");

    // With nothing selected, done is refused and the delegate receives nothing.
    EXPECT_FALSE(picker->canFinish());
    picker->done();
    EXPECT_TRUE(picked.isEmpty()) << "fewer than one";

    // Select all stops at the maximum of 30, and toggling a 31st index is refused.
    picker->selectAll();
    EXPECT_EQ(picker->selectedIndexes().size(), 30);
    EXPECT_FALSE(picker->toggleSelectionAtIndex(30)) << "more than thirty";
    EXPECT_TRUE(picker->canFinish());
    picker->deselectAll();
    EXPECT_TRUE(picker->toggleSelectionAtIndex(4));
    EXPECT_TRUE(picker->toggleSelectionAtIndex(1));
    picker->done();
    // The delegate receives the pictures in selection order, index 4 before index 1.
    EXPECT_EQ(picked, (QStringList{picker->pictures().at(4), picker->pictures().at(1)}));
    picker->cancel();
    EXPECT_TRUE(cancelled);
}

} // namespace
