#pragma once

#include <QObject>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The desktop's keys on the window of touch screens, handled once for every screen:
//   Esc       the topmost dialog or action sheet answers as with its refusing button; else an
//             open panel closes through its cancel button; else the screen goes back
//   Enter     a name dialog or a one-button notice answers with its confirming button, when it is
//             enabled; else the screen's default button is pressed, when it is enabled
//   Alt+Left  the screen goes back
// A key only presses a button the user could tap now: shown, not faded out, enabled and not
// covered by a screen or dialog above it. Keys that a focused field or list takes (text entry,
// Tab, arrows) never get here; the window sees the ones they leave.
class DesktopKeys : public QObject {
    Q_OBJECT
public:
    enum class Role { None, Back, Cancel, Default };

    // Handles the keys that reach the window (from itself or any widget inside it).
    static void install(QWidget* window);
    // Gives the button its part in the keys above.
    static void setRole(QAbstractButton* button, Role role);
    static Role role(const QAbstractButton* button);

    // Acts on the key as the window does; true when the key was one of the above and was used.
    static bool handleKey(QWidget* window, const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DesktopKeys(QWidget* window);
};
