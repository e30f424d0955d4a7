#include "FormWidgets.h"

#include "Button.h"
#include "GlobalFunction.h"
#include "ImageView.h"
#include "TextField.h"
#include "UiFont.h"
#include "ViewController.h"

#include <QLabel>

ImageView* FormWidgets::background(QWidget* screen)
{
    auto* view = new ImageView(screen);
    view->setObjectName(QStringLiteral("background"));
    view->setImageNamed(QStringLiteral("viewBackground.png"));
    view->setGeometry(0, 0, 320, 568);
    view->lower();
    return view;
}

QWidget* FormWidgets::header(ViewController* screen, const QString& title, std::function<void()> back)
{
    auto* header = new QWidget(screen);
    header->setObjectName(QStringLiteral("header"));
    header->setGeometry(0, 20, 320, 44);
    GlobalFunction::sharedGlobalFunction().serHeader(screen, header, title, std::move(back));
    return header;
}

QWidget* FormWidgets::content(ViewController* screen)
{
    auto* content = new QWidget(screen);
    content->setObjectName(QStringLiteral("content"));
    content->setGeometry(0, 64, 320, 504);
    GlobalFunction::sharedGlobalFunction().adaptViewPositionAndSize(content);
    return content;
}

TextField* FormWidgets::textField(QWidget* parent, const QRect& frame, const QString& placeholder)
{
    auto* background = new ImageView(parent);
    background->setImageNamed(QStringLiteral("textFiled.png"));
    background->setGeometry(frame);
    auto* field = new TextField(parent);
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
