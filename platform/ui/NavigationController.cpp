/*
 * Keeps a stack of screens parented into a content widget below a NavigationBar, with only the top
 * one meant to be visible. Push, pop and setViewControllers first edit the stack and show the new
 * top's item in the bar, then hand the old and new tops to transition(). transition() sends paired
 * appearance calls while the controller is on screen and slides a screen if animated. When it
 * finishes, it hides the old top, releases removed screens and lays out again. transitionsRunning_
 * stops layoutScreens() from snapping screens back home while a slide is in flight.
 */
#include "NavigationController.h"

#include "Animation.h"
#include "NavigationBar.h"

#include <QDebug>
#include <QResizeEvent>

#include <algorithm>

NavigationController::NavigationController(const ViewControllerPtr& root)
{
    // Both widgets must exist before layoutScreens() and install() use them. Screens live inside
    // content_, while overlays are children of the controller itself.
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("NavigationContent"));
    bar_ = new NavigationBar(this);
    layoutScreens();
    // A null root leaves the stack empty; a given root is shown directly, with no transition or
    // appearance calls.
    if (root) {
        stack_.push_back(root);
        install(root.get());
        root->show();
        bar_->showItem(&root->navigationItem());
    }
}

NavigationController::~NavigationController()
{
    // Screens still inside content_ are detached so that deleting the controller's children does
    // not delete screens the stack still refers to.
    for (const auto& screen : stack_)
        if (screen && screen->parentWidget() == content_)
            screen->setParent(nullptr);
}

void NavigationController::viewDidLoad()
{
    for (const auto& screen : stack_)
        screen->loadViewIfNeeded();
}

ViewController* NavigationController::topViewController() const
{
    return stack_.empty() ? nullptr : stack_.back().get();
}

ViewController* NavigationController::rootViewController() const
{
    return stack_.empty() ? nullptr : stack_.front().get();
}

// Only the top screen is reported as an appearance child; an empty stack reports none.
std::vector<ViewController*> NavigationController::appearanceChildren() const
{
    if (ViewController* top = topViewController())
        return {top};
    return {};
}

ViewController* NavigationController::firstViewControllerOfClass(const QString& className) const
{
    for (const auto& screen : stack_)
        if (screen->isKindOfClass(className))
            return screen.get();
    return nullptr;
}

QRect NavigationController::contentRect() const
{
    // Example: with the bar shown, content starts 20 + 44 = 64 points down, so a 568-high view
    // leaves 504; with the bar hidden, content is the whole view.
    const int top = barHidden_ ? 0 : NavigationBar::kStatusBarHeight + NavigationBar::kBarHeight;
    return rect().adjusted(0, top, 0, 0);
}

void NavigationController::layoutScreens()
{
    content_->setGeometry(contentRect());
    bar_->setGeometry(0, 0, width(), NavigationBar::kStatusBarHeight + NavigationBar::kBarHeight);
    bar_->setVisible(!barHidden_);
    // While a slide runs, screens keep the frames the animation gives them. finish() calls this
    // again after decrementing the count.
    if (transitionsRunning_ == 0)
        for (const auto& screen : stack_)
            screen->setGeometry(content_->rect());
}

void NavigationController::resizeEvent(QResizeEvent* event)
{
    ViewController::resizeEvent(event);
    layoutScreens();
}

// The animated flag is ignored; the change takes effect at once.
void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    if (barHidden_ == hidden)
        return;
    barHidden_ = hidden;
    layoutScreens();
}

void NavigationController::addOverlay(QWidget* overlay)
{
    if (!overlay)
        return;
    overlay->setParent(this);
    overlay->show();
    overlay->raise();
}

void NavigationController::install(ViewController* screen)
{
    // Screens start hidden; the constructor or transition() shows whichever becomes top.
    screen->navigationController_ = this;
    screen->setParent(content_);
    screen->setGeometry(content_->rect());
    screen->hide();
}

void NavigationController::release(ViewController* screen)
{
    // Each step is checked so a screen that another controller has taken over meanwhile is not
    // disturbed.
    if (screen->navigationController_ == this)
        screen->navigationController_ = nullptr;
    if (screen->parentWidget() == content_) {
        screen->hide();
        screen->setParent(nullptr);
    }
}

void NavigationController::pushViewController(const ViewControllerPtr& screen, bool animated)
{
    if (!screen)
        return;
    // A screen already on the stack is refused with a warning, so one widget never has two stack
    // entries.
    if (std::any_of(stack_.begin(), stack_.end(), [&](const auto& s) { return s == screen; })) {
        qWarning().noquote() << "NavigationController: " << screen->sceneClassName() << " is already on the stack";
        return;
    }
    ViewController* from = topViewController();
    stack_.push_back(screen);
    install(screen.get());
    screen->loadViewIfNeeded();
    bar_->showItem(&screen->navigationItem());
    // The push animates only when asked and when there is a previous top; a first push just shows
    // the screen.
    transition(from, screen.get(), true, animated && from, {});
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated)
{
    if (stack_.size() < 2)
        return {};
    // Popping to the second-from-top pops exactly one: with A, B, C it returns C and leaves A, B.
    auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
    return popped.empty() ? nullptr : popped.back();
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(ViewController* screen, bool animated)
{
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](const auto& s) { return s.get() == screen; });
    // Nothing is popped when the screen is not on the stack or is already on top.
    if (it == stack_.end() || std::next(it) == stack_.end())
        return {};
    ViewController* from = topViewController();
    // Popped screens are copied out before the erase so transition() can release them when it
    // finishes; the same list is returned.
    std::vector<ViewControllerPtr> popped(std::next(it), stack_.end());
    stack_.erase(std::next(it), stack_.end());
    bar_->showItem(&screen->navigationItem());
    transition(from, screen, false, animated, popped);
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (stack_.empty())
        return {};
    return popToViewController(stack_.front().get(), animated);
}

void NavigationController::setViewControllers(const std::vector<ViewControllerPtr>& screens, bool)
{
    ViewController* from = topViewController();
    std::vector<ViewControllerPtr> old = stack_;
    stack_.clear();
    for (const auto& screen : screens)
        if (screen) {
            stack_.push_back(screen);
            // Screens already installed here are not installed again, so a screen kept from the
            // old stack is not hidden by install().
            if (screen->navigationController_ != this || screen->parentWidget() != content_)
                install(screen.get());
        }
    std::vector<ViewControllerPtr> removed;
    // Example: old A, B, C and new A, C remove B; since the top C is unchanged, B is released at
    // once below.
    for (const auto& screen : old)
        if (std::find(stack_.begin(), stack_.end(), screen) == stack_.end())
            removed.push_back(screen);
    ViewController* to = topViewController();
    if (to)
        bar_->showItem(&to->navigationItem());
    if (to != from)
        transition(from, to, true, false, removed);
    else
        for (const auto& screen : removed)
            release(screen.get());
}

void NavigationController::transition(ViewController* from, ViewController* to, bool forward, bool animated,
                                      std::vector<ViewControllerPtr> released)
{
    // Appearance calls go out only while the controller is on screen, and come in pairs: begin
    // here, end in finish().
    const bool live = isOnScreen();
    if (live) {
        if (to)
            to->beginAppearanceTransition(true, animated);
        if (from)
            from->beginAppearanceTransition(false, animated);
    }
    const QRect home = content_->rect();
    if (to) {
        // An animated push places the new screen one content width to the right (x = 320 for
        // 320-wide content) and slides it to x = 0.
        to->setGeometry(forward && animated ? home.translated(home.width(), 0) : home);
        to->show();
        if (forward)
            to->raise();
    }
    // On a pop, the outgoing screen is raised over the revealed one so it slides off to the right
    // on top of it.
    if (from && !forward)
        from->raise();

    // finish() checks these guards, so a controller or screen destroyed before the animation ends
    // is skipped.
    QPointer<ViewController> fromGuard(from);
    QPointer<ViewController> toGuard(to);
    QPointer<NavigationController> self(this);
    ++transitionsRunning_;
    auto finish = [self, fromGuard, toGuard, live, released = std::move(released)] {
        if (!self)
            return;
        --self->transitionsRunning_;
        // The old top stays visible if it is on top again by then, for example after a quick push
        // then pop.
        const bool fromStillTop = fromGuard && fromGuard == self->topViewController();
        if (fromGuard && !fromStillTop)
            fromGuard->hide();
        if (live) {
            if (fromGuard)
                fromGuard->endAppearanceTransition();
            if (toGuard)
                toGuard->endAppearanceTransition();
        }
        for (const auto& screen : released)
            self->release(screen.get());
        self->layoutScreens();
    };
    std::vector<Animation::Change> changes;
    if (animated && to && forward)
        changes.push_back(Animation::frame(to, home));
    if (animated && from && !forward)
        changes.push_back(Animation::frame(from, home.translated(home.width(), 0)));
    // Without an animation, such as a plain pop or a first push, finish() runs before transition()
    // returns.
    if (changes.empty()) {
        finish();
        return;
    }
    Animation::animate(kTransitionSeconds, std::move(changes), std::move(finish), this);
}
