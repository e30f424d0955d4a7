#pragma once

#include "TableView.h"

#include <QWidget>

class AlbumSelectorView;

// What an album selector shows and whom it tells about a choice.
class AlbumSelectorDelegate {
public:
    virtual ~AlbumSelectorDelegate() = default;
    virtual int numberOfRowsInSelector(AlbumSelectorView* selector) = 0;
    virtual int rowHeightInSelector(AlbumSelectorView* selector) = 0;
    // 0: the selector's own width.
    virtual int rowWidthInSelector(AlbumSelectorView* selector) = 0;
    // A new view for the row; the selector owns it.
    virtual QWidget* viewForRowAtIndex(AlbumSelectorView* selector, int index) = 0;
    // Where the chosen row's band is drawn, in the selector's coordinates (its y is ignored).
    virtual QRect rectForSelectionInSelector(AlbumSelectorView* selector) = 0;
    virtual void didSelectRowAtIndex(AlbumSelectorView* selector, int index) = 0;
};

// A vertical list of rows to choose one from: a tap chooses the row, which then shows a light band.
// The delegate is not owned.
class AlbumSelectorView : public QWidget, private TableViewDataSource, private TableViewDelegate {
    Q_OBJECT
public:
    explicit AlbumSelectorView(QWidget* parent = nullptr);
    ~AlbumSelectorView() override;

    void setDelegate(AlbumSelectorDelegate* delegate) { delegate_ = delegate; }
    void reloadData();
    int selectedIndex() const { return selected_; }
    // Taps the row (as the user would).
    void selectRowAtIndex(int index);
    TableView* tableView() const { return table_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int numberOfRowsInSection(TableView* table, int section) override;
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    int heightForRowAtIndexPath(TableView* table, const IndexPath& path) override;
    void didSelectRowAtIndexPath(TableView* table, const IndexPath& path) override;

    AlbumSelectorDelegate* delegate_ = nullptr;
    TableView* table_ = nullptr;
    int selected_ = -1;
};
