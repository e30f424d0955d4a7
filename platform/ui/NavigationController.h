#pragma once

#include "ViewController.h"

class NavigationBar;

// A stack of screens. The screen on top fills the content area below the navigation bar (or the
// whole view when the bar is hidden). Widgets added with addOverlay() stay above every pushed
// screen: guides, HUDs and banners that must cover the whole window.
//
// Appearance calls reach the screens as they are pushed and popped while the navigation
// controller itself has appeared.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(const ViewControllerPtr& root = {});
    ~NavigationController() override;

    void pushViewController(const ViewControllerPtr& screen, bool animated);
    // Pops the top screen (never the root); returns it, or nothing when only the root is left.
    ViewControllerPtr popViewControllerAnimated(bool animated);
    // Pops down to the given screen (which stays); returns the popped screens.
    std::vector<ViewControllerPtr> popToViewController(ViewController* screen, bool animated);
    std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
    void setViewControllers(const std::vector<ViewControllerPtr>& screens, bool animated = false);

    const std::vector<ViewControllerPtr>& viewControllers() const { return stack_; }
    ViewController* topViewController() const;
    ViewController* rootViewController() const;

    // The first screen of the stack, from the bottom, of the class (or nullptr).
    ViewController* firstViewControllerOfClass(const QString& className) const;
    template <class T>
    T* firstViewControllerOfClass() const
    {
        for (const auto& screen : stack_)
            if (auto* match = dynamic_cast<T*>(screen.get()))
                return match;
        return nullptr;
    }

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationBar* navigationBar() const { return bar_; }

    // Adds a widget above all pushed screens and shows it.
    void addOverlay(QWidget* overlay);

    // Seconds of an animated push or pop.
    static constexpr double kTransitionSeconds = 0.3;

protected:
    void viewDidLoad() override;
    std::vector<ViewController*> appearanceChildren() const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect contentRect() const;
    void install(ViewController* screen);
    void release(ViewController* screen);
    void transition(ViewController* from, ViewController* to, bool forward, bool animated,
                    std::vector<ViewControllerPtr> released);
    void layoutScreens();

    std::vector<ViewControllerPtr> stack_;
    QWidget* content_ = nullptr;
    NavigationBar* bar_ = nullptr;
    bool barHidden_ = false;
    int transitionsRunning_ = 0;
};
