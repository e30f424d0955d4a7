#pragma once

#include "ReusingScrollView.h"

#include <QMargins>
#include <QSet>

#include <optional>

class CollectionView;

// What a collection view shows: sections of items, each section with an optional header.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView*) { return 1; }
    virtual int numberOfItemsInSection(CollectionView* view, int section) = 0;
    // A cell for the item: dequeueReusableCell(), or a new one.
    virtual ReusableView* cellForItemAtIndexPath(CollectionView* view, const IndexPath& path) = 0;
    // The section's header (only asked when the header height is above 0).
    virtual ReusableView* headerForSection(CollectionView* view, const IndexPath& path) { return nullptr; }
};

class CollectionViewDelegate {
public:
    virtual ~CollectionViewDelegate() = default;
    virtual void didSelectItemAtIndexPath(CollectionView* view, const IndexPath& path) {}
    virtual void didDeselectItemAtIndexPath(CollectionView* view, const IndexPath& path) {}
};

// Items in a flow layout: each section starts with its header, then its items fill rows left to
// right with the item size and at least the given spacings. A tap selects an item (with multiple
// selection, a tap on a selected item deselects it). Data source and delegate are not owned.
class CollectionView : public ReusingScrollView {
    Q_OBJECT
public:
    explicit CollectionView(QWidget* parent = nullptr);

    void setDataSource(CollectionViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(CollectionViewDelegate* delegate) { delegate_ = delegate; }

    // Flow layout.
    void setItemSize(const QSize& size) { itemSize_ = size; }
    QSize itemSize() const { return itemSize_; }
    void setMinimumLineSpacing(int spacing) { lineSpacing_ = spacing; }
    void setMinimumInteritemSpacing(int spacing) { interitemSpacing_ = spacing; }
    void setSectionInset(const QMargins& inset) { sectionInset_ = inset; }
    void setHeaderHeight(int height) { headerHeight_ = height; }

    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }

    void reloadData();
    ReusableView* dequeueReusableCell(const QString& identifier) { return dequeueReusableView(identifier); }
    ReusableView* dequeueReusableHeader(const QString& identifier) { return dequeueReusableView(identifier); }

    // The cell shown at the index path now (nullptr when off screen).
    ReusableView* cellForItemAtIndexPath(const IndexPath& path) const;
    QList<ReusableView*> visibleCells() const { return visibleViews(SlotKind::Cell); }
    QList<IndexPath> indexPathsForVisibleItems() const { return visiblePaths(SlotKind::Cell); }
    ReusableView* headerForSection(int section) const;
    int numberOfSections() const { return int(itemCounts_.size()); }
    int numberOfItemsInSection(int section) const;
    QRect frameForItemAtIndexPath(const IndexPath& path) const;
    std::optional<IndexPath> indexPathForItemAtPoint(const QPoint& contentPoint) const;

    // Selection without delegate calls, as the UIKit calls of the same names.
    void selectItemAtIndexPath(const IndexPath& path, bool animated = false);
    void deselectItemAtIndexPath(const IndexPath& path, bool animated = false);
    QList<IndexPath> indexPathsForSelectedItems() const;
    bool isItemSelected(const IndexPath& path) const { return selected_.contains(path); }

protected:
    std::vector<Slot> layoutSlots() override;
    ReusableView* viewForSlot(const Slot& slot) override;
    void willDisplay(ReusableView* view, const Slot& slot) override;

private:
    void itemTapped(const QPointF& contentPoint);

    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* delegate_ = nullptr;
    QSize itemSize_{50, 50};
    int lineSpacing_ = 10;
    int interitemSpacing_ = 10;
    QMargins sectionInset_;
    int headerHeight_ = 0;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    QSet<IndexPath> selected_;
    std::vector<int> itemCounts_;
};
