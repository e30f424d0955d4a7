/*
 * Paints a horizontal bar: the track over the whole widget, then the filled part from the left
 * edge. Each is drawn with drawResizableImage and 2, 1, 2, 1 caps, or as a flat colour when no
 * image is set.
 */
#include "ProgressView.h"

#include "UiImage.h"

#include <QPainter>

ProgressView::ProgressView(QWidget* parent)
    : QWidget(parent)
{
}

void ProgressView::setProgress(float progress)
{
    progress_ = std::clamp(progress, 0.0f, 1.0f);
    update();
}

void ProgressView::setProgressImage(const QPixmap& image)
{
    progressImage_ = image;
    update();
}

void ProgressView::setTrackImage(const QPixmap& image)
{
    trackImage_ = image;
    update();
}

void ProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins caps(2, 1, 2, 1);
    if (trackImage_.isNull())
        painter.fillRect(rect(), QColor(255, 255, 255, 60));
    else
        drawResizableImage(painter, rect(), trackImage_, caps);
    // The fill width rounds to nearest: 0.5 of a 151-wide bar fills 76 points, and anything under
    // half a point fills nothing, so the fill is skipped.
    const QRect filled(0, 0, int(width() * progress_ + 0.5), height());
    if (filled.width() <= 0)
        return;
    if (progressImage_.isNull())
        painter.fillRect(filled, QColor(0xff, 0x7a, 0x1a));
    else
        drawResizableImage(painter, filled, progressImage_, caps);
}
