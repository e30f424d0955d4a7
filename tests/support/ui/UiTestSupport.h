#pragma once

#include "ManualScheduler.h"

#include <QString>
#include <Qt>
#include <QStringList>

#include <chrono>

class ActionSheet;
class AlertView;
class ErrorBanner;
class NavigationController;
class ProgressHUD;
class QWidget;

// Helpers for screen tests: find what is on screen, tap it, and drive time and the main queue.
namespace ui_testing {

// Installs a ManualScheduler for the scope: delayed calls and animation ends then run only when
// the test advances it, and animations draw no intermediate frames (views jump to their end).
class ScopedManualScheduler {
public:
    ScopedManualScheduler();
    ~ScopedManualScheduler();
    ScopedManualScheduler(const ScopedManualScheduler&) = delete;
    ScopedManualScheduler& operator=(const ScopedManualScheduler&) = delete;

    // Advances the clock, running what falls due, then lets the main queue run until idle.
    void advance(std::chrono::milliseconds span);
    void advanceSeconds(double seconds);
    ManualScheduler& scheduler() { return scheduler_; }

private:
    ManualScheduler scheduler_;
};

// Sets the animation speed factor for the scope (0: animations end at once).
class ScopedAnimationSpeed {
public:
    explicit ScopedAnimationSpeed(double factor);
    ~ScopedAnimationSpeed();

private:
    double previous_;
};

// Runs the event loop until no work posted to the main queue is left (and deferred deletions are
// done), at most maxRounds rounds.
void runUntilMainQueueIdle(int maxRounds = 100);

// The newest dialog / action sheet on screen, or nullptr.
AlertView* topAlert();
ActionSheet* topActionSheet();
// The error banners inside the widget (every top-level window when null), in creation order.
QList<ErrorBanner*> banners(QWidget* root = nullptr);
QStringList bannerTexts(QWidget* root = nullptr);
// The HUDs on screen and their texts (label of each HUD that is showing).
QList<ProgressHUD*> huds(QWidget* root = nullptr);
QStringList hudTexts(QWidget* root = nullptr);

// Taps the button with the title: in the top dialog, else the top action sheet, else the first
// visible button with that text inside the widget (every top-level window when null).
// False when there is no such button.
bool tapButton(const QString& title, QWidget* root = nullptr);

// Makes the window the active one (it then has a focus), as a desktop does for a new window.
void activate(QWidget* window);
// A key pressed and released as the desktop delivers it: to the window's focus widget, else to
// the window; then the main queue runs until idle.
void pressKey(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The class names of the screens on the stack, bottom first.
QStringList navigationStack(const NavigationController* navigation);

} // namespace ui_testing
