/*
 * Lays out the placeholder screen: a background image kept at the view's full rect on every
 * resize, a 44-pixel header starting 20 pixels down, and a back action that pops the scene; each
 * appearance hides the navigation bar, when there is one, so only that header shows.
 */
#include "SceneShell.h"

#include "ImageView.h"
#include "NavigationController.h"
#include "GlobalFunction.h"

SceneShell::SceneShell(QString identifier)
    : identifier_(std::move(identifier))
{
    setObjectName(identifier_);
}

void SceneShell::viewDidLoad()
{
    auto* background = new ImageView(this);
    background->setImageNamed(QStringLiteral("viewBackground.png"));
    background->setGeometry(rect());
    background_ = background;
    auto* header = new QWidget(this);
    header->setGeometry(0, 20, width(), 44);
    // Without a navigation controller the back action does nothing.
    GlobalFunction::sharedGlobalFunction().serHeader(this, header, identifier_, [this] {
        if (NavigationController* navigation = navigationController())
            navigation->popViewControllerAnimated(true);
    });
}

void SceneShell::viewWillAppear(bool)
{
    if (NavigationController* navigation = navigationController())
        navigation->setNavigationBarHidden(true, false);
}

void SceneShell::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    if (background_)
        background_->setGeometry(rect());
}
