#pragma once

#include "TableViewCell.h"

class Button;
class ImageView;
class QLabel;

// A row of the local video list: thumbnail (which is also the play button), duration, name, and
// the publish and delete buttons.
class VideoCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("VideoCell");

    explicit VideoCell(QWidget* parent = nullptr);

    ImageView* thumbImageView() const { return thumbImageView_; }
    QLabel* videoTimeLabel() const { return videoTimeLabel_; }
    QLabel* videoNameLabel() const { return videoNameLabel_; }
    Button* distributeButton() const { return distributeButton_; }
    Button* deleteButton() const { return deleteButton_; }
    Button* playButton() const { return playButton_; }

private:
    ImageView* thumbImageView_;
    QLabel* videoTimeLabel_;
    QLabel* videoNameLabel_;
    Button* distributeButton_;
    Button* deleteButton_;
    Button* playButton_;
};
