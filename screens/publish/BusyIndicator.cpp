#include "BusyIndicator.h"

#include "NavigationController.h"
#include "ProgressHUD.h"

BusyIndicator::~BusyIndicator()
{
    remove();
}

void BusyIndicator::show(ViewController* screen, const QString& text)
{
    NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    if (!navigation)
        return;
    remove();
    hud_ = new ProgressHUD(navigation);
    hud_->setLabelText(text);
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
}

void BusyIndicator::remove()
{
    if (hud_)
        hud_->hide(false); // removed from its view on hide
    hud_ = nullptr;
}

void BusyIndicator::removeIfShown(const QPointer<ProgressHUD>& hud)
{
    if (hud && hud == hud_)
        remove();
}
