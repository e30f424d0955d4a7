/*
 * Drives a TableView as both its data source and delegate, forwarding each question to an
 * AlbumSelectorDelegate while keeping the chosen row index itself; a reload or a tap rebuilds
 * every row so the band follows the choice.
 */
#include "AlbumSelectorView.h"

#include <QPainter>

namespace {

// A row: the delegate's view over an optional band marking the chosen row.
class SelectorRow : public TableViewCell {
public:
    SelectorRow() : TableViewCell(QStringLiteral("SelectorRow")) { setShowsSeparator(false); }

    // A reused row drops its previous view, since the delegate hands a new one for every row.
    void setContent(QWidget* view, const QRect& band, bool chosen)
    {
        delete content_;
        content_ = view;
        if (content_) {
            content_->setParent(this);
            content_->show();
        }
        band_ = band;
        chosen_ = chosen;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!chosen_)
            return;
        QPainter painter(this);
        // The band takes the full row height; only its x and width come from the delegate's rect.
        painter.fillRect(QRect(band_.x(), 0, band_.width(), height()), QColor(255, 255, 255, 90));
    }

private:
    QWidget* content_ = nullptr;
    QRect band_;
    bool chosen_ = false;
};

} // namespace

AlbumSelectorView::AlbumSelectorView(QWidget* parent)
    : QWidget(parent)
    , table_(new TableView(this))
{
    table_->setSeparatorStyle(TableView::SeparatorStyle::None);
    table_->setDataSource(this);
    table_->setDelegate(this);
}

// table_ is a child that QWidget's destructor deletes after this object's own parts are gone;
// detaching first keeps it from calling back.
AlbumSelectorView::~AlbumSelectorView()
{
    table_->setDataSource(nullptr);
    table_->setDelegate(nullptr);
}

void AlbumSelectorView::reloadData()
{
    const int rows = delegate_ ? delegate_->numberOfRowsInSelector(this) : 0;
    // A choice past the new row count is dropped: row 5 after a reload to 3 rows becomes -1, and
    // with no delegate every choice goes.
    if (selected_ >= rows)
        selected_ = -1;
    table_->reloadData();
}

void AlbumSelectorView::selectRowAtIndex(int index)
{
    // Same path as a tap: out-of-range indexes are ignored and the delegate hears of valid ones.
    didSelectRowAtIndexPath(table_, IndexPath::forRow(index));
}

void AlbumSelectorView::resizeEvent(QResizeEvent*)
{
    table_->setGeometry(rect());
}

int AlbumSelectorView::numberOfRowsInSection(TableView*, int)
{
    return delegate_ ? delegate_->numberOfRowsInSelector(this) : 0;
}

TableViewCell* AlbumSelectorView::cellForRowAtIndexPath(TableView* table, const IndexPath& path)
{
    auto* row = static_cast<SelectorRow*>(table->dequeueReusableCellWithIdentifier(QStringLiteral("SelectorRow")));
    if (!row)
        row = new SelectorRow;
    if (!delegate_)
        return row;
    const int width = delegate_->rowWidthInSelector(this);
    row->resize(width > 0 ? width : this->width(), delegate_->rowHeightInSelector(this));
    row->setContent(delegate_->viewForRowAtIndex(this, path.row), delegate_->rectForSelectionInSelector(this),
                    path.row == selected_);
    return row;
}

int AlbumSelectorView::heightForRowAtIndexPath(TableView*, const IndexPath&)
{
    return delegate_ ? delegate_->rowHeightInSelector(this) : 40;
}

void AlbumSelectorView::didSelectRowAtIndexPath(TableView*, const IndexPath& path)
{
    if (!delegate_ || path.row < 0 || path.row >= delegate_->numberOfRowsInSelector(this))
        return;
    // Stored before the reload so the rebuilt rows draw the band on the new row; the delegate is
    // told last.
    selected_ = path.row;
    table_->reloadData();
    delegate_->didSelectRowAtIndex(this, path.row);
}
