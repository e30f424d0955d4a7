/*
 * Averages pixel channels over a rectangle clipped to the image and compares colours channel by
 * channel with a tolerance; an empty area yields an invalid colour, which near() always rejects.
 */
#include "ColourSampler.h"

#include <cstdlib>

QColor ColourSampler::average(const QImage& image, const QRect& rect)
{
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty())
        return {};
    // ARGB32 lets each scan line be read as QRgb values.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    qint64 r = 0, g = 0, b = 0, a = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
            a += qAlpha(line[x]);
        }
    }
    const qint64 n = qint64(area.width()) * area.height();
    // Truncating division: two pixels with red 255 and 0 average to 127.
    return QColor(int(r / n), int(g / n), int(b / n), int(a / n));
}

QColor ColourSampler::around(const QImage& image, int x, int y, int radius)
{
    // A radius of 2 gives a 5×5 square centred on the point, clipped at the image edges.
    return average(image, QRect(x - radius, y - radius, 2 * radius + 1, 2 * radius + 1));
}

bool ColourSampler::near(const QColor& a, const QColor& b, int tolerance)
{
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= tolerance
        && std::abs(a.green() - b.green()) <= tolerance && std::abs(a.blue() - b.blue()) <= tolerance
        && std::abs(a.alpha() - b.alpha()) <= tolerance;
}
