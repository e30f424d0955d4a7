/*
 * A QLineEdit that posts a NotificationCenter notification on every change of its text or of its
 * input-method composition, keeps that composition in marked_, and reports the current input
 * language, which a process-wide static can override for tests.
 */
#include "TextField.h"

#include "NotificationCenter.h"
#include "UiFont.h"
#include "ViewTag.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>

const QString TextField::textDidChangeNotification = QStringLiteral("UITextFieldTextDidChangeNotification");

namespace {
QString& languageOverride()
{
    // A function-local static shared by every field; empty means no override.
    static QString language;
    return language;
}
} // namespace

TextField::TextField(QWidget* parent)
    : QLineEdit(parent)
{
    setFont(UiFont::system(15));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        postTextDidChange();
        emit editingChanged(text);
    });
}

void TextField::setTag(int tag)
{
    ViewTag::set(this, tag);
}

int TextField::tag() const
{
    return ViewTag::of(this);
}

void TextField::inputMethodEvent(QInputMethodEvent* event)
{
    // Composition and text are read before the base class handles the event, so a commit can be
    // told apart from a change of the composition alone.
    const QString before = marked_;
    marked_ = event->preeditString();
    const QString textBefore = text();
    QLineEdit::inputMethodEvent(event);
    // A commit changes text() and posts through textChanged; a change of the composition alone
    // is posted here.
    if (marked_ != before && text() == textBefore)
        postTextDidChange();
}

void TextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Only when nothing is being composed, so moving the cursor does not disturb an input method
    // still at work.
    if (!hasMarkedText())
        setCursorPosition(0);
}

void TextField::postTextDidChange()
{
    NotificationCenter::defaultCenter().postNotification(textDidChangeNotification, this);
}

QString TextField::primaryInputLanguage()
{
    if (!languageOverride().isEmpty())
        return languageOverride();
    // With no input method the default QLocale is used.
    const QLocale locale = QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale();
    // Chinese input with simplified script or mainland territory maps to "zh-Hans"; every other
    // locale returns its BCP 47 name.
    if (locale.language() == QLocale::Chinese
        && (locale.script() == QLocale::SimplifiedChineseScript || locale.territory() == QLocale::China))
        return QStringLiteral("zh-Hans");
    return locale.bcp47Name();
}

void TextField::setPrimaryInputLanguageOverride(const QString& language)
{
    languageOverride() = language;
}
