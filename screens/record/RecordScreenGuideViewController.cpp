/*
 * Builds a paged horizontal scroller of full-screen guide pictures over a background, with a page
 * indicator below. The guide ends itself in one of two ways. The close button on the fourth page
 * ends it at once. Dragging past the last page fades the scroller, then animates it off and
 * removes the guide.
 */
#include "RecordScreenGuideViewController.h"

#include "Animation.h"
#include "Button.h"
#include "ImageView.h"
#include "PageControl.h"
#include "ScrollView.h"

RecordScreenGuideViewController::RecordScreenGuideViewController()
{
    setObjectName(QStringLiteral("RecordScreenGuideViewController"));
}

void RecordScreenGuideViewController::viewDidLoad()
{
    bakgroundImageView_ = new ImageView(this);
    bakgroundImageView_->setGeometry(0, 0, 320, 568);
    bakgroundImageView_->setImageNamed(QStringLiteral("viewBackground.png"));

    scrollView_ = new ScrollView(this);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setGeometry(0, 0, 320, 568);

    pageControl_ = new PageControl(this);
    pageControl_->setObjectName(QStringLiteral("pageControl"));
    pageControl_->setGeometry(0, 524, 320, 24);

    createImageViewOnScrollView(kPages);
}

void RecordScreenGuideViewController::createImageViewOnScrollView(int pages)
{
    pages_ = pages;
    pageControl_->setNumberOfPages(pages);
    const int w = scrollView_->width();
    for (int i = 0; i < pages; ++i) {
        auto* page = new ImageView(scrollView_->contentView());
        // With a 320-wide scroller, the pages sit at x 0, 320, 640 and 960.
        page->setGeometry(i * w, 0, w, kPageHeight);
        page->setImageNamed(QStringLiteral("recordScreen_Guide_%1.png").arg(i + 1));
        if (i == 3) {
            closeButton_ = new Button(scrollView_->contentView());
            closeButton_->setObjectName(QStringLiteral("guideCloseButton"));
            // Moved onto the fourth page: x 80 + 960 = 1040 at a width of 320.
            closeButton_->setGeometry(kCloseButtonFrame.translated(3 * w, 0));
            connect(closeButton_, &Button::clicked, this, &RecordScreenGuideViewController::back);
        }
    }
    scrollView_->setContentSize(QSizeF(pages * w, scrollView_->height()));
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    connect(scrollView_, &ScrollView::didScroll, this, &RecordScreenGuideViewController::scrollViewDidScroll);
    connect(scrollView_, &ScrollView::didEndDecelerating, this,
            &RecordScreenGuideViewController::scrollViewDidEndDecelerating);
}

void RecordScreenGuideViewController::scrollViewDidScroll()
{
    const double w = scrollView_->width();
    const double x = scrollView_->contentOffset().x();
    if (w <= 0 || pages_ <= 0)
        return;
    if (pageControl_->currentPage() == pages_ - 1)
        Animation::setAlpha(scrollView_, std::clamp((w * pages_ - x) / w, 0.0, 1.0));
    // The slide-out starts once, however many offsets pass the mark while it runs.
    if (slidingOut_ || x < w * (pages_ - 1) + kSlideOutDistance)
        return;
    // With four 320-wide pages, the offset must pass 960 + 90 = 1050 to get here.
    slidingOut_ = true;
    // Scrolls to offset 1280, one page past the end, then removes the guide.
    Animation::animate(kSlideOutSeconds, {{scrollView_, "contentOffset", QPointF(w * pages_, 0)}}, [this] { back(); },
                       this);
}

void RecordScreenGuideViewController::scrollViewDidEndDecelerating()
{
    const double w = scrollView_->width();
    if (w > 0)
        pageControl_->setCurrentPage(static_cast<int>(scrollView_->contentOffset().x() / w));
}

void RecordScreenGuideViewController::back()
{
    hide();
    // Detached from its parent widget, so the parent no longer owns or deletes it; whoever holds
    // the controller keeps it alive.
    setParent(nullptr);
}
