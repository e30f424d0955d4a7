#pragma once

#include <QLineEdit>

// A one-line text field with a tag (the length limit of name fields) and the text being
// composed by an input method ("marked text").
//
// Posts "UITextFieldTextDidChangeNotification" (object: the field) through the default
// NotificationCenter whenever its text or its marked text changes.
class TextField : public QLineEdit {
    Q_OBJECT
public:
    static const QString textDidChangeNotification;

    explicit TextField(QWidget* parent = nullptr);

    void setTag(int tag);
    int tag() const;
    // Text still being composed by the input method (not yet part of text()).
    QString markedText() const { return marked_; }
    bool hasMarkedText() const { return !marked_.isEmpty(); }

    // The primary language of the current input mode ("zh-Hans" for simplified Chinese input).
    static QString primaryInputLanguage();
    // Replaces it for tests (an empty text restores the real one).
    static void setPrimaryInputLanguageOverride(const QString& language);

signals:
    void editingChanged(const QString& text);

protected:
    void inputMethodEvent(QInputMethodEvent* event) override;
    // A field the user has left shows the start of its text.
    void focusOutEvent(QFocusEvent* event) override;

private:
    void postTextDidChange();

    QString marked_;
};
