#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class NavigationController;
class StoryboardSegue;
class Storyboard;
class ViewController;

// Screens are shared: the navigation stack, a presenter and any opener that keeps a screen for
// reuse each hold a ViewControllerPtr; a screen lives while one of them does. Create screens with
// makeViewController<T>(...) or through a Storyboard.
using ViewControllerPtr = std::shared_ptr<ViewController>;

template <class T, class... Args>
std::shared_ptr<T> makeViewController(Args&&... args);

// What a navigation bar shows for the screen on top: a title view and a left item.
struct NavigationItem {
    QPointer<QWidget> titleView;
    QPointer<QWidget> leftBarButtonItem;
};

// One screen. The widget itself is the screen's view, laid out in points on the 320x568 canvas.
//
// Life cycle: viewDidLoad() runs once, lazily, before the screen is first shown or when
// loadViewIfNeeded() is called; viewWillAppear/viewDidAppear/viewWillDisappear/viewDidDisappear
// run as the screen is pushed, popped, presented or dismissed, and are forwarded to visible child
// screens. Override them in screens; they do nothing here.
class ViewController : public QWidget {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    ~ViewController() override;

    // The class name the storyboard and the class look-ups use (the C++ class by default).
    virtual QString sceneClassName() const;
    // True when the screen is of the class (its own or one it derives from).
    bool isKindOfClass(const QString& className) const;

    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }

    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    NavigationItem& navigationItem() { return navigationItem_; }

    // The navigation controller whose stack holds this screen or one of its parents.
    NavigationController* navigationController() const;
    ViewController* parentViewController() const { return parentViewController_; }
    // The storyboard the screen came from (nullptr for screens made in code).
    Storyboard* storyboard() const { return storyboard_; }
    void setStoryboard(Storyboard* storyboard) { storyboard_ = storyboard; }

    // Child screens: the child's view becomes a subview of this view (the caller places it).
    void addChildViewController(const ViewControllerPtr& child);
    void removeFromParentViewController();
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }
    // A parent link only: for screens that reach a container as their parent without being
    // added as a child.
    void setParentViewController(ViewController* parent) { parentViewController_ = parent; }

    // Modal presentation: the screen covers the whole window as an overlay, sliding up when
    // animated; the completion runs when it is in place.
    void presentViewController(const ViewControllerPtr& screen, bool animated, std::function<void()> completion = {});
    // Dismisses the screen this one presented, or, when it presents none, this screen (or the
    // container that was presented).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }

    // Runs the storyboard segue: instantiates its destination, calls prepareForSegue() on this
    // screen, then shows the destination. An unknown identifier is logged and ignored.
    void performSegueWithIdentifier(const QString& identifier, const QVariant& sender = {});
    virtual void prepareForSegue(StoryboardSegue& segue, const QVariant& sender);

    // The shared pointer holding this screen (empty for a screen that no pointer holds).
    ViewControllerPtr sharedFromThis() const { return self_.lock(); }

    // Appearance transitions; containers call these on their children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isAppeared() const { return appearance_ == Appearance::Appeared; }
    // Appeared, or appearing: appearance calls of children are forwarded.
    bool isOnScreen() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

protected:
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // The child screens that receive appearance calls with this one.
    virtual std::vector<ViewController*> appearanceChildren() const;

    void showEvent(QShowEvent* event) override;

private:
    friend class NavigationController;
    friend ViewControllerPtr shareViewController(ViewController* screen);

    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    bool viewLoaded_ = false;
    bool loadingView_ = false;
    bool transitionAnimated_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    QString title_;
    NavigationItem navigationItem_;
    QPointer<NavigationController> navigationController_;
    QPointer<ViewController> parentViewController_;
    Storyboard* storyboard_ = nullptr;
    std::vector<ViewControllerPtr> children_;
    ViewControllerPtr presented_;
    QPointer<ViewController> presenting_;
    std::weak_ptr<ViewController> self_;
};

// Holds a screen in a shared pointer. When Qt deletes the widget first (through a parent), the
// pointer does not delete it again.
ViewControllerPtr shareViewController(ViewController* screen);

template <class T, class... Args>
std::shared_ptr<T> makeViewController(Args&&... args)
{
    T* raw = new T(std::forward<Args>(args)...);
    auto shared = shareViewController(raw);
    return std::static_pointer_cast<T>(shared);
}
