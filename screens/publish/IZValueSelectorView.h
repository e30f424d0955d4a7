#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class ScrollView;
class IZValueSelectorView;

// What a value selector shows.
class IZValueSelectorViewDataSource {
public:
    virtual ~IZValueSelectorViewDataSource() = default;
    virtual int numberOfRowsInSelector(IZValueSelectorView* selector) = 0;
    virtual int rowHeightInSelector(IZValueSelectorView* selector) = 0;
    virtual int rowWidthInSelector(IZValueSelectorView* selector) = 0;
    // A new view for the row; the selector takes ownership.
    virtual QWidget* viewForRowAtIndex(IZValueSelectorView* selector, int index) = 0;
    // Where the selected row sits, in the selector's coordinates.
    virtual QRect rectForSelectionInSelector(IZValueSelectorView* selector) = 0;
};

class IZValueSelectorViewDelegate {
public:
    virtual ~IZValueSelectorViewDelegate() = default;
    virtual void didSelectRowAtIndex(IZValueSelectorView* selector, int index) = 0;
};

// A scrolling column of rows with a selection frame: tapping a row (or scrolling it into the
// frame) selects it and tells the delegate.
class IZValueSelectorView : public QWidget {
    Q_OBJECT
public:
    explicit IZValueSelectorView(QWidget* parent = nullptr);

    void setDataSource(IZValueSelectorViewDataSource* dataSource) { dataSource_ = dataSource; }
    void setDelegate(IZValueSelectorViewDelegate* delegate) { delegate_ = delegate; }
    void setShouldBeTransparent(bool transparent);
    void setHorizontalScrolling(bool horizontal) { horizontal_ = horizontal; }
    void setDebugEnabled(bool) {}

    void reloadData();
    int numberOfRows() const { return rows_.size(); }
    QWidget* viewForRow(int index) const { return rows_.value(index); }
    int selectedIndex() const { return selected_; }
    // The frame around the selected row; shown only while there are rows.
    QWidget* selectionFrame() const { return selectionFrame_; }
    // Selects the row as a tap does (the delegate hears of it).
    void selectRowAtIndex(int index);

private:
    void tapped(const QPointF& point);
    // The row that came to rest in the selection frame becomes the selected one.
    void settled();

    IZValueSelectorViewDataSource* dataSource_ = nullptr;
    IZValueSelectorViewDelegate* delegate_ = nullptr;
    ScrollView* scroll_ = nullptr;
    QWidget* selectionFrame_ = nullptr;
    QList<QWidget*> rows_;
    int rowHeight_ = 40;
    int selected_ = -1;
    bool horizontal_ = false;
};
