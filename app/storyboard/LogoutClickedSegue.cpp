#include "LogoutClickedSegue.h"

#include "AlertView.h"
#include "AppGlobalVar.h"
#include "Keychain.h"
#include "LoginHandoff.h"
#include "LogoutHooks.h"
#include "MainStoryboard.h"
#include "NavigationController.h"
#include "UserDefaults.h"

LogoutClickedSegue::LogoutClickedSegue(QString identifier, ViewController* source, ViewControllerPtr destination)
    : StoryboardSegue(std::move(identifier), source, std::move(destination), SegueKind::Custom)
{
}

void LogoutClickedSegue::perform()
{
    auto* alert = new AlertView(kTitle);
    // The alert outlives this segue object: it keeps its own copy of what the log-out needs.
    auto segue = std::make_shared<LogoutClickedSegue>(identifier(), sourceViewController(), destination());
    alert->setCancelButtonTitle(kConfirm, [segue] { segue->logOut(); });
    alert->addButtonWithTitle(kCancel);
    alert->show();
}

void LogoutClickedSegue::logOut()
{
    ViewController* source = sourceViewController();
    NavigationController* navigation = source ? source->navigationController() : nullptr;
    ViewControllerPtr login = destination();
    if (auto* handoff = dynamic_cast<LoginHandoff*>(login.get())) {
        handoff->setIsPushFromPreviousController(true);
        QPointer<NavigationController> stack(navigation);
        handoff->setSuccessHandler([stack] {
            if (!stack)
                return;
            if (ViewControllerPtr info = MainStoryboard::storyboard().instantiateViewControllerWithIdentifier(
                    QStringLiteral("UserInfoViewController")))
                stack->pushViewController(info, false);
        });
    }
    if (navigation) {
        // The log-in screen takes the user page's place (the root stays): its back button returns
        // to where the page was opened from, not to a page of the account that left.
        std::vector<ViewControllerPtr> screens;
        for (const ViewControllerPtr& screen : navigation->viewControllers()) {
            if (screen.get() != source || screens.empty())
                screens.push_back(screen);
        }
        screens.push_back(login);
        navigation->setViewControllers(screens, false);
    }

    Keychain::shared().deletePasswordForService(AppGlobalVar::keychainService,
                                                UserDefaults::standard().stringForKey(QStringLiteral("account")), nullptr);
    if (LogoutHooks::shared().cancelAllUploadTasks)
        LogoutHooks::shared().cancelAllUploadTasks();
    AppGlobalVar::sharedAppGlobalVar().cleanDataForLogout();
}
