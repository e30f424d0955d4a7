/*
 * Holds the slots that layoutSlots() returns and gives views only to slots within half a screen of
 * the visible area, keyed by kind and index path in visible_. reloadSlots() rebuilds slots and
 * content size, and every offset change runs refreshVisibleViews() through contentOffsetChanged().
 * Views leaving that area go to pool_ by identifier, and dequeueReusableView() hands them back
 * reset.
 */
#include "ReusingScrollView.h"

ReusingScrollView::ReusingScrollView(QWidget* parent)
    : ScrollView(parent)
{
}

ReusableView* ReusingScrollView::dequeueReusableView(const QString& identifier)
{
    auto it = pool_.find(identifier);
    if (it == pool_.end() || it->isEmpty())
        return nullptr;
    // The most recently pooled view comes back first. Selection and highlight are cleared before
    // prepareForReuse(), so the subclass starts from a plain view.
    ReusableView* view = it->takeLast();
    view->setSelected(false);
    view->setHighlighted(false);
    view->prepareForReuse();
    return view;
}

void ReusingScrollView::enqueue(ReusableView* view)
{
    view->hide();
    view->setIndexPath({-1, -1});
    // A view with an empty identifier is deleted later instead of being pooled.
    if (view->reuseIdentifier().isEmpty()) {
        view->deleteLater();
        return;
    }
    pool_[view->reuseIdentifier()].append(view);
}

void ReusingScrollView::reloadSlots()
{
    // Every placed view is pooled first, so the new layout draws its views from the pool again.
    for (auto& [k, view] : visible_)
        enqueue(view);
    visible_.clear();
    slots_ = layoutSlots();
    QSize extent(width(), 0);
    for (const Slot& slot : slots_)
        extent = extent.expandedTo(QSize(slot.frame.right() + 1, slot.frame.bottom() + 1));
    setContentSize(QSizeF(width(), extent.height()));
    // When the content shrank, the vertical offset is pulled down to the new maximum, for example
    // from 500 to 300.
    if (contentOffset() != QPointF(contentOffset().x(), std::min(contentOffset().y(), maximumOffset().y())))
        setContentOffset(QPointF(contentOffset().x(), std::min(contentOffset().y(), maximumOffset().y())));
    refreshVisibleViews();
}

void ReusingScrollView::refreshVisibleViews()
{
    if (frozen_)
        return;
    // The area grows by half the view height above and below, so views exist just before they
    // scroll in.
    const QRect area = visibleRect().toAlignedRect().adjusted(0, -height() / 2, 0, height() / 2);
    std::map<Key, const Slot*> wanted;
    for (const Slot& slot : slots_)
        if (slot.frame.intersects(area))
            wanted[key(slot.kind, slot.path)] = &slot;
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!wanted.count(it->first)) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [k, slot] : wanted) {
        // The map lookup inserts a null entry for new keys, which is erased again if viewForSlot()
        // gives no view.
        ReusableView*& view = visible_[k];
        if (!view) {
            view = viewForSlot(*slot);
            if (!view) {
                visible_.erase(k);
                continue;
            }
            view->setParent(contentView());
        }
        // Views already placed also get their path, frame and willDisplay() on every refresh.
        view->setIndexPath(slot->path);
        view->setGeometry(slot->frame);
        willDisplay(view, *slot);
        view->show();
    }
}

void ReusingScrollView::contentOffsetChanged()
{
    refreshVisibleViews();
}

ReusableView* ReusingScrollView::visibleView(SlotKind kind, const IndexPath& path) const
{
    auto it = visible_.find(key(kind, path));
    if (it == visible_.end())
        return nullptr;
    // Only views that intersect the visible area count as shown.
    return it->second->geometry().intersects(visibleRect().toAlignedRect()) ? it->second : nullptr;
}

QList<ReusableView*> ReusingScrollView::visibleViews(SlotKind kind) const
{
    QList<ReusableView*> views;
    for (const auto& [k, view] : visible_)
        if (k.first == int(kind) && view->geometry().intersects(visibleRect().toAlignedRect()))
            views << view;
    return views;
}

QList<IndexPath> ReusingScrollView::visiblePaths(SlotKind kind) const
{
    QList<IndexPath> paths;
    for (ReusableView* view : visibleViews(kind))
        paths << view->indexPath();
    return paths;
}

const ReusingScrollView::Slot* ReusingScrollView::slotAt(const QPoint& contentPoint, SlotKind kind) const
{
    // A linear scan that returns the first slot in layout order that matches.
    for (const Slot& slot : slots_)
        if (slot.kind == kind && slot.frame.contains(contentPoint))
            return &slot;
    return nullptr;
}

const ReusingScrollView::Slot* ReusingScrollView::slotFor(SlotKind kind, const IndexPath& path) const
{
    for (const Slot& slot : slots_)
        if (slot.kind == kind && slot.path == path)
            return &slot;
    return nullptr;
}
