#pragma once

#include "IndexPath.h"

#include <QString>
#include <QWidget>

// A cell, header or footer of a table or collection view. Views leave the screen into a pool by
// reuse identifier and come back from dequeue...() for another index path; prepareForReuse() runs
// then.
class ReusableView : public QWidget {
    Q_OBJECT
public:
    explicit ReusableView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    QString reuseIdentifier() const { return reuseIdentifier_; }
    // The index path the view shows now (invalid while in the pool).
    IndexPath indexPath() const { return indexPath_; }
    void setIndexPath(const IndexPath& path) { indexPath_ = path; }

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return highlighted_; }

    virtual void prepareForReuse() {}

protected:
    // Selection and highlight changes; cells repaint or restyle here.
    virtual void selectionChanged() { update(); }

private:
    QString reuseIdentifier_;
    IndexPath indexPath_{-1, -1};
    bool selected_ = false;
    bool highlighted_ = false;
};
