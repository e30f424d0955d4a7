/*
 * Declares the feedback screen controller: its getters hand out the form widgets and the
 * placeholder text, and its callbacks come in begin/end pairs for the contact field and the text
 * view.
 */
#pragma once

#include "ViewController.h"
#include "ImageView.h"
#include "TextField.h"

#include <QTextEdit>

#include <QPointer>


// A plain feedback form: a contact field and a text with a placeholder. Submitting sends nothing.
class FeedbackViewController : public ViewController {
    Q_OBJECT
public:
    FeedbackViewController();

    TextField* connectTextFiled() const { return connectTextFiled_; }
    QTextEdit* contentTextView() const { return contentTextView_; }
    ImageView* textFieldBackgroundImageView() const { return textFieldBackgroundImageView_; }
    ImageView* textViewBackgroundImageView() const { return textViewBackgroundImageView_; }
    QString placeholder() const { return placeholder_; }

    void textFieldDidBeginEditing();
    void textFieldDidEndEditing();
    void textViewDidBeginEditing();
    void textViewDidEndEditing();
    void commitButtonAction();

protected:
    void viewDidLoad() override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTextViewColor(const QColor& color);

    // QPointer members read as null once their widget is destroyed, so callers of the getters must
    // check for null.
    QPointer<TextField> connectTextFiled_;
    QPointer<QTextEdit> contentTextView_;
    QPointer<ImageView> textFieldBackgroundImageView_;
    QPointer<ImageView> textViewBackgroundImageView_;
    QString placeholder_;
};
