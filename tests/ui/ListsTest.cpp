/*
 * Exercises the list and control widgets on their own. TableView and CollectionView are driven by
 * small data-source and delegate structs that record cell creation and selection. Further tests
 * cover ScrollView paging, RangeSlider clamping and dragging, ImageView frame animation,
 * PageControl bounds and Button state fallbacks. Tests with animations hold a
 * ScopedManualScheduler and move time only through clock.advance, so each check sees the state
 * after a known span.
 */
#include "Button.h"
#include "CollectionView.h"
#include "ImageView.h"
#include "PageControl.h"
#include "RangeSlider.h"
#include "TableView.h"
#include "UiTestSupport.h"
#include "ViewTag.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ui_testing;

namespace {

// A table of rows whose cells carry their row in the tag, like the application's lists.
struct Rows : TableViewDataSource, TableViewDelegate {
    // The row count and each cell's object name come from here, so a test changes it before
    // reloadData.
    QStringList items;
    // Counts only cells built new, not ones returned by dequeue, so it measures reuse.
    int cellsMade = 0;
    QList<IndexPath> selected;

    int numberOfRowsInSection(TableView*, int) override { return int(items.size()); }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override
    {
        // Null means no cell of this identifier is waiting for reuse, so a new one is made and
        // counted.
        TableViewCell* cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("Row"));
        if (!cell) {
            cell = new TableViewCell(QStringLiteral("Row"));
            ++cellsMade;
        }
        // Row plus 10000, so row 30 carries 10030; it is set only when the table asks for the
        // cell.
        ViewTag::set(cell, path.row + 10000);
        cell->setObjectName(items[path.row]);
        return cell;
    }
    // Fixed 70-point rows: a 300-point table shows a little over four.
    int heightForRowAtIndexPath(TableView*, const IndexPath&) override { return 70; }
    void didSelectRowAtIndexPath(TableView*, const IndexPath& path) override { selected << path; }
};

struct TableFixture : ::testing::Test {
    // Declared first, so it is destroyed after the table.
    ScopedManualScheduler clock;
    Rows rows;
    TableView table;
    TableFixture()
    {
        table.resize(320, 300);
        table.setDataSource(&rows);
        table.setDelegate(&rows);
    }
};

TEST_F(TableFixture, MakesCellsOnlyNearTheVisibleRowsAndReusesThem)
{
    // Fifty rows give 3500 points of content. The 300-point view needs about five cells, hence
    // fewer than 10 made.
    for (int i = 0; i < 50; ++i)
        rows.items << QStringLiteral("video%1").arg(i);
    table.reloadData();
    EXPECT_EQ(table.contentSize().height(), 50 * 70);
    EXPECT_LT(rows.cellsMade, 10);
    ASSERT_NE(table.cellForRowAtIndexPath(IndexPath::forRow(0)), nullptr);
    EXPECT_EQ(table.cellForRowAtIndexPath(IndexPath::forRow(30)), nullptr) << "off screen";

    // Offset 2100 puts row 30 at the top; row 0, now far above, has no cell.
    table.setContentOffset(QPointF(0, 30 * 70));
    TableViewCell* cell = table.cellForRowAtIndexPath(IndexPath::forRow(30));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->objectName(), QStringLiteral("video30"));
    EXPECT_EQ(ViewTag::of(cell), 10030);
    EXPECT_EQ(table.cellForRowAtIndexPath(IndexPath::forRow(0)), nullptr);
    // Fewer than 14 made after the scroll shows the first screen's cells were dequeued for the new
    // rows.
    EXPECT_LT(rows.cellsMade, 14) << "cells scrolled away are reused";
}

TEST_F(TableFixture, DeletedRowSlidesOutAndTagsMatchAgainAfterTheReload)
{
    rows.items = {"a", "b", "c"};
    table.reloadData();
    TableViewCell* b = table.cellForRowAtIndexPath(IndexPath::forRow(1));
    TableViewCell* c = table.cellForRowAtIndexPath(IndexPath::forRow(2));

    // The data source drops the row first, so its count matches the table's after the delete.
    rows.items.removeAt(0);
    table.deleteRowsAtIndexPaths({IndexPath::forRow(0)}, TableView::RowAnimation::Left);
    // 250 ms of test time lets the slide-out finish before positions are read.
    clock.advance(250ms);
    EXPECT_EQ(table.cellForRowAtIndexPath(IndexPath::forRow(0)), b);
    EXPECT_EQ(table.cellForRowAtIndexPath(IndexPath::forRow(1)), c);
    // b, formerly row 1 at y 70, now sits at the top.
    EXPECT_EQ(b->geometry(), QRect(0, 0, 320, 70));
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(ViewTag::of(b), 10001) << "the cell keeps its old tag until the table reloads";

    table.reloadData();
    EXPECT_EQ(ViewTag::of(table.cellForRowAtIndexPath(IndexPath::forRow(0))), 10000);
    EXPECT_EQ(ViewTag::of(table.cellForRowAtIndexPath(IndexPath::forRow(1))), 10001);
}

TEST_F(TableFixture, ClickSelectsTheRow)
{
    rows.items = {"a", "b", "c"};
    table.reloadData();
    // y 75 falls in row 1, which spans 70 to 139.
    QTest::mouseClick(&table, Qt::LeftButton, {}, QPoint(100, 75));
    EXPECT_EQ(rows.selected, QList<IndexPath>{IndexPath::forRow(1)});
    EXPECT_TRUE(table.cellForRowAtIndexPath(IndexPath::forRow(1))->isSelected());
}

// A picture grid: day sections with headers, 80x80 items, 4 to a row.
struct Grid : CollectionViewDataSource, CollectionViewDelegate {
    QList<int> counts{6, 2};
    QStringList events;
    int numberOfSectionsInCollectionView(CollectionView*) override { return int(counts.size()); }
    int numberOfItemsInSection(CollectionView*, int section) override { return counts[section]; }
    ReusableView* cellForItemAtIndexPath(CollectionView* view, const IndexPath&) override
    {
        ReusableView* cell = view->dequeueReusableCell(QStringLiteral("PictureCollectionCell"));
        return cell ? cell : new ReusableView(QStringLiteral("PictureCollectionCell"));
    }
    ReusableView* headerForSection(CollectionView* view, const IndexPath&) override
    {
        ReusableView* header = view->dequeueReusableHeader(QStringLiteral("PictureCollectionHeaderView"));
        return header ? header : new ReusableView(QStringLiteral("PictureCollectionHeaderView"));
    }
    void didSelectItemAtIndexPath(CollectionView*, const IndexPath& p) override
    {
        events << QStringLiteral("select %1.%2").arg(p.section).arg(p.row);
    }
    void didDeselectItemAtIndexPath(CollectionView*, const IndexPath& p) override
    {
        events << QStringLiteral("deselect %1.%2").arg(p.section).arg(p.row);
    }
};

TEST(CollectionViewTest, FlowLayoutSectionsHeadersAndMultipleSelection)
{
    ScopedManualScheduler clock;
    Grid grid;
    CollectionView view;
    view.resize(320, 400);
    view.setDataSource(&grid);
    view.setDelegate(&grid);
    // With zero spacing, four 80-point items fill the 320-point width exactly.
    view.setItemSize(QSize(80, 80));
    view.setMinimumLineSpacing(0);
    view.setMinimumInteritemSpacing(0);
    view.setHeaderHeight(30);
    view.setAllowsMultipleSelection(true);
    view.reloadData();

    // In section 0 the header spans 0–30 and item rows start at 30 and 110. Item 3 ends its row,
    // so item 4 wraps to x 0.
    EXPECT_EQ(view.frameForItemAtIndexPath(IndexPath::forItem(3, 0)), QRect(240, 30, 80, 80));
    EXPECT_EQ(view.frameForItemAtIndexPath(IndexPath::forItem(4, 0)), QRect(0, 110, 80, 80));
    // Section 0 ends at 190 and header 1 spans 190–220, so section 1 starts at 220.
    EXPECT_EQ(view.frameForItemAtIndexPath(IndexPath::forItem(0, 1)), QRect(0, 220, 80, 80));
    EXPECT_EQ(view.contentSize().height(), 30 + 160 + 30 + 80);
    ASSERT_NE(view.headerForSection(1), nullptr);
    EXPECT_EQ(view.headerForSection(1)->geometry(), QRect(0, 190, 320, 30));
    // The whole 300-point content fits the 400-point view, so all eight items are visible.
    EXPECT_EQ(view.indexPathsForVisibleItems().size(), 8);
    // x 90 is column 1 and y 120 is the second row of section 0, so item 4 + 1.
    EXPECT_EQ(view.indexPathForItemAtPoint(QPoint(90, 120)), IndexPath::forItem(5, 0));

    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 40));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(90, 230));
    // With multiple selection on, a second click on a selected item deselects it.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(grid.events, (QStringList{"select 0.0", "select 1.1", "deselect 0.0"}));
    EXPECT_EQ(view.indexPathsForSelectedItems(), QList<IndexPath>{IndexPath::forItem(1, 1)});
    EXPECT_TRUE(view.cellForItemAtIndexPath(IndexPath::forItem(1, 1))->isSelected());

    grid.counts = {6};
    // Section 1 no longer exists after this reload.
    view.reloadData();
    EXPECT_TRUE(view.indexPathsForSelectedItems().isEmpty()) << "selection of a vanished section is dropped";
}

TEST(ScrollViewTest, PagingSettlesOnAWholePageAndReportsTheEnd)
{
    ScopedManualScheduler clock;
    ScrollView pages;
    pages.resize(320, 568);
    pages.setPagingEnabled(true);
    pages.setContentSize(QSizeF(4 * 320, 568));
    int scrolled = 0;
    int ended = 0;
    QObject::connect(&pages, &ScrollView::didScroll, [&] { ++scrolled; });
    QObject::connect(&pages, &ScrollView::didEndDecelerating, [&] { ++ended; });

    struct Case {
        double dragBy;
        double page;
    };
    // Each case starts where the previous one settled. From page 0, 100 points left reach page 1;
    // 40 points fall short and stay on page 1. Then 200 points reach page 2, and 150 points right
    // return to page 1.
    for (const Case c : {Case{-100, 1}, Case{-40, 1}, Case{-200, 2}, Case{150, 1}}) {
        pages.beginDrag(QPointF(200, 300));
        pages.dragTo(QPointF(200 + c.dragBy, 300));
        pages.endDrag();
        clock.advance(250ms);
        EXPECT_EQ(pages.contentOffset(), QPointF(c.page * 320, 0)) << c.dragBy;
    }
    EXPECT_GT(scrolled, 4);
    // One didEndDecelerating per settled drag; didScroll also fires for intermediate offsets.
    EXPECT_EQ(ended, 4);

    // Past the last page while dragging: the offset follows the finger.
    pages.setContentOffset(QPointF(3 * 320, 0));
    pages.beginDrag(QPointF(200, 300));
    pages.dragTo(QPointF(110, 300));
    // Content 1280 minus width 320 makes 960 the last offset. The 90-point drag carries it to
    // 1050, not held at the edge.
    EXPECT_EQ(pages.contentOffset().x(), 3 * 320 + 90);
}

TEST(RangeSliderTest, ThumbsStayInsideAndApart)
{
    RangeSlider slider;
    slider.resize(300, 40);
    slider.setMinimumValue(0);
    slider.setMaximumValue(100);
    slider.setMinimumRange(1.0);
    slider.setLowerValue(0, 100);
    // The lower thumb stops the minimum range of 1 below the upper value of 100, so 99.5 becomes
    // 99.
    slider.setLowerValue(99.5);
    EXPECT_DOUBLE_EQ(slider.lowerValue(), 99.0);
    // Above the maximum, clamped to 100.
    slider.setUpperValue(150);
    EXPECT_DOUBLE_EQ(slider.upperValue(), 100.0);
    slider.setLowerValue(0);
    // At the extremes each thumb's centre sits half a thumb inside the slider's edge.
    EXPECT_DOUBLE_EQ(slider.lowerCenter().x(), RangeSlider::kThumbSize / 2.0);
    EXPECT_DOUBLE_EQ(slider.upperCenter().x(), 300 - RangeSlider::kThumbSize / 2.0);

    int changes = 0;
    int ends = 0;
    QObject::connect(&slider, &RangeSlider::valueChanged, [&] { ++changes; });
    QObject::connect(&slider, &RangeSlider::editingDidEnd, [&] { ++ends; });
    const QPoint lower = slider.lowerCenter().toPoint();
    QTest::mousePress(&slider, Qt::LeftButton, {}, lower);
    // Sent as a raw move event with the left button held, between press and release.
    QMouseEvent move(QEvent::MouseMove, QPointF(lower + QPoint(136, 0)), QPointF(), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&slider, &move);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, lower + QPoint(136, 0));
    EXPECT_NEAR(slider.lowerValue(), 50.0, 0.5);
    // The whole drag reports one valueChanged and one editingDidEnd.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ends, 1);
}

TEST(ImageViewTest, PlaysItsFramesOnceOrWithoutEnd)
{
    ScopedManualScheduler clock;
    ImageView view;
    std::vector<QPixmap> frames(6, QPixmap(4, 4));
    view.setAnimationImages(frames);
    // Six frames over 0.6 s give 100 ms per frame: frame 1 at 100 ms, frame 5 at 500 ms, and the
    // single pass ends at 600 ms.
    view.setAnimationDuration(0.6);
    view.setAnimationRepeatCount(1);
    view.startAnimating();
    EXPECT_EQ(view.currentFrame(), 0);
    clock.advance(100ms);
    EXPECT_EQ(view.currentFrame(), 1);
    clock.advance(400ms);
    EXPECT_EQ(view.currentFrame(), 5);
    clock.advance(100ms);
    EXPECT_FALSE(view.isAnimating()) << "played once";

    view.setAnimationImages(std::vector<QPixmap>(2, QPixmap(4, 4)));
    view.setAnimationDuration(0.3);
    // Repeat count 0 keeps it going; after 3 s it is still animating.
    view.setAnimationRepeatCount(0);
    view.startAnimating();
    clock.advance(3000ms);
    EXPECT_TRUE(view.isAnimating());
    view.stopAnimating();
    // Once stopped it reports -1 as its frame.
    EXPECT_EQ(view.currentFrame(), -1);
}

TEST(PageControlTest, CurrentPageStaysInRange)
{
    PageControl control;
    control.setNumberOfPages(4);
    // Clamped to the last page, 3, and below to 0.
    control.setCurrentPage(7);
    EXPECT_EQ(control.currentPage(), 3);
    control.setCurrentPage(-1);
    EXPECT_EQ(control.currentPage(), 0);
}

} // namespace

namespace {

TEST(ButtonTest, StatesFallBackToNormalAndCarryATag)
{
    Button button;
    button.setImageNamed(QStringLiteral("user_info.png"), {Button::Normal});
    // Highlighted and Selected share one image; Disabled is given none of its own.
    button.setImageNamed(QStringLiteral("user_info_highlight.png"), {Button::Highlighted, Button::Selected});
    button.setTitle(QStringLiteral("开始录屏"));
    button.setTag(20003);
    EXPECT_EQ(button.currentState(), Button::Normal);
    EXPECT_EQ(button.currentTitle(), QStringLiteral("开始录屏"));
    button.setSelected(true);
    EXPECT_EQ(button.currentState(), Button::Selected);
    // Equal cache keys mean the same pixmap, so Selected shows the image set for it, not Normal's.
    EXPECT_EQ(button.image(Button::Selected).cacheKey(), button.image(Button::Highlighted).cacheKey());
    EXPECT_NE(button.image(Button::Selected).cacheKey(), button.image(Button::Normal).cacheKey());
    button.setEnabled(false);
    EXPECT_EQ(button.currentState(), Button::Disabled);
    // Disabled falls back to the Normal image and title.
    EXPECT_EQ(button.image(Button::Disabled).cacheKey(), button.image(Button::Normal).cacheKey());
    EXPECT_EQ(button.title(Button::Disabled), QStringLiteral("开始录屏"));
    EXPECT_EQ(button.tag(), 20003);
    // ViewTag::find returns the widget itself when it carries the tag.
    EXPECT_EQ(ViewTag::find(&button, 20003), &button);
}

} // namespace
