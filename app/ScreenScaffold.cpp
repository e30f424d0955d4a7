/*
 * Places the background, header and content at fixed positions that tile the 568-point height. The
 * header runs from 20 to 64 and the content from 64 down, so 20 + 44 + 504 = 568.
 */
#include "ScreenScaffold.h"

#include "GlobalFunction.h"
#include "ImageView.h"
#include "ViewController.h"

ImageView* ScreenScaffold::background(QWidget* screen)
{
    auto* view = new ImageView(screen);
    view->setObjectName(QStringLiteral("background"));
    view->setImageNamed(QStringLiteral("viewBackground.png"));
    view->setGeometry(0, 0, 320, 568);
    // lower() keeps the background behind the children the screen already has.
    view->lower();
    return view;
}

QWidget* ScreenScaffold::header(ViewController* screen, const QString& title, std::function<void()> back)
{
    auto* header = new QWidget(screen);
    header->setObjectName(QStringLiteral("header"));
    header->setGeometry(0, 20, 320, 44);
    GlobalFunction::sharedGlobalFunction().serHeader(screen, header, title, std::move(back));
    return header;
}

QWidget* ScreenScaffold::content(ViewController* screen)
{
    auto* content = new QWidget(screen);
    content->setObjectName(QStringLiteral("content"));
    content->setGeometry(0, 64, 320, 504);
    // On an old system this would move the view up and stretch it. With systemVersion at 7.0 it
    // stays at y 64.
    GlobalFunction::sharedGlobalFunction().adaptViewPositionAndSize(content);
    return content;
}
