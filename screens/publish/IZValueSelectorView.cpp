/*
 * Places the data source's rows at fixed heights in a scroll view beneath a selection frame. A row
 * becomes selected when tapped, or when scrolling stops, with the offset rounded to the nearest
 * row. reloadData rebuilds every row and resets the selection to -1 and the offset to the top.
 * selectRowAtIndex scrolls the row into the frame and tells the delegate.
 */
#include "IZValueSelectorView.h"

#include "ScrollView.h"

#include <algorithm>

IZValueSelectorView::IZValueSelectorView(QWidget* parent) : QWidget(parent)
{
    scroll_ = new ScrollView(this);
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    selectionFrame_ = new QWidget(this);
    selectionFrame_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectionFrame_->setStyleSheet(QStringLiteral("border: 1px solid rgba(255,255,255,160); border-radius: 4px;"));
    connect(scroll_, &ScrollView::tapped, this, &IZValueSelectorView::tapped);
    connect(scroll_, &ScrollView::didEndDecelerating, this, &IZValueSelectorView::settled);
    // A drag that ends without momentum settles at once; otherwise settling waits for
    // didEndDecelerating.
    connect(scroll_, &ScrollView::didEndDragging, this, [this](bool willDecelerate) {
        if (!willDecelerate)
            settled();
    });
}

void IZValueSelectorView::settled()
{
    if (rows_.isEmpty())
        return;
    // An offset of 95 with 40 px rows rounds to row 2. The clamp makes overscroll past either end
    // pick the first or last row.
    const int index = qRound(scroll_->contentOffset().y() / rowHeight_);
    const int row = std::clamp(index, 0, int(rows_.size()) - 1);
    // Landing on the same row again gives no delegate call and no re-scroll.
    if (row != selected_)
        selectRowAtIndex(row);
}

void IZValueSelectorView::setShouldBeTransparent(bool transparent)
{
    setAttribute(Qt::WA_TranslucentBackground, transparent);
    setAutoFillBackground(!transparent);
}

void IZValueSelectorView::reloadData()
{
    // Rows are owned here, so the old ones are deleted before the data source is asked for new
    // ones.
    qDeleteAll(rows_);
    rows_.clear();
    selected_ = -1;
    scroll_->setGeometry(rect());
    selectionFrame_->hide();
    if (!dataSource_)
        return;
    // At least 1, so the division in settled never divides by zero.
    rowHeight_ = std::max(1, dataSource_->rowHeightInSelector(this));
    const QRect selection = dataSource_->rectForSelectionInSelector(this);
    selectionFrame_->setGeometry(selection);
    const int count = dataSource_->numberOfRowsInSelector(this);
    selectionFrame_->setVisible(count > 0);
    // Padding above and below lets the first and last rows reach the selection frame.
    const int padding = selection.top();
    for (int i = 0; i < count; ++i) {
        QWidget* row = dataSource_->viewForRowAtIndex(this, i);
        if (!row)
            row = new QWidget;
        row->setParent(scroll_->contentView());
        row->move(0, padding + i * rowHeight_);
        row->show();
        rows_.append(row);
    }
    scroll_->setContentSize(QSizeF(width(), padding * 2 + count * rowHeight_ + (height() - selection.bottom() - 1 - padding)));
    scroll_->setContentOffset(QPointF(0, 0));
    selectionFrame_->raise();
}

void IZValueSelectorView::selectRowAtIndex(int index)
{
    if (index < 0 || index >= rows_.size())
        return;
    selected_ = index;
    // Rows start at padding, which equals the frame's top, so for row i this works out to i *
    // rowHeight_.
    const int top = rows_[index]->y() - selectionFrame_->y();
    scroll_->setContentOffset(QPointF(0, std::max(0, top)), true);
    if (delegate_)
        delegate_->didSelectRowAtIndex(this, index);
}

void IZValueSelectorView::tapped(const QPointF& point)
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i]->geometry().contains(point.toPoint())) {
            selectRowAtIndex(i);
            return;
        }
}
