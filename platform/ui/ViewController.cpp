/*
 * Implements the base screen: lazy view loading, a parent/child tree of screens held by shared
 * pointers, appearance callbacks passed down that tree, full-window presentation and dismissal
 * with a vertical slide, and segues found through the storyboard of the screen or an ancestor.
 * shareViewController() keeps one owner per screen in self_, so later calls return the same one.
 * presentViewController() and dismissViewControllerAnimated() call beginAppearanceTransition() at
 * the start and endAppearanceTransition() in the animation's completion, on both the moving screen
 * and the outermost screen containing the presenter.
 */
#include "ViewController.h"

#include "Animation.h"
#include "NavigationController.h"
#include "StatusBar.h"
#include "Storyboard.h"

#include <QDebug>

namespace {
constexpr double kPresentSeconds = 0.3;

// The outermost screen that contains this one: what a full-window presentation covers.
ViewController* presentationContext(ViewController* screen)
{
    // Climbs through parent screens first and, where there is none, to a navigation controller
    // other than the screen itself; it stops at a screen with neither.
    ViewController* context = screen;
    for (;;) {
        if (ViewController* parent = context->parentViewController())
            context = parent;
        else if (NavigationController* navigation = context->navigationController(); navigation && navigation != context)
            context = navigation;
        else
            return context;
    }
}
} // namespace

ViewControllerPtr shareViewController(ViewController* screen)
{
    if (!screen)
        return {};
    // A screen already shared returns its existing owner, so two calls never create two deleters
    // for the same widget.
    if (auto existing = screen->self_.lock())
        return existing;
    QPointer<ViewController> guard(screen);
    // The deleter deletes only a widget that still exists, so a screen already destroyed by its Qt
    // parent is not deleted again.
    ViewControllerPtr shared(screen, [guard](ViewController*) {
        if (guard)
            delete guard.data();
    });
    screen->self_ = shared;
    return shared;
}

ViewController::ViewController(QWidget* parent)
    : QWidget(parent)
{
    resize(320, 568);
}

ViewController::~ViewController()
{
    // Screens that others may still hold leave this widget tree instead of dying with it.
    for (const auto& child : children_)
        if (child && child->parentWidget() == this)
            child->setParent(nullptr);
    if (presented_ && presented_->parentWidget())
        presented_->setParent(nullptr);
}

QString ViewController::sceneClassName() const
{
    // metaObject() gives the most derived class that declares Q_OBJECT.
    return QString::fromLatin1(metaObject()->className());
}

bool ViewController::isKindOfClass(const QString& className) const
{
    if (sceneClassName() == className)
        return true;
    // inherits() walks the meta-object chain, so base classes with Q_OBJECT match too.
    return inherits(className.toLatin1().constData());
}

void ViewController::loadViewIfNeeded()
{
    // loadingView_ blocks re-entry: a viewDidLoad() that leads back here, for example by showing
    // the widget, returns at once; viewLoaded_ is set only after viewDidLoad() returns.
    if (viewLoaded_ || loadingView_)
        return;
    loadingView_ = true;
    viewDidLoad();
    loadingView_ = false;
    viewLoaded_ = true;
}

NavigationController* ViewController::navigationController() const
{
    // A screen's own navigation pointer wins; otherwise the parent chain is asked.
    if (navigationController_)
        return navigationController_;
    if (parentViewController_)
        return parentViewController_->navigationController();
    return nullptr;
}

void ViewController::addChildViewController(const ViewControllerPtr& child)
{
    if (!child || child.get() == this)
        return;
    // Detaching from any earlier parent first keeps the child in one children_ list only.
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parentViewController_ = this;
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = parentViewController_;
    if (!parent)
        return;
    parentViewController_ = nullptr;
    auto& siblings = parent->children_;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
        if (it->get() == this) {
            ViewControllerPtr keep = *it; // the caller's pointer may be the last one
            siblings.erase(it);
            return;
        }
    }
}

std::vector<ViewController*> ViewController::appearanceChildren() const
{
    std::vector<ViewController*> visible;
    for (const auto& child : children_)
        if (child && child->parentWidget() && !child->isHidden())
            visible.push_back(child.get());
    return visible;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // Loading first means viewWillAppear() never runs before viewDidLoad().
    loadViewIfNeeded();
    if (appearing) {
        // A second begin in the same direction is ignored, so each will/did pair fires once per
        // transition.
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared)
            return;
        appearance_ = Appearance::Appearing;
        transitionAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared)
            return;
        appearance_ = Appearance::Disappearing;
        transitionAnimated_ = animated;
        viewWillDisappear(animated);
    }
    // Children begin after their parent, with the same direction and animation flag.
    for (ViewController* child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(transitionAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(transitionAnimated_);
    } else {
        // An end without a begin does nothing and does not reach the children.
        return;
    }
    for (ViewController* child : appearanceChildren())
        child->endAppearanceTransition();
}

void ViewController::showEvent(QShowEvent* event)
{
    if (!viewLoaded_) {
        loadViewIfNeeded();
        // Subviews made while the screen is being shown would stay hidden; they show as they do
        // for a screen loaded beforehand (those hidden on purpose stay hidden).
        for (QObject* child : children()) {
            auto* subview = qobject_cast<QWidget*>(child);
            // WA_WState_ExplicitShowHide is set once show() or hide() has been called on a widget,
            // so only untouched subviews are shown.
            if (subview && !subview->isWindow() && !subview->testAttribute(Qt::WA_WState_ExplicitShowHide))
                subview->show();
        }
    }
    QWidget::showEvent(event);
}

void ViewController::presentViewController(const ViewControllerPtr& screen, bool animated,
                                           std::function<void()> completion)
{
    if (!screen || screen.get() == this)
        return;
    // One presentation at a time: a second is logged and dropped, and its completion never runs.
    if (presented_) {
        qWarning().noquote() << "ViewController: " << sceneClassName() << " already presents "
                             << presented_->sceneClassName() << "; not presenting " << screen->sceneClassName();
        return;
    }
    QWidget* host = window();
    ViewController* context = presentationContext(this);
    presented_ = screen;
    screen->presenting_ = this;
    // The presented screen goes into the top-level window, not into this screen, and covers the
    // window's rect.
    screen->setParent(host);
    const QRect target = host->rect();
    // Animated, it starts one window height below and slides up to the target.
    screen->setGeometry(animated ? target.translated(0, target.height()) : target);
    screen->loadViewIfNeeded();
    // Appearance callbacks fire only when the context is on screen; presenting from a hidden
    // screen just shows the new one.
    const bool live = context->isOnScreen();
    if (live) {
        screen->beginAppearanceTransition(true, animated);
        // The incoming screen begins appearing before the context begins disappearing.
        context->beginAppearanceTransition(false, animated);
    }
    screen->show();
    screen->raise();
    // The status bar with its clock stays over full-window screens, as over pushed ones.
    if (StatusBar* bar = StatusBar::shared(); bar && bar->parentWidget() == host)
        bar->raise();
    QPointer<ViewController> contextGuard(context);
    std::weak_ptr<ViewController> weakScreen = screen;
    // A screen or context deleted during the animation is skipped, but the completion still runs.
    auto finish = [contextGuard, weakScreen, live, completion = std::move(completion)] {
        if (live) {
            if (auto presented = weakScreen.lock())
                presented->endAppearanceTransition();
            if (contextGuard)
                contextGuard->endAppearanceTransition();
        }
        if (completion)
            completion();
    };
    // Not animated still goes through Animation::animate, with zero duration, so finish runs on
    // the same path.
    Animation::animate(animated ? kPresentSeconds : 0.0, {Animation::frame(screen.get(), target)}, std::move(finish),
                       this);
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // Called on a presented screen, or on a child of one, or on a screen inside a presented
    // navigation controller, the call is forwarded to the presenter; with none found nothing
    // happens and the completion is not called.
    if (!presented_) {
        ViewController* presenter = presenting_;
        if (!presenter && parentViewController_)
            presenter = parentViewController_->presenting_;
        if (!presenter)
            if (NavigationController* navigation = navigationController(); navigation && navigation != this)
                presenter = navigation->presenting_;
        if (presenter)
            presenter->dismissViewControllerAnimated(animated, std::move(completion));
        return;
    }
    // The local copy, and its capture in finish, keep the screen alive until the slide ends.
    ViewControllerPtr screen = presented_;
    ViewController* context = presentationContext(this);
    const bool live = screen->isOnScreen();
    if (live) {
        context->beginAppearanceTransition(true, animated);
        screen->beginAppearanceTransition(false, animated);
    }
    // Slides down by its own height.
    const QRect target = screen->geometry().translated(0, screen->height());
    QPointer<ViewController> self(this);
    QPointer<ViewController> contextGuard(context);
    auto finish = [self, contextGuard, screen, live, completion = std::move(completion)] {
        // Hidden and detached from the window before its transitions end; presenting_ is cleared
        // so a later dismiss from it forwards nowhere.
        screen->hide();
        screen->setParent(nullptr);
        screen->presenting_ = nullptr;
        // Reset only while presented_ still holds this screen.
        if (self && self->presented_ == screen)
            self->presented_.reset();
        if (live) {
            screen->endAppearanceTransition();
            if (contextGuard)
                contextGuard->endAppearanceTransition();
        }
        if (completion)
            completion();
    };
    Animation::animate(animated ? kPresentSeconds : 0.0, {Animation::frame(screen.get(), target)}, std::move(finish),
                       this);
}

void ViewController::performSegueWithIdentifier(const QString& identifier, const QVariant& sender)
{
    Storyboard* board = nullptr;
    // The first storyboard found wins: this screen's, then each parent's, stepping to the
    // navigation controller where a screen has no parent.
    for (const ViewController* screen = this; screen && !board;) {
        board = screen->storyboard_;
        const ViewController* next = screen->parentViewController_;
        if (!next && screen->navigationController_ && screen->navigationController_ != screen)
            next = screen->navigationController_;
        screen = next;
    }
    if (!board) {
        qCritical().noquote() << "Storyboard: " << sceneClassName() << " has no storyboard for segue " << identifier;
        return;
    }
    std::unique_ptr<StoryboardSegue> segue = board->segueWithIdentifier(identifier, this);
    if (!segue)
        return;
    // The source configures the destination before perform() shows it; the base prepareForSegue()
    // does nothing.
    prepareForSegue(*segue, sender);
    segue->perform();
}

void ViewController::prepareForSegue(StoryboardSegue&, const QVariant&)
{
}
