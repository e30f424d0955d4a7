#pragma once

#include "ReusableView.h"

class ImageView;
class QLabel;

// A square picture of the grid: its thumbnail, the mark of a picture chosen for upload and the
// "uploaded" label.
class PictureCollectionCell : public ReusableView {
    Q_OBJECT
public:
    static inline const QString reuseIdentifier = QStringLiteral("PictureCollectionCell");

    PictureCollectionCell();

    ImageView* thumbnailImageView() const { return thumbnailImageView_; }
    ImageView* selectedStatusImageView() const { return selectedStatusImageView_; }
    QLabel* uploadStatusLabel() const { return uploadStatusLabel_; }
    ImageView* uploadStatusImageView() const { return uploadStatusImageView_; }

private:
    ImageView* thumbnailImageView_ = nullptr;
    ImageView* selectedStatusImageView_ = nullptr;
    QLabel* uploadStatusLabel_ = nullptr;
    ImageView* uploadStatusImageView_ = nullptr;
};
