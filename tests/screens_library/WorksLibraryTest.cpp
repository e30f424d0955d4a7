/*
 * Tests for the works library screen, which is built from the main storyboard and pushed onto the
 * fixture's navigation stack before each test. They check which of the three child screens (video
 * works, photo works, upload manager) is visible and which tab button image is lit. They also
 * cover a queued upload hand-off that opens the upload list once, the segue that opens a picture
 * grid with a folder path, and the back action. Fake upload list and picture grid screens let the
 * tests count reloads and read the path they were given.
 */
#include "LibraryFixture.h"

#include "Button.h"
#include "MainStoryboard.h"
#include "UiImage.h"
#include "VideoWorksViewController.h"
#include "WorksLibraryViewController.h"

namespace {

class WorksLibraryTest : public LibraryFixture {
protected:
    // Runs the base fixture's setup first, then instantiates and pushes the library so each test
    // starts with it on screen; a failed ASSERT here ends SetUp before the push, and gtest then
    // skips the test body.
    void SetUp() override
    {
        LibraryFixture::SetUp();
        library = MainStoryboard::storyboard().instantiate<WorksLibraryViewController>(
            QStringLiteral("WorksLibraryViewController"));
        ASSERT_TRUE(library);
        push(library);
    }

    // Compares the button's normal-state image with the named asset as QImages, so pixel data is
    // compared rather than pixmap identity.
    static bool shows(Button* button, const QString& image)
    {
        return button->image(Button::Normal).toImage() == UiImage::named(image).toImage();
    }

    // Kept for the whole test so a test can pop the library and push the same instance again.
    std::shared_ptr<WorksLibraryViewController> library;
};

TEST_F(WorksLibraryTest, OpensOnTheVideoTabWithTheChildrenPlacedBelowTheHeader)
{
    EXPECT_EQ(library->shownController(), library->videoWorksController());
    EXPECT_TRUE(library->videoWorksController()->isVisible());
    // Each child screen ends at the 568-pixel bottom: video and photo start at 44 (44 + 524 =
    // 568), while the upload list starts lower, at 64 (64 + 504 = 568).
    EXPECT_EQ(library->videoWorksController()->geometry(), QRect(0, 44, 320, 524));
    EXPECT_EQ(library->photoWorksController()->geometry(), QRect(0, 44, 320, 524));
    EXPECT_EQ(library->uploadManagerController()->geometry(), QRect(0, 64, 320, 504));
    EXPECT_FALSE(library->photoWorksController()->isVisible());
    EXPECT_FALSE(library->uploadManagerController()->isVisible());
    EXPECT_EQ(library->photoWorksController()->parentViewController(), library.get());
    EXPECT_EQ(library->uploadManagerController()->parentViewController(), library.get());
}

TEST_F(WorksLibraryTest, EachTabLightsItsButtonAndShowsOnlyItsScreen)
{
    struct Case {
        void (WorksLibraryViewController::*action)(QObject*);
        ViewController* (WorksLibraryViewController::*screen)() const;
        const char* video;
        const char* photo;
        const char* upload;
    };
    const Case cases[] = {
        {&WorksLibraryViewController::pictureLibraryAction, &WorksLibraryViewController::photoWorksController,
         "works_video_button.png", "works_photo_button_highlight.png", "works_uploadMgr_button.png"},
        {&WorksLibraryViewController::uploadManageAction, &WorksLibraryViewController::uploadManagerController,
         "works_video_button.png", "works_photo_button.png", "works_uploadMgr_button_highlight.png"},
        {&WorksLibraryViewController::videoLibraryAction, &WorksLibraryViewController::shownController,
         "works_video_button_highlight.png", "works_photo_button.png", "works_uploadMgr_button.png"},
    };
    for (const Case& c : cases) {
        (library.get()->*c.action)(nullptr);
        // Evaluated after the action, so for the upload and photo cases it names the child that
        // must now be the only visible one.
        ViewController* expected = (library.get()->*c.screen)();
        EXPECT_EQ(library->shownController(), expected);
        // The cast makes the braced list deduce ViewController*, because videoWorksController
        // returns a more derived type than the other two getters.
        for (ViewController* child : {static_cast<ViewController*>(library->videoWorksController()),
                                      library->photoWorksController(), library->uploadManagerController()})
            EXPECT_EQ(child->isVisible(), child == expected) << child->sceneClassName().toStdString();
        EXPECT_TRUE(shows(library->worksVideoButton(), c.video));
        EXPECT_TRUE(shows(library->worksPhotoButton(), c.photo));
        EXPECT_TRUE(shows(library->uploadMgrButton(), c.upload));
    }
    // The cases end on the video tab, so the library is left on its opening tab.
    EXPECT_EQ(library->shownController(), library->videoWorksController());
}

TEST_F(WorksLibraryTest, AQueuedUploadOpensTheFreshUploadListOnce)
{
    // The library is popped first, so the flag set next is seen when the library is pushed again,
    // as a queued upload would find it.
    navigation->popViewControllerAnimated(false);
    dynamic_cast<UploadManagerViewHandoff*>(library.get())->setShowUploadManagerView(true);
    push(library);
    auto* uploads = dynamic_cast<FakeUploadList*>(library->uploadManagerController());
    ASSERT_TRUE(uploads);
    // The fresh upload list is reloaded exactly once on that push, and the flag is cleared.
    EXPECT_EQ(uploads->reloads, 1);
    EXPECT_EQ(library->shownController(), uploads);
    EXPECT_FALSE(library->showUploadManagerView());

    library->pictureLibraryAction(nullptr);
    navigation->popViewControllerAnimated(false);
    push(library);
    // On the second push the flag is already off: no further reload happens, and the photo tab
    // chosen before the pop stays shown.
    EXPECT_EQ(uploads->reloads, 1);
    EXPECT_EQ(library->shownController(), library->photoWorksController());
}

TEST_F(WorksLibraryTest, TheWorksListShowsTheLocalVideosWhateverTabWasLeftOpen)
{
    logIn();
    library->uploadManageAction(nullptr);
    // Leaves the video works on its distributed view while the upload tab is open, so the next
    // call must switch both the tab and the view.
    library->videoWorksController()->distributedButtonAction(nullptr);
    ASSERT_FALSE(library->videoWorksController()->distributedView()->isHidden());
    navigation->popViewControllerAnimated(false);
    push(library);
    library->showVideoUndistrubute();
    EXPECT_EQ(library->shownController(), library->videoWorksController());
    EXPECT_FALSE(library->videoWorksController()->undistriuteView()->isHidden());
    EXPECT_TRUE(library->videoWorksController()->distributedView()->isHidden());
}

TEST_F(WorksLibraryTest, APictureFolderOpensItsGridWithThePath)
{
    // A non-ASCII folder path must arrive unchanged in the grid; settle lets the push complete
    // before the top controller is read.
    library->performSegueWithIdentifier(QStringLiteral("PictureBrowerSegueId"), QStringLiteral("/pictures/旅行"));
    settle();
    auto* grid = dynamic_cast<FakePictureGrid*>(navigation->topViewController());
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->folder, QStringLiteral("/pictures/旅行"));
}

TEST_F(WorksLibraryTest, BackPopsTheLibrary)
{
    library->backAction(nullptr);
    // The pop completes only once the fixture's clock has moved on, so the root is on top after
    // one second.
    clock->advanceSeconds(1.0);
    EXPECT_EQ(navigation->topViewController(), root.get());
}

} // namespace
