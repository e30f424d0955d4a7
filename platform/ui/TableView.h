#pragma once

#include "ReusingScrollView.h"
#include "TableViewCell.h"

#include <optional>

class TableView;

// What a table shows. One section unless numberOfSections() says otherwise.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView*) { return 1; }
    virtual int numberOfRowsInSection(TableView* table, int section) = 0;
    // A cell for the row: dequeueReusableCellWithIdentifier(), or a new one.
    virtual TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) = 0;
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // Row height in points (the table's rowHeight by default).
    virtual int heightForRowAtIndexPath(TableView* table, const IndexPath& path);
    virtual void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {}
};

// A vertical list of rows in sections. The data source and delegate are not owned; they must
// outlive the table or be unset first.
class TableView : public ReusingScrollView {
    Q_OBJECT
public:
    enum class RowAnimation { None, Fade, Right, Left, Top, Bottom };
    enum class SeparatorStyle { None, SingleLine };

    explicit TableView(QWidget* parent = nullptr);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(TableViewDelegate* delegate) { delegate_ = delegate; }
    void setRowHeight(int height) { rowHeight_ = height; }
    int rowHeight() const { return rowHeight_; }
    void setSeparatorStyle(SeparatorStyle style) { separatorStyle_ = style; }

    void reloadData();
    TableViewCell* dequeueReusableCellWithIdentifier(const QString& identifier);
    // The cell the table shows at the index path now (nullptr when the row is off screen).
    TableViewCell* cellForRowAtIndexPath(const IndexPath& path) const;
    QList<TableViewCell*> visibleCells() const;
    QList<IndexPath> indexPathsForVisibleRows() const { return visiblePaths(SlotKind::Cell); }
    int numberOfRowsInSection(int section) const;
    QRect rectForRowAtIndexPath(const IndexPath& path) const;

    // Removes rows the data source has already dropped: their cells slide out, the rows below move
    // up. Cells keep what they were configured with (tags included) until the next reload.
    void deleteRowsAtIndexPaths(const QList<IndexPath>& paths, RowAnimation animation);

    void selectRowAtIndexPath(const IndexPath& path);
    void deselectRowAtIndexPath(const IndexPath& path);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

    static constexpr double kRowAnimationSeconds = 0.25;

protected:
    std::vector<Slot> layoutSlots() override;
    ReusableView* viewForSlot(const Slot& slot) override;
    void willDisplay(ReusableView* view, const Slot& slot) override;

private:
    void rowTapped(const QPointF& contentPoint);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    int rowHeight_ = 44;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    std::optional<IndexPath> selected_;
    std::vector<int> rowCounts_;
};
