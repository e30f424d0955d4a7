/*
 * Keeps a view's reuse identifier, index path and selection and highlight flags, calling
 * selectionChanged() only when a flag really changes.
 */
#include "ReusableView.h"

ReusableView::ReusableView(const QString& reuseIdentifier, QWidget* parent)
    : QWidget(parent)
    , reuseIdentifier_(reuseIdentifier)
{
}

void ReusableView::setSelected(bool selected)
{
    // Setting the same state again does not call selectionChanged(), so subclasses restyle only on
    // real changes.
    if (selected_ == selected)
        return;
    selected_ = selected;
    selectionChanged();
}

void ReusableView::setHighlighted(bool highlighted)
{
    if (highlighted_ == highlighted)
        return;
    highlighted_ = highlighted;
    selectionChanged();
}
