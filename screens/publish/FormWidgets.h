#pragma once

#include <QRect>
#include <QString>

#include <functional>

class Button;
class ImageView;
class QLabel;
class QWidget;
class TextField;
class ViewController;

// The widgets the account and settings screens lay out on the 320x568 canvas.
class FormWidgets {
public:
    // An input field on a "textFiled.png" background.
    static TextField* textField(QWidget* parent, const QRect& frame, const QString& placeholder);
    // A wide button with a background and a bold title.
    static Button* actionButton(QWidget* parent, const QRect& frame, const QString& title);
    // A button that shows only its title.
    static Button* linkButton(QWidget* parent, const QRect& frame, const QString& title);
    static QLabel* label(QWidget* parent, const QRect& frame, const QString& text, int pointSize = 14);
};
