#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

// Colour checks on decoded pictures, which lossy coding leaves only near their source colours.
class ColourSampler {
public:
    // Mean colour of the pixels inside rect (clipped to the image).
    static QColor average(const QImage& image, const QRect& rect);
    // Mean colour of a small square around a point.
    static QColor around(const QImage& image, int x, int y, int radius = 2);
    // Whether every channel differs by no more than tolerance.
    static bool near(const QColor& a, const QColor& b, int tolerance = 24);
};
