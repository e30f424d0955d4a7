/*
 * Lays out a sectioned list of rows on top of ReusingScrollView. layoutSlots() asks the data
 * source for sections and rows and stacks one Cell slot per row; the base class asks viewForSlot()
 * for the cells of the slots it shows, and willDisplay() sets separator and selection on each.
 * rowCounts_ is rebuilt and selected_ rechecked on every layout. deleteRowsAtIndexPaths()
 * renumbers the visible cells in place, lays out again and animates, with frozen_ set until the
 * animation ends. Taps reach rowTapped() through the scroll view's tapped signal.
 */
#include "TableView.h"

#include "Animation.h"

int TableViewDelegate::heightForRowAtIndexPath(TableView* table, const IndexPath&)
{
    return table->rowHeight();
}

TableView::TableView(QWidget* parent)
    : ReusingScrollView(parent)
{
    setShowsHorizontalScrollIndicator(false);
    // Taps arrive in content coordinates, which rowTapped() matches against the slot frames.
    connect(this, &ScrollView::tapped, this, &TableView::rowTapped);
}

void TableView::reloadData()
{
    reloadSlots();
}

std::vector<ReusingScrollView::Slot> TableView::layoutSlots()
{
    std::vector<Slot> laidOut;
    // Cleared first, so numberOfRowsInSection() reports 0 for every section while no data source
    // is set.
    rowCounts_.clear();
    if (!dataSource_)
        return laidOut;
    const int sections = dataSource_->numberOfSectionsInTableView(this);
    int y = 0;
    for (int section = 0; section < sections; ++section) {
        const int rows = dataSource_->numberOfRowsInSection(this, section);
        rowCounts_.push_back(rows);
        for (int row = 0; row < rows; ++row) {
            const IndexPath path{section, row};
            // Rows stack top to bottom at full width: two sections of 2 and 1 rows at the default
            // 44 get y = 0, 44 and 88.
            const int height = delegate_ ? delegate_->heightForRowAtIndexPath(this, path) : rowHeight_;
            laidOut.push_back({SlotKind::Cell, path, QRect(0, y, width(), height)});
            y += height;
        }
    }
    // A selection the shrunken data no longer has is dropped: section 0 now with 3 rows and row 3
    // selected resets it. The section test comes first, so rowCounts_ is indexed only in range.
    if (selected_ && (selected_->section >= sections || selected_->row >= rowCounts_[selected_->section]))
        selected_.reset();
    return laidOut;
}

ReusableView* TableView::viewForSlot(const Slot& slot)
{
    return dataSource_ ? dataSource_->cellForRowAtIndexPath(this, slot.path) : nullptr;
}

void TableView::willDisplay(ReusableView* view, const Slot& slot)
{
    if (auto* cell = qobject_cast<TableViewCell*>(view))
        cell->setShowsSeparator(separatorStyle_ == SeparatorStyle::SingleLine);
    // Set on every display, so a reused cell does not keep the highlight of the row it showed
    // before.
    view->setSelected(selected_ && *selected_ == slot.path);
}

TableViewCell* TableView::dequeueReusableCellWithIdentifier(const QString& identifier)
{
    return qobject_cast<TableViewCell*>(dequeueReusableView(identifier));
}

TableViewCell* TableView::cellForRowAtIndexPath(const IndexPath& path) const
{
    return qobject_cast<TableViewCell*>(visibleView(SlotKind::Cell, path));
}

QList<TableViewCell*> TableView::visibleCells() const
{
    QList<TableViewCell*> cells;
    for (ReusableView* view : visibleViews(SlotKind::Cell))
        if (auto* cell = qobject_cast<TableViewCell*>(view))
            cells << cell;
    return cells;
}

int TableView::numberOfRowsInSection(int section) const
{
    // Sections out of range give 0 instead of indexing past rowCounts_.
    return section >= 0 && section < int(rowCounts_.size()) ? rowCounts_[section] : 0;
}

QRect TableView::rectForRowAtIndexPath(const IndexPath& path) const
{
    const Slot* slot = slotFor(SlotKind::Cell, path);
    return slot ? slot->frame : QRect();
}

void TableView::deleteRowsAtIndexPaths(const QList<IndexPath>& paths, RowAnimation animation)
{
    // Cells of deleted rows leave; the others take their new index paths.
    std::map<Key, ReusableView*> kept;
    QList<ReusableView*> leaving;
    for (auto& [k, view] : visible_) {
        const IndexPath path = k.second;
        if (paths.contains(path)) {
            leaving << view;
            continue;
        }
        // Counts the deleted rows above this one in the same section: deleting rows 1 and 3 of
        // section 0 moves row 4 to 2 and row 2 to 1.
        int shift = 0;
        for (const IndexPath& gone : paths)
            if (gone.section == path.section && gone.row < path.row)
                ++shift;
        const IndexPath moved{path.section, path.row - shift};
        view->setIndexPath(moved);
        kept[key(SlotKind::Cell, moved)] = view;
    }
    // visible_ now holds only the renumbered cells under their new keys, before layoutSlots()
    // runs; the leaving cells stay on screen but out of the map until the animation ends.
    visible_ = kept;
    if (selected_ && paths.contains(*selected_))
        selected_.reset();
    slots_ = layoutSlots();
    int height = 0;
    for (const Slot& slot : slots_)
        height = std::max(height, slot.frame.bottom() + 1);
    setContentSize(QSizeF(width(), height));

    std::vector<Animation::Change> changes;
    for (ReusableView* view : leaving) {
        QRect away = view->geometry();
        // Only Left and Right move a leaving cell sideways by its own width; the other kinds keep
        // its frame here.
        if (animation == RowAnimation::Left)
            away.moveLeft(-away.width());
        else if (animation == RowAnimation::Right)
            away.moveLeft(away.width());
        changes.push_back(Animation::frame(view, away));
    }
    for (auto& [k, view] : visible_)
        if (const Slot* slot = slotFor(SlotKind::Cell, k.second))
            changes.push_back(Animation::frame(view, slot->frame));
    // Stays true until the completion below clears it, for the whole animation.
    frozen_ = true;
    // The table or the leaving cells may be deleted before the animation ends; the completion
    // checks each guard and skips what is gone.
    QPointer<TableView> self(this);
    QList<QPointer<ReusableView>> gone;
    for (ReusableView* view : leaving)
        gone << view;
    // None runs the same path with a zero duration.
    Animation::animate(animation == RowAnimation::None ? 0.0 : kRowAnimationSeconds, std::move(changes), [self, gone] {
        if (!self)
            return;
        for (const auto& view : gone)
            if (view)
                self->enqueue(view);
        self->frozen_ = false;
        // The deletion may have shortened the content below the current offset; the offset is
        // clamped to the new maximum before the visible cells are refreshed.
        if (self->contentOffset().y() > self->maximumOffset().y())
            self->setContentOffset(QPointF(0, self->maximumOffset().y()));
        self->refreshVisibleViews();
    }, this);
}

void TableView::selectRowAtIndexPath(const IndexPath& path)
{
    // Only one row is selected at a time; deselecting the old one also clears its highlight when
    // it is on screen.
    if (selected_)
        deselectRowAtIndexPath(*selected_);
    selected_ = path;
    // For a row off screen only selected_ is recorded; willDisplay() highlights the cell when the
    // row is shown.
    if (auto it = visible_.find(key(SlotKind::Cell, path)); it != visible_.end())
        it->second->setSelected(true);
}

void TableView::deselectRowAtIndexPath(const IndexPath& path)
{
    if (selected_ && *selected_ == path)
        selected_.reset();
    if (auto it = visible_.find(key(SlotKind::Cell, path)); it != visible_.end())
        it->second->setSelected(false);
}

void TableView::rowTapped(const QPointF& contentPoint)
{
    const Slot* slot = slotAt(contentPoint.toPoint(), SlotKind::Cell);
    // A tap below the last row, or on no cell, is ignored.
    if (!slot)
        return;
    const IndexPath path = slot->path;
    // Selected before the delegate is told, so the delegate sees indexPathForSelectedRow() already
    // set and may deselect it.
    selectRowAtIndexPath(path);
    if (delegate_)
        delegate_->didSelectRowAtIndexPath(this, path);
}
