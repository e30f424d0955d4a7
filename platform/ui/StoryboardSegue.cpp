/*
 * Carries one segue run and shows its destination: perform() pushes it on the source's navigation
 * controller for Push, or presents it from the source for Modal and Custom.
 */
#include "StoryboardSegue.h"

#include "NavigationController.h"

#include <QDebug>

StoryboardSegue::StoryboardSegue(QString identifier, ViewController* source, ViewControllerPtr destination,
                                 SegueKind kind)
    : identifier_(std::move(identifier))
    , source_(source)
    , destination_(std::move(destination))
    , kind_(kind)
{
}

void StoryboardSegue::perform()
{
    // source_ is a QPointer, so a source deleted since the segue was made reads null here and
    // nothing is shown.
    if (!source_ || !destination_)
        return;
    switch (kind_) {
    case SegueKind::Push:
        if (NavigationController* navigation = source_->navigationController())
            navigation->pushViewController(destination_, true);
        else
            qCritical().noquote() << "Storyboard: segue " << identifier_ << " needs a navigation controller";
        break;
    case SegueKind::Modal:
    case SegueKind::Custom:
        source_->presentViewController(destination_, true);
        break;
    }
}
