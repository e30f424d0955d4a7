#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

// A view that shows part of a larger content view and scrolls it by dragging (mouse or touch)
// and by the wheel. The offset may pass the edges while dragging (bounce) and springs back on
// release; with paging on, a release settles on a whole page.
//
// Delegate callbacks are signals: didScroll() at every offset change, didEndDragging() when the
// finger lifts, didEndDecelerating() when a settling movement ends, tapped() for a click that did
// not drag. Settling animations end through the current Scheduler.
class ScrollView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPointF contentOffset READ contentOffset WRITE applyOffset)
public:
    explicit ScrollView(QWidget* parent = nullptr);

    // The content: subviews go here, in content coordinates.
    QWidget* contentView() const { return content_; }
    void setContentSize(const QSizeF& size);
    QSizeF contentSize() const { return contentSize_; }

    QPointF contentOffset() const { return offset_; }
    void setContentOffset(const QPointF& offset);
    void setContentOffset(const QPointF& offset, bool animated);
    // The visible rectangle in content coordinates.
    QRectF visibleRect() const { return QRectF(offset_, QSizeF(size())); }

    void setPagingEnabled(bool enabled) { paging_ = enabled; }
    bool isPagingEnabled() const { return paging_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    void setShowsHorizontalScrollIndicator(bool shows) { horizontalIndicator_ = shows; }
    void setShowsVerticalScrollIndicator(bool shows) { verticalIndicator_ = shows; }
    bool isDragging() const { return dragging_; }

    // Offsets the content can rest at.
    QPointF minimumOffset() const { return {0, 0}; }
    QPointF maximumOffset() const;

    // Drag as a touch would: begin at a point, move, end (used by the mouse handlers and by tests).
    void beginDrag(const QPointF& point);
    void dragTo(const QPointF& point);
    void endDrag();

    static constexpr double kSettleSeconds = 0.25;

signals:
    void didScroll();
    void didEndDragging(bool willDecelerate);
    void didEndDecelerating();
    void tapped(const QPointF& contentPoint);

protected:
    // Runs after every offset change, before didScroll(); subclasses lay out what became visible.
    virtual void contentOffsetChanged() {}
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointF clamped(const QPointF& offset) const;
    QPointF settleTarget() const;
    void applyOffset(const QPointF& offset);

    QWidget* content_ = nullptr;
    QSizeF contentSize_;
    QPointF offset_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool horizontalIndicator_ = true;
    bool verticalIndicator_ = true;
    bool dragging_ = false;
    bool moved_ = false;
    QPointF dragStart_;
    QPointF offsetAtDragStart_;
    QPointF lastDragPoint_;
    int settleGeneration_ = 0;
};
