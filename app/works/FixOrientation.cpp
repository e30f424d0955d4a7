/*
 * Maps each orientation to a quarter or half turn, a mirror, or both.
 */
#include "FixOrientation.h"

#include <QTransform>

namespace {

QImage turned(const QImage& image, int clockwiseDegrees)
{
    // With y pointing down, a positive angle turns clockwise, and the result is sized to hold the
    // turned image.
    return image.transformed(QTransform().rotate(clockwiseDegrees));
}

} // namespace

QImage FixOrientation::fixOrientation(const QImage& bitmap, ImageOrientation orientation)
{
    switch (orientation) {
    case ImageOrientation::Up:
        return bitmap;
    case ImageOrientation::Down:
        return turned(bitmap, 180);
    case ImageOrientation::Left:
        return turned(bitmap, 270);
    case ImageOrientation::Right:
        return turned(bitmap, 90);
    case ImageOrientation::UpMirrored:
        return bitmap.mirrored(true, false);
    case ImageOrientation::DownMirrored:
        return bitmap.mirrored(false, true);
    case ImageOrientation::LeftMirrored:
        // A quarter turn clockwise and then a left-to-right mirror maps pixel (x, y) to (y, x).
        return turned(bitmap, 90).mirrored(true, false);
    case ImageOrientation::RightMirrored:
        return turned(bitmap, 270).mirrored(true, false);
    }
    return bitmap;
}
