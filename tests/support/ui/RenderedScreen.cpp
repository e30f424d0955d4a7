/*
 * Draws a widget into a premultiplied ARGB image sized in device pixels, then compares two such
 * images pixel by pixel over a rectangle given in window points.
 */
#include "RenderedScreen.h"

#include <QPainter>
#include <QWidget>

#include <cstdlib>

RenderedScreen::RenderedScreen(QWidget* window, qreal scale)
    : image_((QSizeF(window->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied)
    , scale_(scale)
{
    image_.setDevicePixelRatio(scale);
    // Filled black first, so whatever the widget leaves unpainted is black in every rendering.
    image_.fill(Qt::black);
    window->render(&image_);
}

QRect RenderedScreen::rectInWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

double RenderedScreen::differingShare(const RenderedScreen& other, const QRect& rect) const
{
    // Points are scaled to pixels and clipped to both images; at scale 2, the rect at (10,10)
    // sized 5x5 covers pixels 20 to 29 on each axis.
    const QRect pixels = QRect((QPointF(rect.topLeft()) * scale_).toPoint(), (QSizeF(rect.size()) * scale_).toSize())
                             .intersected(image_.rect())
                             .intersected(other.image_.rect());
    if (pixels.isEmpty())
        return 0.0;
    long differing = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb a = image_.pixel(x, y);
            const QRgb b = other.image_.pixel(x, y);
            // Alpha is ignored; a pixel counts when the summed red, green and blue distances
            // exceed 24, so (100,100,100) against (110,110,110), at 30, counts.
            const int delta = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            if (delta > 24)
                ++differing;
        }
    return double(differing) / double(pixels.width() * pixels.height());
}
