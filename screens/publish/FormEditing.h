#pragma once

#include <functional>

class QWidget;
class TextField;

// Keyboard handling shared by the account forms: ending all editing in a view, a field that gives
// up the keyboard on its return key, and a hook for when a field ends editing (loses focus).
class FormEditing {
public:
    // The focused input inside the view gives up the focus.
    static void endEditing(QWidget* view);
    static void resignOnReturn(TextField* field);
    // Calls fn each time the field loses the focus; the hook lives as long as the field.
    static void onEditingEnded(QWidget* field, std::function<void()> fn);
};
