/*
 * Builds the guide's three views in a fixed 320 by 568 space. The first is a translucent black
 * backdrop over the whole view. The second is an 80-point square with a 2-pixel white border,
 * holding an image view inset by the border's width (76 by 76, aspect fill). The third is a
 * 24-point selected badge. Each view starts at the origin.
 */
#include "PictureUploadGuideViewController.h"

#include "ImageView.h"

void PictureUploadGuideViewController::viewDidLoad()
{
    setObjectName(QStringLiteral("PictureUploadGuide"));
    setAttribute(Qt::WA_StyledBackground);
    // Alpha 150 of 255 leaves what lies beneath visible.
    setStyleSheet(QStringLiteral("#PictureUploadGuide { background: rgba(0, 0, 0, 150); }"));
    setGeometry(0, 0, 320, 568);

    seletedGuideView_ = new QWidget(this);
    seletedGuideView_->setObjectName(QStringLiteral("seletedGuideView"));
    seletedGuideView_->setAttribute(Qt::WA_StyledBackground);
    seletedGuideView_->setStyleSheet(QStringLiteral("#seletedGuideView { border: 2px solid white; }"));
    seletedGuideView_->setGeometry(0, 0, 80, 80);
    seletedGuideImageView_ = new ImageView(seletedGuideView_);
    seletedGuideImageView_->setObjectName(QStringLiteral("seletedGuideImageView"));
    seletedGuideImageView_->setGeometry(2, 2, 76, 76);
    seletedGuideImageView_->setContentMode(ImageView::ContentMode::ScaleAspectFill);
    selctedImageView_ = new ImageView(this);
    selctedImageView_->setObjectName(QStringLiteral("selctedImageView"));
    selctedImageView_->setImageNamed(QStringLiteral("picture_selectedStatus.png"));
    selctedImageView_->setGeometry(0, 0, 24, 24);
}
