#include "WorksLibraryReturn.h"

#include "GlobalFunction.h"
#include "NavigationController.h"
#include "UploadManagerViewHandoff.h"

void WorksLibraryReturn::popToUploadTab(ViewController* from)
{
    NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation)
        return;
    ViewController* library = GlobalFunction::sharedGlobalFunction().getViewController(
        navigation, QStringLiteral("WorksLibraryViewController"));
    if (!library)
        return;
    if (auto* handoff = dynamic_cast<UploadManagerViewHandoff*>(library))
        handoff->setShowUploadManagerView(true);
    navigation->popToViewController(library, true);
}
