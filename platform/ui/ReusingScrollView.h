#pragma once

#include "IndexPath.h"
#include "ReusableView.h"
#include "ScrollView.h"

#include <QHash>
#include <QList>

#include <map>
#include <vector>

// The shared machinery of table and collection views: the subclass lays out slots (cells and
// section headers with their frames); only slots near the visible area get views, which come from
// the data source and go back to a reuse pool when they scroll away.
class ReusingScrollView : public ScrollView {
    Q_OBJECT
public:
    explicit ReusingScrollView(QWidget* parent = nullptr);

    // A view from the pool for the identifier, or nullptr (the data source then makes one).
    ReusableView* dequeueReusableView(const QString& identifier);

protected:
    enum class SlotKind { Cell, Header };
    struct Slot {
        SlotKind kind;
        IndexPath path;
        QRect frame;
    };

    virtual std::vector<Slot> layoutSlots() = 0;
    virtual ReusableView* viewForSlot(const Slot& slot) = 0;
    // Called when a cell view is placed for its index path (selection state and the like).
    virtual void willDisplay(ReusableView* view, const Slot& slot) {}

    // Lays out again from the data source and refreshes the views (visible views are reused).
    void reloadSlots();
    // Shows views for slots near the visible area and pools the rest.
    void refreshVisibleViews();
    void enqueue(ReusableView* view);

    ReusableView* visibleView(SlotKind kind, const IndexPath& path) const;
    QList<ReusableView*> visibleViews(SlotKind kind) const;
    QList<IndexPath> visiblePaths(SlotKind kind) const;
    const Slot* slotAt(const QPoint& contentPoint, SlotKind kind) const;
    const Slot* slotFor(SlotKind kind, const IndexPath& path) const;

    void contentOffsetChanged() override;

    using Key = std::pair<int, IndexPath>;
    static Key key(SlotKind kind, const IndexPath& path) { return {int(kind), path}; }

    std::vector<Slot> slots_;
    std::map<Key, ReusableView*> visible_;
    // Set while rows move in an animation: no views are added or pooled until it ends.
    bool frozen_ = false;

private:
    QHash<QString, QList<ReusableView*>> pool_;
};
