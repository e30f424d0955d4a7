#pragma once

#include "ViewController.h"

class ImageView;

// The one-time guide over the picture grid: the picture grid places the three views over one of
// its cells. A tap anywhere removes the guide.
class PictureUploadGuideViewController : public ViewController {
    Q_OBJECT
public:
    ImageView* selctedImageView() const { return selctedImageView_; }
    QWidget* seletedGuideView() const { return seletedGuideView_; }
    ImageView* seletedGuideImageView() const { return seletedGuideImageView_; }

protected:
    void viewDidLoad() override;

private:
    ImageView* selctedImageView_ = nullptr;
    QWidget* seletedGuideView_ = nullptr;
    ImageView* seletedGuideImageView_ = nullptr;
};
