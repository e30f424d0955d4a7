/*
 * Stores a widget's integer tag as a dynamic Qt property, reads 0 when the property is absent, and
 * searches a widget tree for a tag.
 */
#include "ViewTag.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kTagProperty = "viewTag";
}

void ViewTag::set(QWidget* view, int tag)
{
    if (view)
        view->setProperty(kTagProperty, tag);
}

int ViewTag::of(const QWidget* view)
{
    return view ? view->property(kTagProperty).toInt() : 0;
}

QWidget* ViewTag::find(QWidget* view, int tag)
{
    if (!view)
        return nullptr;
    if (of(view) == tag)
        return view;
    // findChildren() searches recursively, so nested descendants match as well as direct children.
    for (QWidget* child : view->findChildren<QWidget*>())
        if (of(child) == tag)
            return child;
    return nullptr;
}
