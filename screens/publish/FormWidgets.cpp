/*
 * Builds the standard form widgets at fixed frames on a parent. Each factory returns a new widget
 * owned by the parent through Qt's object tree, and leaves object names and signal connections to
 * the caller.
 */
#include "FormWidgets.h"

#include "Button.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "TextField.h"
#include "UiFont.h"
#include "ViewController.h"

#include <QLabel>




TextField* FormWidgets::textField(QWidget* parent, const QRect& frame, const QString& placeholder)
{
    // The background is a separate sibling created before the field, so it stacks below it. It is
    // not returned, so the caller cannot move or hide it along with the field.
    auto* background = new ImageView(parent);
    background->setImageNamed(QStringLiteral("textFiled.png"));
    background->setGeometry(frame);
    auto* field = new TextField(parent);
    // Inset 8 px left and right and 2 px top and bottom: a 280x36 frame gives a 264x32 field
    // inside the image.
    field->setGeometry(frame.adjusted(8, 2, -8, -2));
    field->setFrame(false);
    field->setPlaceholderText(placeholder);
    field->setFont(UiFont::system(15));
    field->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    return field;
}

Button* FormWidgets::actionButton(QWidget* parent, const QRect& frame, const QString& title)
{
    auto* button = new Button(parent);
    button->setGeometry(frame);
    button->setBackgroundImageNamed(QStringLiteral("custom-button-normal.png"));
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    // The title is white at alpha 110 while disabled, so a disabled button reads as dimmed.
    button->setTitleColor(QColor(255, 255, 255, 110), Button::Disabled);
    button->setTitleFont(UiFont::boldSystem(17));
    return button;
}

Button* FormWidgets::linkButton(QWidget* parent, const QRect& frame, const QString& title)
{
    auto* button = new Button(parent);
    button->setGeometry(frame);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setTitleFont(UiFont::system(14));
    return button;
}

QLabel* FormWidgets::label(QWidget* parent, const QRect& frame, const QString& text, int pointSize)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(frame);
    label->setFont(UiFont::system(pointSize));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}
