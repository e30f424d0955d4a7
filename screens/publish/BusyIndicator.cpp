/*
 * Keeps at most one progress HUD per indicator. show first removes any HUD already up, then
 * parents a new one to the screen's navigation controller, optionally cutting one widget's
 * rectangle out of its mask. remove hides the HUD and drops the pointer, and the destructor calls
 * it too.
 */
#include "BusyIndicator.h"

#include "NavigationController.h"
#include "ProgressHUD.h"

#include <QRegion>

BusyIndicator::~BusyIndicator()
{
    remove();
}

void BusyIndicator::show(ViewController* screen, const QString& text, const QWidget* uncovered)
{
    NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    if (!navigation)
        return;
    remove();
    hud_ = new ProgressHUD(navigation);
    hud_->setLabelText(text);
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
    if (uncovered) {
        // Taps outside its mask go to the widgets below the HUD.
        const QRect hole(uncovered->mapTo(navigation, QPoint(0, 0)), uncovered->size());
        hud_->setMask(QRegion(hud_->rect()).subtracted(hole));
    }
}

void BusyIndicator::remove()
{
    if (hud_)
        hud_->hide(false); // removed from its view on hide
    // Cleared even when the HUD was already gone, so isShown reports false afterwards.
    hud_ = nullptr;
}

void BusyIndicator::removeIfShown(const QPointer<ProgressHUD>& hud)
{
    // A null handle, or one for a HUD that has since been replaced, removes nothing.
    if (hud && hud == hud_)
        remove();
}
