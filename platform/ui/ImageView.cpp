/*
 * Draws a still pixmap or, while animating, the current frame, fitted to the widget by its cap
 * insets or its content mode. startAnimating makes a RepeatingTimer whose ticks call advanceFrame.
 * advanceFrame steps the frame, then wraps around or stops once repeatCount_ loops are done.
 * stopAnimating drops the timer, and the still image shows again.
 */
#include "ImageView.h"

#include "RepeatingTimer.h"
#include "UiImage.h"

#include <QPainter>

ImageView::ImageView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

ImageView::~ImageView() = default;

void ImageView::setImage(const QPixmap& image)
{
    image_ = image;
    update();
}

void ImageView::setImageNamed(const QString& name)
{
    // A name without known cap insets keeps whatever insets were set before.
    if (const std::optional<QMargins> caps = UiImage::capInsets(name))
        capInsets_ = caps;
    setImage(UiImage::named(name));
}

void ImageView::setContentMode(ContentMode mode)
{
    mode_ = mode;
    update();
}

void ImageView::setCapInsets(const QMargins& insets)
{
    capInsets_ = insets;
    update();
}

void ImageView::setAnimationImages(std::vector<QPixmap> images)
{
    frames_ = std::move(images);
}

void ImageView::startAnimating()
{
    if (frames_.empty())
        return;
    // The old timer is dropped first, so two timers never step the same view.
    stopAnimating();
    animating_ = true;
    frame_ = 0;
    playedLoops_ = 0;
    // Example: a duration of 1.2 over 4 frames gives 0.3 per frame; with no duration set, each
    // frame lasts 1/30.
    const double perFrame = duration_ > 0 ? duration_ / double(frames_.size()) : 1.0 / 30.0;
    timer_ = std::make_unique<RepeatingTimer>(perFrame, [this] { advanceFrame(); });
    timer_->start();
    update();
}

void ImageView::stopAnimating()
{
    if (timer_)
        timer_->stop();
    timer_.reset();
    animating_ = false;
    update();
}

void ImageView::advanceFrame()
{
    if (!animating_)
        return;
    if (frame_ + 1 < int(frames_.size())) {
        ++frame_;
    } else if (repeatCount_ > 0 && ++playedLoops_ >= repeatCount_) {
        stopAnimating();
        return;
    } else {
        frame_ = 0;
    }
    update();
}

void ImageView::paintEvent(QPaintEvent*)
{
    // The bounds check falls back to the still image if the frames were replaced by a shorter list
    // during play.
    const QPixmap shown = animating_ && frame_ < int(frames_.size()) ? frames_[frame_] : image_;
    if (shown.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cap insets take precedence over the content mode.
    if (capInsets_) {
        drawResizableImage(painter, rect(), shown, *capInsets_);
        return;
    }
    // Sizes come from the image's point size, not its pixel size.
    const QSize points = UiImage::pointSize(shown);
    QRect target = rect();
    switch (mode_) {
    case ContentMode::ScaleToFill:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        QSize size = points;
        size.scale(this->size(), mode_ == ContentMode::ScaleAspectFit ? Qt::KeepAspectRatio
                                                                       : Qt::KeepAspectRatioByExpanding);
        target = QRect(QPoint(0, 0), size);
        target.moveCenter(rect().center());
        // Aspect fill can overflow the widget, so drawing is clipped to it.
        painter.setClipRect(rect());
        break;
    }
    case ContentMode::Center:
        target = QRect(QPoint(0, 0), points);
        target.moveCenter(rect().center());
        break;
    }
    painter.drawPixmap(target, shown);
}
