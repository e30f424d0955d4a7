#pragma once

#include "GameData.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class Button;
class NavigationController;
class QLabel;
class QWidget;
class TextField;
class ViewController;
struct Notification;

// Operations that many screens and services share.
class GlobalFunction {
public:
    static GlobalFunction& sharedGlobalFunction();

    // A path that names nothing yet: "a.mp4" -> "a(1).mp4" -> "a(1)(1).mp4"; "a" -> "a(1)".
    QString renameForPath(const QString& path) const;

    void saveRecentGame(const QList<GameData>& games, const QString& userName);
    std::optional<QList<GameData>> readRecentGame(const QString& userName) const;
    void cleanRecentData();

    // One record per running process ("ProcessID", "ProcessName", "ProcessCPU", "ProcessUseTime"),
    // highest process id first; nothing when the process table cannot be read.
    std::optional<QList<QVariantMap>> runningProcesses() const;

    // "tolvo/iOS/vantelor/<product word>/v(<bundle version>)"
    QString protocalUserAgent() const;

    // Video quality preset 0 (lowest) to 3 for the device model.
    int getVideoSetting() const;
    static int videoSettingForModel(const QString& modelIdentifier);

    // The text limited to maxLength UTF-16 units. With a Chinese input method, text still being
    // composed is left whole until it is committed. A surrogate pair is never split.
    static QString limitedText(const QString& text, int maxLength, bool composing, bool chineseInput);

    // Screen operations (GlobalFunctionScreens.cpp). All run on the main thread; a controller that
    // is gone, or has no navigation controller where one is needed, gets nothing.

    // The system version the screens adapt to. The desktop behaves as 7.0 and later: full-screen
    // views under a 20-point status bar, so the adaptation calls below change nothing.
    static double systemVersion();

    // Navigation bar background "navigationBar.png"; with a title (not null), a 100x44 bold white
    // title label becomes the screen's title view.
    void setNavigationBarBackgroundOnController(ViewController* controller, const QString& title) const;
    // A 57x44 back button ("navigationBar_BckButton.png", highlighted and selected
    // "navigationBar_BckButton_Highlight.png") as the screen's left bar item, running the action.
    Button* setBackButtonOnController(ViewController* controller, std::function<void()> action) const;
    // A screen's own header in the header view: the "navigationBar.png" background sent behind,
    // a centred 200x44 title label and a 55x44 back button at (1, 0) running the action.
    // Returns the title label.
    QLabel* serHeader(ViewController* controller, QWidget* header, const QString& title,
                      std::function<void()> action) const;

    // Observer of "UITextFieldTextDidChangeNotification": cuts the field (the notification's
    // object, a TextField) to its tag with limitedText(); with "zh-Hans" input it waits while text
    // is still being composed.
    void textFiledWordLimited(const Notification& notification) const;
    // Registers / removes textFiledWordLimited: for the field.
    void observeTextFiledWordLimit(TextField* field) const;
    void removeTextFiledWordLimitObserver(TextField* field) const;

    // A search bar without its own background: the background view (the bar's child named
    // "SearchBarBackground") is removed and the bar's background becomes clear.
    void initSearchBar(QWidget* searchBar) const;

    // The first screen of the stack, from the bottom, of the class (or nullptr).
    ViewController* getViewController(NavigationController* navigation, const QString& className) const;

    // On systems older than 7.0: 20 points up (and 20 points taller). Nothing on this system.
    void adaptViewPosition(QWidget* view) const;
    void adaptViewPositionAndSize(QWidget* view) const;

    // A text-only HUD over the controller's navigation controller (margin 10, y offset 150),
    // hidden (animated) after the seconds (1.5 by default) and removed.
    void showHUDSingleText(const QString& text, ViewController* controller) const;
    void showHUDSingleText(const QString& text, double seconds, ViewController* controller) const;

    // The error banner: slides in at the top of the controller's view over 0.25 s, stays 2 s,
    // slides out over 0.25 s and is removed. Each banner runs its own course.
    void showErrorAlertFromTop(const QString& message, ViewController* controller) const;

    // A notice the user must not miss (found at start-up, before or under the first screens): the
    // same banner over everything in the window, below the status bar and under the notices
    // already shown. It stays kNoticeHoldSeconds or until tapped, then slides out and is removed.
    void showNoticeFromTop(const QString& message, QWidget* window) const;

    static constexpr double kBannerSlideSeconds = 0.25;
    static constexpr double kBannerHoldSeconds = 2.0;
    static constexpr double kNoticeHoldSeconds = 6.0;
};
