#pragma once

#include "TableViewCell.h"

class Button;
class ImageView;
class QLabel;

// A row of the published video list: thumbnail (which is also the play button), duration, name,
// and the share and delete buttons.
class DistributedVideoCell : public TableViewCell {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("DistributedVideoCell");

    explicit DistributedVideoCell(QWidget* parent = nullptr);

    ImageView* thumbImageView() const { return thumbImageView_; }
    QLabel* videoTimeLabel() const { return videoTimeLabel_; }
    QLabel* videoNameLabel() const { return videoNameLabel_; }
    Button* deleteButton() const { return deleteButton_; }
    Button* playButton() const { return playButton_; }
    Button* sharedButton() const { return sharedButton_; }

private:
    ImageView* thumbImageView_;
    QLabel* videoTimeLabel_;
    QLabel* videoNameLabel_;
    Button* deleteButton_;
    Button* playButton_;
    Button* sharedButton_;
};
