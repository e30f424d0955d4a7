/*
 * Turns Esc, Return/Enter and Alt+Left into presses of buttons marked with a role, or into answers
 * from the topmost alert or action sheet. install() puts one filter object under the window, and
 * its eventFilter hands key presses to handleKey. handleKey classifies the key and lists the shown
 * widgets from the top down. It then either lets an overlay answer, or looks for the topmost
 * tappable button with the wanted role. Roles live in a dynamic property on each button, so any
 * button can take part without subclassing.
 */
#include "DesktopKeys.h"

#include "ActionSheet.h"
#include "AlertView.h"
#include "Animation.h"
#include "ViewController.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>

namespace {

const char* const kRoleProperty = "desktopKeyRole";

enum class Key { Other, Escape, Return, Back };

Key keyOf(const QKeyEvent& event)
{
    // The keypad modifier is masked off so that the keypad's Enter counts like Return; any other
    // modifier held makes the key Other.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return Key::Escape;
    if ((event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        return Key::Return;
    if (event.key() == Qt::Key_Left && modifiers == Qt::AltModifier)
        return Key::Back;
    return Key::Other;
}

// The shown widgets inside the root, topmost first: a widget's children lie above it, and later
// siblings above earlier ones.
void collectTopDown(QWidget* widget, QList<QWidget*>& out)
{
    const QObjectList& children = widget->children();
    // Walking the children in reverse puts later siblings first, and each subtree is added before
    // its root. Example: a root with children A then B, where B holds C, gives C, B, then A's
    // descendants, then A.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        auto* child = qobject_cast<QWidget*>(*it);
        // Separate windows and hidden widgets are skipped together with everything inside them.
        if (!child || child->isWindow() || child->isHidden())
            continue;
        collectTopDown(child, out);
        out << child;
    }
}

// Screens and dialogs hide what lies under them.
bool isSurface(const QWidget* widget)
{
    return qobject_cast<const ViewController*>(widget) || qobject_cast<const AlertView*>(widget) ||
           qobject_cast<const ActionSheet*>(widget);
}

bool isFadedOut(const QWidget* widget, const QWidget* window)
{
    // An ancestor counts too: the button is faded out if any widget from it up to, but not
    // including, the window has an alpha below 0.01.
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (Animation::alphaOf(w) < 0.01)
            return true;
    return false;
}

// Whether a tap on the button's centre would reach it: the widgets listed before it are the ones
// above it.
bool isTappable(const QWidget* window, const QList<QWidget*>& topDown, int index)
{
    const QWidget* button = topDown.at(index);
    if (isFadedOut(button, window))
        return false;
    // Only the centre point is tested, in window coordinates; a button moved or scrolled so that
    // its centre is outside the window never counts.
    const QPoint centre = button->mapTo(window, button->rect().center());
    if (!window->rect().contains(centre))
        return false;
    for (int i = 0; i < index; ++i) {
        const QWidget* above = topDown.at(i);
        // Only screens and dialogs cover a button; plain widgets listed above it, such as labels,
        // do not block it.
        if (isSurface(above) && QRect(above->mapTo(window, QPoint(0, 0)), above->size()).contains(centre))
            return false;
    }
    return true;
}

// The topmost button of the role that could be tapped now (enabled or not).
QAbstractButton* tappableButton(const QWidget* window, const QList<QWidget*>& topDown, DesktopKeys::Role role)
{
    for (int i = 0; i < topDown.size(); ++i) {
        auto* button = qobject_cast<QAbstractButton*>(topDown.at(i));
        if (button && DesktopKeys::role(button) == role && isTappable(window, topDown, i))
            return button;
    }
    return nullptr;
}

bool press(QAbstractButton* button)
{
    // The topmost tappable button is chosen before `enabled` is checked, so a disabled one leaves
    // the key unused rather than letting a lower button of the same role act.
    if (!button || !button->isEnabled())
        return false;
    button->click();
    return true;
}

// The dialog or action sheet on top, which takes every key of ours while it is shown.
QWidget* topOverlay(const QList<QWidget*>& topDown)
{
    for (QWidget* widget : topDown) {
        // Overlays that are being dismissed are passed over, so keys go to whatever lies beneath
        // them once they start to leave.
        if (auto* alert = qobject_cast<AlertView*>(widget); alert && !alert->isDismissing())
            return alert;
        if (auto* sheet = qobject_cast<ActionSheet*>(widget); sheet && !sheet->isDismissing())
            return sheet;
    }
    return nullptr;
}

bool answerOverlay(QWidget* overlay, Key key)
{
    if (auto* alert = qobject_cast<AlertView*>(overlay)) {
        if (key == Key::Escape) {
            if (alert->escapeButtonIndex() < 0)
                alert->dismiss();
            else
                alert->clickButtonAtIndex(alert->escapeButtonIndex());
        } else if (key == Key::Return) {
            alert->clickButtonAtIndex(alert->returnButtonIndex());
        }
        // An alert uses every key of ours, so Alt+Left does nothing while one is shown, and Return
        // clicks its return button.
        return true;
    }
    if (auto* sheet = qobject_cast<ActionSheet*>(overlay); sheet && key == Key::Escape) {
        if (sheet->cancelButtonIndex() < 0)
            sheet->dismiss();
        else
            sheet->clickButtonAtIndex(sheet->cancelButtonIndex());
    }
    // An action sheet also swallows Return and Alt+Left without acting; only Escape does
    // something.
    return true;
}

} // namespace

DesktopKeys::DesktopKeys(QWidget* window)
    : QObject(window)
{
    setObjectName(QStringLiteral("DesktopKeys"));
}

void DesktopKeys::install(QWidget* window)
{
    // A second install on the same window does nothing. The filter object is the window's child,
    // so it is deleted along with the window.
    if (!window || window->findChild<DesktopKeys*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    window->installEventFilter(new DesktopKeys(window));
}

void DesktopKeys::setRole(QAbstractButton* button, Role role)
{
    if (button)
        button->setProperty(kRoleProperty, int(role));
}

DesktopKeys::Role DesktopKeys::role(const QAbstractButton* button)
{
    // An unset property reads as 0, which is Role::None.
    return button ? Role(button->property(kRoleProperty).toInt()) : Role::None;
}

bool DesktopKeys::handleKey(QWidget* window, const QKeyEvent& event)
{
    const Key key = keyOf(event);
    if (!window || key == Key::Other)
        return false;
    // A held key would go back through screen after screen.
    if (event.isAutoRepeat())
        return true;
    // The list is rebuilt on every key, so it always reflects the widgets shown at that moment.
    QList<QWidget*> topDown;
    collectTopDown(window, topDown);
    // Overlays are checked before any role, so no button under a shown dialog gets our keys.
    if (QWidget* overlay = topOverlay(topDown))
        return answerOverlay(overlay, key);
    switch (key) {
    case Key::Escape:
        // Cancel comes before Back: a panel with a cancel button shown over a screen with a back
        // button closes the panel, and the screen stays.
        if (press(tappableButton(window, topDown, Role::Cancel)))
            return true;
        return press(tappableButton(window, topDown, Role::Back));
    case Key::Return:
        return press(tappableButton(window, topDown, Role::Default));
    case Key::Back:
        return press(tappableButton(window, topDown, Role::Back));
    case Key::Other:
        break;
    }
    return false;
}

bool DesktopKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == parent()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleKey(static_cast<QWidget*>(watched), *key)) {
            // Accepting the event and returning true stops the key here, so the window's own
            // handling never sees a key that was used.
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
