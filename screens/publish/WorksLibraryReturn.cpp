/*
 * Finds the works library on the caller's navigation stack, asks it to open its upload tab when it
 * takes that handoff, and pops back to it.
 */
#include "WorksLibraryReturn.h"

#include "GlobalFunction.h"
#include "NavigationController.h"
#include "UploadManagerViewHandoff.h"

bool WorksLibraryReturn::popToUploadTab(ViewController* from)
{
    NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation)
        return false;
    ViewController* library = GlobalFunction::sharedGlobalFunction().getViewController(
        navigation, QStringLiteral("WorksLibraryViewController"));
    if (!library)
        return false;
    // A library without the handoff is still popped to.
    if (auto* handoff = dynamic_cast<UploadManagerViewHandoff*>(library))
        handoff->setShowUploadManagerView(true);
    navigation->popToViewController(library, true);
    return true;
}
