/*
 * Tests the record-screen guide, a four-page paged scroll view inside a 320×568 host widget, by
 * driving its drag API under a manual clock. The fixture builds a fresh host and guide. swipe and
 * goToLastPage move between pages and advance the clock so paging settles. The tests check the
 * page count and content size. They check that dragging past the last page only fades the guide
 * below a threshold and slides it out once at the threshold. They check which taps, on which
 * pages, close it. A guide counts as closed once it has lost its parent widget.
 */
#include "RecordScreenGuideViewController.h"

#include "Animation.h"
#include "Button.h"
#include "PageControl.h"
#include "ScrollView.h"
#include "UiTestSupport.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

class RecordGuide : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<QWidget>();
        // One page is the host's width, so four pages give the 1280-point content width checked
        // below.
        host_->resize(320, 568);
        guide_ = makeViewController<RecordScreenGuideViewController>();
        guide_->setParent(host_.get());
        guide_->setGeometry(host_->rect());
        host_->show();
        guide_->loadViewIfNeeded();
    }

    ScrollView* scroll() const { return guide_->scrollView(); }
    // The guide detaches itself from the host when it closes, so a null parent is the test's sign
    // that it closed.
    bool closed() const { return guide_->parentWidget() == nullptr; }

    // Drags by the distance (points, leftwards when positive) and lets it settle.
    void swipe(double distance)
    {
        // The drag starts at x 300 so a positive distance ends further left, which moves the
        // content towards later pages.
        scroll()->beginDrag(QPointF(300, 300));
        scroll()->dragTo(QPointF(300 - distance, 300));
        scroll()->endDrag();
        clock_.advance(1s);
    }
    void goToLastPage()
    {
        // Each 200-point swipe advances one page, so three swipes from page 0 reach page 3 at
        // offset 3 × 320 = 960.
        for (int i = 0; i < 3; ++i)
            swipe(200);
        ASSERT_EQ(guide_->pageControl()->currentPage(), 3);
        ASSERT_EQ(scroll()->contentOffset().x(), 960);
    }

    // Members are destroyed in reverse order, so guide_ goes first, then host_, and the manual
    // clock outlives both.
    ScopedManualScheduler clock_;
    std::unique_ptr<QWidget> host_;
    std::shared_ptr<RecordScreenGuideViewController> guide_;
};

TEST_F(RecordGuide, FourPagesOfPictures)
{
    EXPECT_EQ(guide_->pageControl()->numberOfPages(), 4);
    EXPECT_EQ(scroll()->contentSize(), QSizeF(1280, 568));
    EXPECT_TRUE(scroll()->isPagingEnabled());
    swipe(200);
    EXPECT_EQ(guide_->pageControl()->currentPage(), 1);
    swipe(-200);
    EXPECT_EQ(guide_->pageControl()->currentPage(), 0);
}

TEST_F(RecordGuide, DraggingEightyNinePointsPastTheLastPageOnlyFades)
{
    goToLastPage();
    scroll()->beginDrag(QPointF(300, 300));
    scroll()->dragTo(QPointF(300 - 89, 300));
    // At offset 960 a further 89-point drag gives offset 1049. The alpha is the last page's
    // visible share, (1280 − 1049) / 320 ≈ 0.72.
    EXPECT_NEAR(Animation::alphaOf(scroll()), (1280.0 - 1049.0) / 320.0, 1e-6);
    EXPECT_FALSE(guide_->isSlidingOut());
    scroll()->endDrag();
    clock_.advance(1s);
    EXPECT_FALSE(closed());
    // Below the threshold, releasing snaps back to the last page and the guide stays.
    EXPECT_EQ(scroll()->contentOffset().x(), 960);
}

TEST_F(RecordGuide, NinetyPointsSlidesTheGuideAwayOnce)
{
    // Real-time speed gives the slide-out its full duration, which the 399 ms and 400 ms checks
    // below pin down.
    ScopedAnimationSpeed realTime(1.0);
    goToLastPage();
    scroll()->beginDrag(QPointF(300, 300));
    scroll()->dragTo(QPointF(300 - 90, 300));
    EXPECT_TRUE(guide_->isSlidingOut());
    for (int more = 95; more <= 200; more += 5)
        scroll()->dragTo(QPointF(300 - more, 300)); // further offsets start nothing new
    // The guide is removed exactly when 400 ms have passed, not before.
    clock_.advance(399ms);
    EXPECT_FALSE(closed());
    clock_.advance(1ms);
    EXPECT_TRUE(closed());
    EXPECT_FALSE(guide_->isVisible());
    // Ending the drag after the guide has closed must not bring it back.
    scroll()->endDrag();
    clock_.advance(1s);
    EXPECT_TRUE(closed());
}

TEST_F(RecordGuide, CloseRectangleOnTheFourthPageOnly)
{
    struct Tap {
        int page;
        QPoint point; // page coordinates
        bool closes;
    };
    // The cases bound a closing rectangle on page 4: x from 80 to 239 and y from 349 to 398 close,
    // while 79, 240, 348 and 399 do not. The same point (239, 398) on page 3 does not close.
    const Tap taps[] = {
        {0, {100, 360}, false}, {1, {160, 370}, false}, {2, {239, 398}, false},
        {3, {79, 360}, false},  {3, {160, 348}, false}, {3, {240, 370}, false}, {3, {160, 399}, false},
        {3, {80, 349}, true},   {3, {239, 398}, true},  {3, {160, 374}, true},
    };
    for (const Tap& tap : taps) {
        // Calling SetUp again replaces host_ and guide_, releasing the previous pair, so every
        // case starts on page 0. The clock is kept.
        SetUp();
        for (int i = 0; i < tap.page; ++i)
            swipe(200);
        ASSERT_EQ(guide_->pageControl()->currentPage(), tap.page);
        QWidget* content = scroll()->contentView();
        // Page coordinates become content coordinates by shifting one page width per page: page
        // 3's (80, 349) becomes (1040, 349).
        const QPoint inContent = tap.point + QPoint(tap.page * 320, 0);
        QWidget* target = content->childAt(inContent);
        // With no child under the point nothing is clicked, and such a case must leave the guide
        // open.
        if (target)
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content, inContent));
        // Any close triggered by the click is given a chance to run before the check.
        runUntilMainQueueIdle();
        EXPECT_EQ(closed(), tap.closes) << "page " << tap.page + 1 << " at " << tap.point.x() << "," << tap.point.y();
    }
}

} // namespace
