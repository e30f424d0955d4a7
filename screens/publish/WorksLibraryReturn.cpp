#include "WorksLibraryReturn.h"

#include "GlobalFunction.h"
#include "NavigationController.h"
#include "UploadManagerTabHandoff.h"

void WorksLibraryReturn::popToUploadTab(ViewController* from)
{
    NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation)
        return;
    ViewController* library = GlobalFunction::sharedGlobalFunction().getViewController(
        navigation, QStringLiteral("WorksLibraryViewController"));
    if (!library)
        return;
    if (auto* handoff = dynamic_cast<UploadManagerTabHandoff*>(library))
        handoff->setShowUploadManagerView(true);
    navigation->popToViewController(library, true);
}
