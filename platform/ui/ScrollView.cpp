/*
 * Scrolls a child content widget by moving it to minus the offset. Every offset change goes
 * through applyOffset(), which calls contentOffsetChanged() and then emits didScroll(). A drag
 * runs beginDrag(), dragTo() and endDrag(); on release settleTarget() chooses the rest offset, and
 * an animation of the contentOffset property carries the view there. settleGeneration_ rises on
 * each drag and each offset set, so only the latest settling animation emits didEndDecelerating().
 */
#include "ScrollView.h"

#include "Animation.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
// The pointer must move 6 units from the press before the gesture counts as a drag; otherwise the
// release is a tap.
constexpr double kTapSlop = 6.0;
}

ScrollView::ScrollView(QWidget* parent)
    : QWidget(parent)
{
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("ScrollContent"));
}

void ScrollView::setContentSize(const QSizeF& size)
{
    contentSize_ = size;
    // The content widget is at least as large as the view, so small content still fills the
    // viewport.
    content_->resize(std::max(size.toSize().width(), width()), std::max(size.toSize().height(), height()));
    update();
}

QPointF ScrollView::maximumOffset() const
{
    // For content height 1000 in a view 600 high, the maximum y is 400; content that fits gives 0.
    return {std::max(0.0, contentSize_.width() - width()), std::max(0.0, contentSize_.height() - height())};
}

QPointF ScrollView::clamped(const QPointF& offset) const
{
    const QPointF max = maximumOffset();
    return {std::clamp(offset.x(), 0.0, max.x()), std::clamp(offset.y(), 0.0, max.y())};
}

void ScrollView::applyOffset(const QPointF& offset)
{
    // An unchanged offset triggers no layout and no signal.
    if (offset == offset_)
        return;
    offset_ = offset;
    content_->move(-offset.toPoint());
    contentOffsetChanged();
    update();
    emit didScroll();
}

void ScrollView::setContentOffset(const QPointF& offset)
{
    // Raising the generation makes any running settling animation finish without emitting
    // didEndDecelerating().
    ++settleGeneration_;
    applyOffset(offset);
}

void ScrollView::setContentOffset(const QPointF& offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    const int generation = ++settleGeneration_;
    // The animation writes the contentOffset property, whose writer is applyOffset(), so every
    // step lays out and emits didScroll().
    Animation::animate(kSettleSeconds, {{this, "contentOffset", offset}}, [this, generation] {
        if (generation == settleGeneration_)
            emit didEndDecelerating();
    });
}

void ScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Resizes the content to the new view size and lays out again, since the visible area changed.
    setContentSize(contentSize_);
    contentOffsetChanged();
}

QPointF ScrollView::settleTarget() const
{
    // Without paging, the rest offset is just the clamped one, which springs the view back after a
    // bounce.
    if (!paging_ || width() <= 0)
        return clamped(offset_);
    const double pageWidth = width();
    const double pageHeight = std::max(1, height());
    const QPointF travel = offset_ - offsetAtDragStart_;
    // A move of more than 20% of a page from the drag start goes one page on from the starting
    // page; otherwise the offset rounds to the nearest page. With width 320 and start 0, a travel
    // of 100 gives page 1 (320), and a travel of 50 gives page 0.
    auto page = [](double offset, double start, double size, double moved) {
        double current = std::floor(start / size + 0.5);
        if (moved > size * 0.2)
            return current + 1;
        if (moved < -size * 0.2)
            return current - 1;
        return std::floor(offset / size + 0.5);
    };
    const double px = page(offset_.x(), offsetAtDragStart_.x(), pageWidth, travel.x());
    // Vertical paging applies only when the content is taller than the view.
    const double py = contentSize_.height() > height()
        ? page(offset_.y(), offsetAtDragStart_.y(), pageHeight, travel.y())
        : 0;
    return clamped(QPointF(px * pageWidth, py * pageHeight));
}

void ScrollView::beginDrag(const QPointF& point)
{
    ++settleGeneration_;
    dragging_ = true;
    moved_ = false;
    dragStart_ = point;
    lastDragPoint_ = point;
    offsetAtDragStart_ = offset_;
}

void ScrollView::dragTo(const QPointF& point)
{
    if (!dragging_)
        return;
    lastDragPoint_ = point;
    const QPointF delta = point - dragStart_;
    // Below the slop nothing moves; once moved_ is set it stays set for the rest of the drag.
    if (!moved_ && std::hypot(delta.x(), delta.y()) < kTapSlop)
        return;
    moved_ = true;
    // With scrolling off, the gesture still counts as moved, so its release is not reported as a
    // tap.
    if (!scrollEnabled_)
        return;
    QPointF target = offsetAtDragStart_ - delta;
    if (contentSize_.width() <= width())
        target.setX(offset_.x());
    if (contentSize_.height() <= height())
        target.setY(offset_.y());
    // With bounces on, the offset may pass the edges until endDrag() settles it.
    if (!bounces_)
        target = clamped(target);
    applyOffset(target);
}

void ScrollView::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    if (!moved_) {
        // The last pointer position plus the offset gives the tap point in content coordinates.
        emit tapped(lastDragPoint_ + offset_);
        return;
    }
    const QPointF target = settleTarget();
    // When the rest offset already equals the current one, didEndDecelerating() follows at once.
    const bool willDecelerate = target != offset_;
    emit didEndDragging(willDecelerate);
    if (willDecelerate)
        setContentOffset(target, true);
    else
        emit didEndDecelerating();
}

void ScrollView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        beginDrag(event->position());
}

void ScrollView::mouseMoveEvent(QMouseEvent* event)
{
    dragTo(event->position());
}

void ScrollView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void ScrollView::wheelEvent(QWheelEvent* event)
{
    if (!scrollEnabled_) {
        event->ignore();
        return;
    }
    // angleDelta is in eighths of a degree; one notch of 120 scrolls 15 units.
    const QPoint steps = event->angleDelta() / 8;
    QPointF delta(-steps.x(), -steps.y());
    // When the content does not scroll vertically, a vertical wheel scrolls horizontally.
    if (contentSize_.height() <= height() && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    if (paging_) {
        const int direction = (delta.x() + delta.y()) > 0 ? 1 : -1;
        // Moves one page from the nearest page. Offset x 300, width 320 and direction +1 give
        // floor(0.94 + 1.5) = 2, so 640, then clamped.
        const QPointF target = contentSize_.width() > width()
            ? QPointF(std::floor(offset_.x() / width() + 0.5 + direction) * width(), offset_.y())
            : QPointF(offset_.x(), std::floor(offset_.y() / height() + 0.5 + direction) * height());
        setContentOffset(clamped(target), true);
    } else {
        setContentOffset(clamped(offset_ + delta));
    }
    event->accept();
}

void ScrollView::paintEvent(QPaintEvent*)
{
    // Indicators are drawn only while dragging.
    if (!dragging_)
        return;
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 90));
    if (verticalIndicator_ && contentSize_.height() > height()) {
        // A view 600 high over content 1200 high gives ratio 0.5: a bar 300 long at half the
        // offset, never shorter than 10.
        const double ratio = height() / contentSize_.height();
        const double y = offset_.y() * ratio;
        painter.drawRoundedRect(QRectF(width() - 5, y, 3, std::max(10.0, height() * ratio)), 1.5, 1.5);
    }
    if (horizontalIndicator_ && contentSize_.width() > width()) {
        const double ratio = width() / contentSize_.width();
        const double x = offset_.x() * ratio;
        painter.drawRoundedRect(QRectF(x, height() - 5, std::max(10.0, width() * ratio), 3), 1.5, 1.5);
    }
}
