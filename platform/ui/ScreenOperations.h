#pragma once

#include "NavigationController.h"
#include "ViewController.h"

#include <QString>

#include <functional>

class Button;
class QLabel;
class TextField;
struct Notification;

// The shared screen operations that many screens repeat: the header bar and back button, the
// navigation-bar look, the top-of-screen error banner, one-line HUD texts, the length limit of
// text fields, finding a screen on a stack and the view-position adaptation of old systems.
// All run on the main thread. A controller that is gone, or has no navigation controller where
// one is needed, gets nothing.
class ScreenOperations {
public:
    // The system version the screens adapt to. The desktop behaves as 7.0 and later: full-screen
    // views under a 20-point status bar, so the adaptation calls below change nothing.
    static double systemVersion();

    // Navigation bar background "navigationBar.png"; with a title (not null), a 100x44 bold
    // white title label becomes the screen's title view.
    static void setNavigationBarBackgroundOnController(ViewController* controller, const QString& title);
    // A 57x44 back button ("navigationBar_BckButton.png", highlighted and selected
    // "navigationBar_BckButton_Highlight.png") as the screen's left bar item, running the action.
    static Button* setBackButtonOnController(ViewController* controller, std::function<void()> action);
    // Builds a screen's own header in the header view: background image, centred 200x44 title
    // label and a 55x44 back button at (1, 0) running the action. Returns the title label.
    static QLabel* serHeader(ViewController* controller, QWidget* header, const QString& title,
                             std::function<void()> action);

    // Observer of "UITextFieldTextDidChangeNotification": cuts the field (the object) to its tag
    // in UTF-16 units, never inside a surrogate pair. With "zh-Hans" input it waits while text is
    // still being composed.
    static void textFiledWordLimited(const Notification& notification);
    // Registers / removes textFiledWordLimited for the field.
    static void observeTextLimit(TextField* field);
    static void stopObservingTextLimit(TextField* field);
    // The text cut to at most max UTF-16 units, without splitting a surrogate pair.
    static QString limitedText(const QString& text, int max);

    // The first screen of the stack, from the bottom, of the class (or nullptr).
    static ViewController* getViewController(NavigationController* navigation, const QString& className);
    template <class T>
    static T* getViewController(NavigationController* navigation)
    {
        return navigation ? navigation->firstViewControllerOfClass<T>() : nullptr;
    }

    // On systems older than 7.0: 20 points up (and 20 points taller). Nothing on this system.
    static void adaptViewPosition(QWidget* view);
    static void adaptViewPositionAndSize(QWidget* view);

    // A text-only HUD over the controller's navigation controller (margin 10, y offset 150),
    // hidden after the seconds (1.5 by default) and removed.
    static void showHUDSingleText(const QString& text, ViewController* controller);
    static void showHUDSingleText(const QString& text, double seconds, ViewController* controller);

    // The error banner: slides in at the top of the controller's view over 0.25 s, stays 2 s,
    // slides out over 0.25 s and is removed. Each banner runs its own course.
    static void showErrorAlertFromTop(const QString& message, ViewController* controller);

    static constexpr double kBannerSlideSeconds = 0.25;
    static constexpr double kBannerHoldSeconds = 2.0;
};
