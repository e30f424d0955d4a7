#pragma once

#include "ViewController.h"

#include <vector>

class Button;
class ImageView;
class PageControl;
class ScrollView;

// Four full-screen pictures that explain recording, paged horizontally, laid over the whole
// window. It ends by removing its own view: through the button on the fourth picture, or when
// the user drags 90 points past the start of the last page (it then slides away).
class RecordScreenGuideViewController : public ViewController {
    Q_OBJECT
public:
    RecordScreenGuideViewController();

    void createImageViewOnScrollView(int pages);
    // Removes the guide's view from its superview.
    void back();

    ScrollView* scrollView() const { return scrollView_; }
    PageControl* pageControl() const { return pageControl_; }
    ImageView* bakgroundImageView() const { return bakgroundImageView_; }
    // The close button on the last page (nullptr before the pages exist).
    Button* closeButton() const { return closeButton_; }
    bool isSlidingOut() const { return slidingOut_; }

    static constexpr int kPages = 4;
    static constexpr int kPageHeight = 568;
    static constexpr double kSlideOutDistance = 90.0;
    static constexpr double kSlideOutSeconds = 0.4;
    static constexpr QRect kCloseButtonFrame{80, 349, 160, 50}; // on the last page, in page coordinates

protected:
    void viewDidLoad() override;

private:
    void scrollViewDidScroll();
    void scrollViewDidEndDecelerating();

    ScrollView* scrollView_ = nullptr;
    PageControl* pageControl_ = nullptr;
    ImageView* bakgroundImageView_ = nullptr;
    Button* closeButton_ = nullptr;
    int pages_ = 0;
    bool slidingOut_ = false;
};
