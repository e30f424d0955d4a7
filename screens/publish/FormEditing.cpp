/*
 * Implements the keyboard helpers. endEditing clears the focus only when it lies in the given view
 * or one of its descendants. resignOnReturn drops a field's focus when its return key is pressed.
 * onEditingEnded attaches a focus-out watcher object to the field.
 */
#include "FormEditing.h"

#include "TextField.h"

#include <QApplication>
#include <QEvent>

namespace {

class FocusOutWatcher : public QObject {
public:
    // Parenting the watcher to the field means Qt deletes it, and its filter, together with the
    // field.
    FocusOutWatcher(QWidget* field, std::function<void()> fn)
        : QObject(field)
        , fn_(std::move(fn))
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut && fn_)
            fn_();
        // Returns false so the focus-out event still reaches the field itself.
        return false;
    }

private:
    std::function<void()> fn_;
};

} // namespace

void FormEditing::endEditing(QWidget* view)
{
    QWidget* focused = QApplication::focusWidget();
    if (focused && view && (focused == view || view->isAncestorOf(focused)))
        focused->clearFocus();
}

void FormEditing::resignOnReturn(TextField* field)
{
    QObject::connect(field, &QLineEdit::returnPressed, field, [field] { field->clearFocus(); });
}

void FormEditing::onEditingEnded(QWidget* field, std::function<void()> fn)
{
    new FocusOutWatcher(field, std::move(fn));
}
