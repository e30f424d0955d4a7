/*
 * All operations share one path: sizes round to whole pixels of at least one, images are resampled
 * smoothly to the size they are drawn at, and drawing goes onto a transparent premultiplied ARGB
 * canvas whose painter is ended before it is returned.
 */
#include "KTCategory.h"

#include <QPainter>

#include <algorithm>

namespace {

QSize pixels(const QSizeF& size)
{
    // The floor of one keeps a tiny positive size, such as 0.3 by 50, from giving an empty canvas.
    return QSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
}

QImage transparentCanvas(const QSizeF& size)
{
    QImage canvas(pixels(size), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    return canvas;
}

// The image resampled to the whole-pixel size nearest to `size` (area averaging when shrinking).
QImage resampled(const QImage& image, const QSizeF& size)
{
    const QSize target = pixels(size);
    if (target == image.size())
        return image;
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Draws the image into rect of a transparent canvas of the given size.
QImage drawn(const QImage& image, const QSizeF& canvasSize, const QRectF& rect)
{
    QImage canvas = transparentCanvas(canvasSize);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, resampled(image, rect.size()));
    painter.end();
    return canvas;
}

bool usable(const QImage& image, const QSizeF& target)
{
    return !image.isNull() && target.width() > 0 && target.height() > 0;
}

} // namespace

QImage KTCategory::imageScaleAspectToMaxSize(const QImage& image, qreal maxSize)
{
    if (image.isNull() || maxSize <= 0)
        return {};
    // A 400x300 image with maxSize 100 gives f = 0.25 and 100x75; a 50x20 image is scaled up to
    // 100x40.
    const qreal f = maxSize / std::max(image.width(), image.height());
    const QSizeF size(image.width() * f, image.height() * f);
    return drawn(image, size, QRectF(QPointF(0, 0), size));
}

QImage KTCategory::imageScaleAndCropToMaxSize(const QImage& image, const QSizeF& target)
{
    if (!usable(image, target))
        return {};
    const qreal side = std::max(target.width(), target.height());
    // Into 100x60 a 400x300 image gives side 100 and f = 1/3, about 133x100, then a 100x100 cut
    // from x = 16.
    const qreal f = side / std::min(image.width(), image.height());
    const QImage scaled = resampled(image, QSizeF(image.width() * f, image.height() * f))
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = scaled.width();
    const int h = scaled.height();
    return w >= h ? scaled.copy((w - h) / 2, 0, h, h) : scaled.copy(0, (h - w) / 2, w, w);
}

QImage KTCategory::imageCenterCropToSize(const QImage& image, const QSizeF& target)
{
    if (!usable(image, target))
        return {};
    // A larger image gets a negative offset: 300 wide into 100 starts at x = -100.
    const QPointF origin((target.width() - image.width()) / 2, (target.height() - image.height()) / 2);
    QImage canvas = transparentCanvas(target);
    QPainter painter(&canvas);
    painter.drawImage(origin, image);
    painter.end();
    return canvas;
}

QImage KTCategory::imageCenterScaleCropToSize(const QImage& image, const QSizeF& target)
{
    if (!usable(image, target))
        return {};
    const qreal w = image.width();
    const qreal h = image.height();
    QSizeF fitted;
    // The larger ratio limits the fit: 400x200 into 100x100 gives 4 > 2, so 100x50 with 25-pixel
    // bands above and below.
    if (w / target.width() <= h / target.height())
        fitted = QSizeF(w * target.height() / h, target.height());
    else
        fitted = QSizeF(target.width(), h * target.width() / w);
    const QPointF origin((target.width() - fitted.width()) / 2, (target.height() - fitted.height()) / 2);
    return drawn(image, target, QRectF(origin, fitted));
}
