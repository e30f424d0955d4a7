#pragma once

#include <QString>

class Button;
class ImageView;
class QLabel;
class QWidget;

// The subviews both video rows share, laid out on a 70-point row.
namespace video_row {

constexpr int kRowHeight = 70;

ImageView* makeThumbnail(QWidget* cell);
QLabel* makeNameLabel(QWidget* cell);
QLabel* makeTimeLabel(QWidget* cell);
// The play button lies over the thumbnail.
Button* makePlayButton(QWidget* cell);
// A titled button at the right edge, in the upper (slot 0) or lower (slot 1) place.
Button* makeSideButton(QWidget* cell, const QString& name, const QString& title, int slot);

} // namespace video_row
