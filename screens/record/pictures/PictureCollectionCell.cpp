/*
 * Lays out the 80-by-80 grid cell in its constructor: a thumbnail inset 2 pixels on every side, a
 * hidden status strip along the bottom, an empty status image at the bottom left and a selection
 * mark at the top right, all left for the controller to fill for each item.
 */
#include "PictureCollectionCell.h"

#include "ImageView.h"
#include "UiFont.h"

#include <QLabel>

PictureCollectionCell::PictureCollectionCell()
    : ReusableView(reuseIdentifier)
{
    resize(80, 80);
    thumbnailImageView_ = new ImageView(this);
    thumbnailImageView_->setObjectName(QStringLiteral("thumbnailImageView"));
    thumbnailImageView_->setGeometry(2, 2, 76, 76);
    thumbnailImageView_->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    uploadStatusImageView_ = new ImageView(this);
    uploadStatusImageView_->setObjectName(QStringLiteral("uploadStatusImageView"));
    uploadStatusImageView_->setGeometry(2, 58, 20, 20);
    uploadStatusImageView_->setImage(QPixmap());
    uploadStatusLabel_ = new QLabel(QStringLiteral("已上传"), this);
    uploadStatusLabel_->setObjectName(QStringLiteral("uploadStatusLabel"));
    uploadStatusLabel_->setGeometry(2, 62, 76, 16);
    uploadStatusLabel_->setAlignment(Qt::AlignCenter);
    uploadStatusLabel_->setFont(UiFont::system(10));
    uploadStatusLabel_->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 140);"));
    uploadStatusLabel_->hide();
    selectedStatusImageView_ = new ImageView(this);
    selectedStatusImageView_->setObjectName(QStringLiteral("selectedStatusImageView"));
    // 54 = 80 - 2 - 24 keeps the 24-pixel mark 2 pixels inside the cell's top-right corner, the
    // inset the controller copies when it places the upload guide's mark.
    selectedStatusImageView_->setGeometry(54, 2, 24, 24);
}
