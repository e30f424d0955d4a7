/*
 * Lays out a sectioned grid inside a ReusingScrollView. layoutSlots asks the data source for
 * counts, computes a frame for each header and cell, caches the per-section counts and drops
 * selections that no longer exist. The base class shows views for these slots, and willDisplay
 * sets their selected state. Taps arrive through the tapped signal, are mapped to a cell and
 * change the selection set before the delegate is told.
 */
#include "CollectionView.h"

#include <algorithm>

CollectionView::CollectionView(QWidget* parent)
    : ReusingScrollView(parent)
{
    setShowsHorizontalScrollIndicator(false);
    // Taps reported by the scroll view, in content coordinates, drive selection.
    connect(this, &ScrollView::tapped, this, &CollectionView::itemTapped);
}

void CollectionView::reloadData()
{
    reloadSlots();
}

std::vector<ReusingScrollView::Slot> CollectionView::layoutSlots()
{
    std::vector<Slot> laidOut;
    itemCounts_.clear();
    // With no data source the view lays out nothing, and the cached counts stay empty.
    if (!dataSource_)
        return laidOut;
    const int sections = dataSource_->numberOfSectionsInCollectionView(this);
    const int available = width() - sectionInset_.left() - sectionInset_.right();
    // Example: width 320 and insets 10/10 give 300 of space. Items 90 wide with spacing 10 fit
    // (300 + 10) / (90 + 10) = 3 per row. The spacing then becomes max(10, (300 - 270) / 2) = 15.
    // A single column has no spacing.
    const int perRow = std::max(1, (available + interitemSpacing_) / std::max(1, itemSize_.width() + interitemSpacing_));
    // Leftover width is spread between the items of a full row.
    const int spacing = perRow > 1 ? std::max(interitemSpacing_, (available - perRow * itemSize_.width()) / (perRow - 1))
                                   : 0;
    int y = 0;
    for (int section = 0; section < sections; ++section) {
        const int items = dataSource_->numberOfItemsInSection(this, section);
        itemCounts_.push_back(items);
        // A header spans the full view width at the top of its section, above the section's top
        // inset, and always uses item 0 of its path.
        if (headerHeight_ > 0) {
            laidOut.push_back({SlotKind::Header, IndexPath{section, 0}, QRect(0, y, width(), headerHeight_)});
            y += headerHeight_;
        }
        y += sectionInset_.top();
        for (int item = 0; item < items; ++item) {
            const int column = item % perRow;
            const int line = item / perRow;
            laidOut.push_back({SlotKind::Cell, IndexPath{section, item},
                             QRect(sectionInset_.left() + column * (itemSize_.width() + spacing),
                                   y + line * (itemSize_.height() + lineSpacing_), itemSize_.width(),
                                   itemSize_.height())});
        }
        // Rounds up. Example: 7 items at 3 per row take 3 lines, so the height is 3 item heights
        // plus 2 line spacings plus the bottom inset. An empty section adds only its insets.
        const int lines = (items + perRow - 1) / perRow;
        y += lines * itemSize_.height() + std::max(0, lines - 1) * lineSpacing_ + sectionInset_.bottom();
    }
    // Selected paths past the new section or item counts are removed, so they cannot be shown as
    // selected later.
    for (auto it = selected_.begin(); it != selected_.end();) {
        if (it->section >= sections || it->row >= itemCounts_[it->section])
            it = selected_.erase(it);
        else
            ++it;
    }
    return laidOut;
}

ReusableView* CollectionView::viewForSlot(const Slot& slot)
{
    if (!dataSource_)
        return nullptr;
    if (slot.kind == SlotKind::Header)
        return dataSource_->headerForSection(this, slot.path);
    return dataSource_->cellForItemAtIndexPath(this, slot.path);
}

void CollectionView::willDisplay(ReusableView* view, const Slot& slot)
{
    // Headers are never selected. Cells are marked selected from the set each time they are shown.
    if (slot.kind == SlotKind::Cell)
        view->setSelected(selected_.contains(slot.path));
}

ReusableView* CollectionView::cellForItemAtIndexPath(const IndexPath& path) const
{
    return visibleView(SlotKind::Cell, path);
}

ReusableView* CollectionView::headerForSection(int section) const
{
    return visibleView(SlotKind::Header, IndexPath{section, 0});
}

int CollectionView::numberOfItemsInSection(int section) const
{
    // Reads the counts cached by the last layout, not the data source. A section out of range
    // gives 0.
    return section >= 0 && section < int(itemCounts_.size()) ? itemCounts_[section] : 0;
}

QRect CollectionView::frameForItemAtIndexPath(const IndexPath& path) const
{
    const Slot* slot = slotFor(SlotKind::Cell, path);
    return slot ? slot->frame : QRect();
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const QPoint& contentPoint) const
{
    if (const Slot* slot = slotAt(contentPoint, SlotKind::Cell))
        return slot->path;
    return std::nullopt;
}

void CollectionView::selectItemAtIndexPath(const IndexPath& path, bool)
{
    // In single selection, every other selected item is cleared first, including its visible cell.
    if (!allowsMultipleSelection_)
        for (const IndexPath& other : indexPathsForSelectedItems())
            if (other != path)
                deselectItemAtIndexPath(other);
    selected_.insert(path);
    // Only a visible cell is updated here. Off-screen cells get their state in willDisplay.
    if (auto it = visible_.find(key(SlotKind::Cell, path)); it != visible_.end())
        it->second->setSelected(true);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& path, bool)
{
    selected_.remove(path);
    if (auto it = visible_.find(key(SlotKind::Cell, path)); it != visible_.end())
        it->second->setSelected(false);
}

QList<IndexPath> CollectionView::indexPathsForSelectedItems() const
{
    // Sorted so the order does not depend on the set's internal order.
    QList<IndexPath> paths(selected_.begin(), selected_.end());
    std::sort(paths.begin(), paths.end());
    return paths;
}

void CollectionView::itemTapped(const QPointF& contentPoint)
{
    if (!allowsSelection_)
        return;
    const std::optional<IndexPath> path = indexPathForItemAtPoint(contentPoint.toPoint());
    if (!path)
        return;
    // In multiple selection a second tap deselects the item. In single selection a repeated tap
    // selects the item again and tells the delegate again.
    if (allowsMultipleSelection_ && selected_.contains(*path)) {
        deselectItemAtIndexPath(*path);
        if (delegate_)
            delegate_->didDeselectItemAtIndexPath(this, *path);
        return;
    }
    // Only taps notify the delegate. Programmatic select and deselect calls do not.
    selectItemAtIndexPath(*path);
    if (delegate_)
        delegate_->didSelectItemAtIndexPath(this, *path);
}
