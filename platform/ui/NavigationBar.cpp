/*
 * Paints the bar's background, falling back to a flat dark fill when no image is set. It lays out
 * the title view centred and the left item at the left edge, both centred vertically in the
 * 44-point band below the 20-point status area. showItem() swaps those widgets, and every resize
 * repositions them.
 */
#include "NavigationBar.h"

#include "ViewController.h"

#include <QPainter>

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NavigationBar"));
}

void NavigationBar::setBackgroundImage(const QPixmap& image)
{
    background_ = image;
    update();
}

void NavigationBar::showItem(NavigationItem* item)
{
    // Only widgets still parented to the bar are hidden; a widget reparented elsewhere meanwhile
    // is left alone.
    for (QWidget* old : {title_.data(), left_.data()})
        if (old && old->parentWidget() == this)
            old->hide();
    title_ = item ? item->titleView : nullptr;
    left_ = item ? item->leftBarButtonItem : nullptr;
    for (QWidget* widget : {title_.data(), left_.data()})
        if (widget) {
            widget->setParent(this);
            widget->show();
        }
    layoutItem();
}

void NavigationBar::layoutItem()
{
    if (title_)
        title_->move((width() - title_->width()) / 2, kStatusBarHeight + (kBarHeight - title_->height()) / 2);
    if (left_)
        left_->move(0, kStatusBarHeight + (kBarHeight - left_->height()) / 2);
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutItem();
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), QColor(0x1d, 0x1f, 0x26));
    else
        painter.drawPixmap(rect(), background_);
}
