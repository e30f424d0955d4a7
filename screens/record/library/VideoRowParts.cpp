/*
 * Factories that create row subviews as children of the given cell, at fixed positions in a
 * 320-wide, 70-high row. The same parts serve both kinds of video row.
 */
#include "VideoRowParts.h"

#include "Button.h"
#include "ImageView.h"

#include <QLabel>

namespace video_row {

ImageView* makeThumbnail(QWidget* cell)
{
    auto* view = new ImageView(cell);
    view->setObjectName(QStringLiteral("thumbImageView"));
    // An 80×60 rectangle at y 5 leaves 5 points above and below in the 70-point row. The image
    // fills the frame and keeps its aspect ratio.
    view->setGeometry(10, 5, 80, 60);
    view->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    return view;
}

QLabel* makeNameLabel(QWidget* cell)
{
    auto* label = new QLabel(cell);
    label->setObjectName(QStringLiteral("videoNameLabel"));
    label->setGeometry(100, 10, 146, 22);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: bold;"));
    return label;
}

QLabel* makeTimeLabel(QWidget* cell)
{
    auto* label = new QLabel(cell);
    label->setObjectName(QStringLiteral("videoTimeLabel"));
    label->setGeometry(100, 38, 100, 20);
    label->setStyleSheet(QStringLiteral("color: #c8ccd8; font-size: 13px;"));
    return label;
}

Button* makePlayButton(QWidget* cell)
{
    auto* button = new Button(cell);
    button->setObjectName(QStringLiteral("playButton"));
    // Same rectangle as the thumbnail, so a tap anywhere on the picture hits the button.
    button->setGeometry(10, 5, 80, 60);
    return button;
}

Button* makeSideButton(QWidget* cell, const QString& name, const QString& title, int slot)
{
    auto* button = new Button(cell);
    button->setObjectName(name);
    // Slot 0 gives y 6 and slot 1 gives y 38. The lower button ends at 64, and x 250 + 60 ends at
    // 310 in the 320-wide row.
    button->setGeometry(250, 6 + slot * 32, 60, 26);
    button->setTitle(title);
    button->setTitleColor(Qt::white);
    button->setBackgroundImageNamed(QStringLiteral("custom-button-normal.png"));
    return button;
}

} // namespace video_row
